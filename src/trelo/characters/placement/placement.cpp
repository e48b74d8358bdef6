#include "trelo/characters/placement/placement.h"

#include <fmt/format.h>

#include <cstddef>
#include <mutex>
#include <string>
#include <utility>

#include "trelo/characters/guard/goon.h"
#include "trelo/characters/robots/orb.h"
#include "trelo/characters/robots/trashcan.h"
#include "trelo/class/labels.h"
#include "trelo/structure/path/nodes.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"

namespace trelo::characters::placement {

namespace path = structure::path;

namespace {

void enterOnRadar(const vorn::physics::Vector& body,
                  const std::shared_ptr<effects::RadarPoints>& radar) {
  if (radar) radar->Set(effects::RadarPoint::Of(body), RadarWhite);
}

// The route's first tile in pixels.
std::pair<double, double> pixelsOf(const Point& p) {
  return {static_cast<double>(p.X * 16), static_cast<double>(p.Y * 16)};
}

// A body one tile above a node that lies right below a wall has its foot in
// the wall's collision: every step is blocked, and the push out of the wall
// carries the enemy through it, out of its room. Such a body stands on the
// node's own tile instead, where the paths of its route start; the drawing
// keeps 16 pixels above it. The record lock is held.
void standOnNodeIfFootInWall(AI& e, const Point& node) {
  if (!e.FootSpace ||
      vorn::collision::HitLabel(e.FootSpace->GetSpace(), class_::WallLabel) == nullptr) {
    return;
  }
  const auto [x, y] = pixelsOf(node);
  e.SetPos(x, y);
  if (e.R) e.R->SetPos(x, y - 16);
}

// An AI enemy of a robot kind on route: the body at (16X, 16Y + bodyDY), the
// drawing 16 pixels higher, levelWeights, the first state.
template <class Kind>
void placeOn(Kind& e, std::vector<Point> route, double bodyDY,
             std::shared_ptr<const Weights> levelWeights, std::int64_t state) {
  const auto lock = e.Lock();
  std::lock_guard g(*lock);
  e.PatrolPoints = std::move(route);
  const auto [x, y] = pixelsOf(e.PatrolPoints.front());
  e.SetPos(x, y + bodyDY);
  if (e.R) e.R->SetPos(x, y + bodyDY - 16);
  if (bodyDY < 0) standOnNodeIfFootInWall(e, e.PatrolPoints.front());
  e.LevelWeights = std::move(levelWeights);
  e.State = state;
}

std::shared_ptr<Enemy> placeGoonOn(std::vector<Point> route,
                                   std::shared_ptr<const Weights> levelWeights,
                                   const std::shared_ptr<effects::RadarPoints>& radar) {
  auto g = guard::PlaceGoonOn(std::move(route), std::move(levelWeights));
  {
    const auto lock = g->Lock();
    std::lock_guard l(*lock);
    if (!g->PatrolPoints.empty()) standOnNodeIfFootInWall(*g, g->PatrolPoints.front());
  }
  enterOnRadar(*g, radar);
  return g;
}

std::string cell(const Point& p) {
  return fmt::format("{{{} {}}}", p.X, p.Y);
}

}  // namespace

std::shared_ptr<Enemy> PlaceGoon(std::shared_ptr<const Weights> levelWeights,
                                 const std::shared_ptr<effects::RadarPoints>& radar) {
  auto route = path::RandomCtNodes(3);
  if (route.empty()) {
    vorn::dlog::Warn("No patrol nodes for a guard: not placed");
    return nullptr;
  }
  vorn::dlog::Error("Guard's first patrol point ", cell(route.front()));
  return placeGoonOn(std::move(route), std::move(levelWeights), radar);
}

std::shared_ptr<Enemy> PlaceSweepGoon(std::shared_ptr<const Weights> levelWeights,
                                      const std::shared_ptr<effects::RadarPoints>& radar) {
  auto route = path::AllFirstNodesUnshuffled();
  if (route.empty()) {
    vorn::dlog::Warn("No patrol nodes for a sweeping guard: not placed");
    return nullptr;
  }
  return placeGoonOn(std::move(route), std::move(levelWeights), radar);
}

std::shared_ptr<Enemy> PlaceTrashcan(std::shared_ptr<const Weights> levelWeights,
                                     const std::shared_ptr<effects::RadarPoints>& radar) {
  auto route = path::RandomNodes(2);
  if (route.empty()) {
    vorn::dlog::Warn("No patrol nodes for a trashcan: not placed");
    return nullptr;
  }
  auto t = robots::NewTrashcan();
  placeOn(*t, std::move(route), -16, std::move(levelWeights), WanderingState);
  enterOnRadar(*t, radar);
  return t;
}

std::shared_ptr<Enemy> PlaceOrb(std::shared_ptr<const Weights> levelWeights,
                                const std::shared_ptr<effects::RadarPoints>& radar) {
  auto route = path::AllFirstNodes();
  if (route.empty()) {
    vorn::dlog::Warn("No patrol nodes for an orb: not placed");
    return nullptr;
  }
  auto o = robots::NewOrb();
  placeOn(*o, std::move(route), 0, std::move(levelWeights), PatrollingState);
  enterOnRadar(*o, radar);
  return o;
}

std::shared_ptr<robots::Roomba> PlaceRoomba(const std::shared_ptr<effects::RadarPoints>& radar) {
  // RandomNode stands in (0, 0) for an empty pool; a roomba there would sit
  // in the level's corner wall.
  if (path::LevelNodes.empty()) {
    vorn::dlog::Warn("No patrol nodes for a roomba: not placed");
    return nullptr;
  }
  const auto [x, y] = pixelsOf(path::RandomNode());
  auto r = robots::NewRoomba();
  r->SetPos(x, y - 16);
  enterOnRadar(*r, radar);
  return r;
}

std::vector<std::shared_ptr<Enemy>> PlaceStartingEnemies(
    std::int64_t numEnemy, const std::vector<double>& enemyFreq,
    std::shared_ptr<const Weights> levelWeights,
    const std::shared_ptr<effects::RadarPoints>& radar) {
  std::vector<double> cum(enemyFreq.size());
  double total = 0;
  for (std::size_t i = 0; i < enemyFreq.size(); ++i) {
    total += enemyFreq[i];
    cum[i] = total;
  }
  std::vector<std::shared_ptr<Enemy>> out;
  for (std::int64_t n = 0; n < numEnemy; ++n) {
    const double t = vorn::alg::Uniform() * total;
    std::size_t kind = GuardKind;
    while (kind < OrbKind && kind < cum.size() && !(cum[kind] > t)) ++kind;
    if (kind < OrbKind && kind >= cum.size()) {
      vorn::dlog::Warn("Enemy weights ", enemyFreq.size(),
                       " too few for the draw: enemy not placed");
      continue;
    }
    std::shared_ptr<Enemy> e;
    switch (kind) {
      case GuardKind:
        e = PlaceGoon(levelWeights, radar);
        break;
      case TrashcanKind:
        e = PlaceTrashcan(levelWeights, radar);
        break;
      case RoombaKind:
        PlaceRoomba(radar);
        break;
      default:
        e = PlaceOrb(levelWeights, radar);
        break;
    }
    if (e) out.push_back(std::move(e));
  }
  return out;
}

}  // namespace trelo::characters::placement
