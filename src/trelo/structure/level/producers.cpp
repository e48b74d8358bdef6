/*
 * Stamps a room's producers into the level and the shared path-weight grid: a particle spout in
 * the object layer, sink tiles over the ground at each end cell, and extra weight on the spout and
 * first end. Unless the style is unguided, minimalRotations then runs AStarStraight from the
 * spout's neighbour in its facing direction to the first end, reading the weights just written. It
 * lays rotators only at turns and on the path's start.
 */
#include "trelo/structure/level/producers.h"

#include <cmath>
#include <cstddef>
#include <memory>
#include <vector>

#include "trelo/structure/path/astar.h"
#include "trelo/tile/kinds.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::level {

namespace {

using path::Point;

// The cost of a change of direction on a stream's path.
constexpr std::int64_t streamTurnPenalty = 15;

std::size_t idx(std::int64_t v) {
  return static_cast<std::size_t>(v);
}

bool inWeights(const path::Weights& w, Point p) {
  return p.X >= 0 && p.Y >= 0 && idx(p.X) < w.size() && idx(p.Y) < w[idx(p.X)].size();
}

void addWeight(path::Weights& w, Point p, std::int64_t amount) {
  if (inWeights(w, p)) w[idx(p.X)][idx(p.Y)] += amount;
}

// The sector of an angle: truncated, taken into 0..359, then divided by 45.
std::size_t sector(double angle) {
  if (!std::isfinite(angle)) return 0;
  // fmod keeps the sign, so the wrap below is needed: -315.5 truncates to -315, giving (-315 +
  // 360) % 360 = 45, which is sector 1.
  const auto whole = static_cast<std::int64_t>(std::trunc(std::fmod(angle, 360.0)));
  return idx(((whole % 360) + 360) % 360 / 45);
}

void putRotator(TileLevel& lv, Point at, Point toward, double strength) {
  if (!lv.InBounds(at.X, at.Y)) return;
  auto rot = std::make_shared<tile::RotatorTile>();
  rot->AssignRenderable(tile::BaseClimate, tile::RotatorTileID);
  // Only a one-cell step fits the table: a rotator at (6, 5) facing (6, 6) gives [1][2], which is
  // 90.
  rot->Angle = posToAngle[idx(toward.X - at.X + 1)][idx(toward.Y - at.Y + 1)];
  rot->SetRotationStrength(strength);
  lv[ObjectLayer][idx(at.X)][idx(at.Y)] = std::move(rot);
}

}  // namespace

TileLevel& minimalRotations(TileLevel& lv, Point start, Point end, const path::Weights& weights,
                            double strength) {
  // From end (first) back to start (last).
  const std::vector<Point> cells = path::AStarStraight(start, end, weights, streamTurnPenalty);
  // Cells run from end to start, so p is nearer the end; straight runs keep a row or column and
  // need no rotator.
  for (std::size_t i = 1; i + 1 < cells.size(); ++i) {
    const Point p = cells[i - 1];
    const Point c = cells[i];
    const Point n = cells[i + 1];
    if (p.X == n.X || p.Y == n.Y) continue;
    putRotator(lv, c, p, strength);
  }
  // cells.back() is the start; it points at the next cell toward the end.
  if (cells.size() > 2) putRotator(lv, cells.back(), cells[cells.size() - 2], strength);
  return lv;
}

TileLevel& AddProducers(TileLevel& lv, const room::Room& r, std::int64_t curX, std::int64_t curY,
                        path::Weights& weights) {
  for (const room::Producer& pr : r.Producers) {
    // Skipped here because End[0] is read below.
    if (pr.End.empty()) {
      vorn::dlog::Warn("Producer without end cells skipped at", pr.Start.X, pr.Start.Y);
      continue;
    }
    const Point s{pr.Start.X + curX, pr.Start.Y + curY};
    if (lv.InBounds(s.X, s.Y)) {
      auto spout = std::make_shared<tile::Particle>();
      spout->Angle = pr.Angle;
      spout->AssignRenderable(tile::BaseClimate, pr.Product);
      lv[ObjectLayer][idx(s.X)][idx(s.Y)] = std::move(spout);
    }
    addWeight(weights, s, 5000);
    for (const Point e : pr.End) {
      const Point at{e.X + curX, e.Y + curY};
      if (!lv.InBounds(at.X, at.Y)) continue;
      auto& ground = lv[GroundLayer][idx(at.X)][idx(at.Y)];
      // Empty ground gets no sink.
      if (tile::IsNil(ground)) continue;
      auto sink = std::make_shared<tile::SinkTile>();
      sink->AssignRenderable(tile::BaseClimate, tile::SinkTileID);
      ground = std::move(sink);
    }
    const Point e0{pr.End[0].X + curX, pr.End[0].Y + curY};
    addWeight(weights, e0, 10);
    const auto mod = angleMods[sector(pr.Angle)];
    const Point p{s.X + mod[0], s.Y + mod[1]};
    // Unguided producers still keep their spout, sinks and weights.
    if (pr.Style == UnguidedProducerStyle) continue;
    minimalRotations(lv, p, e0, weights, pr.Style == NudgedProducerStyle ? 0.2 : 1.0);
  }
  return lv;
}

}  // namespace trelo::structure::level
