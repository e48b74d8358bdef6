/*
 * Turns the pairing of room exits into corridors on an integer grid and never changes the level's
 * tiles. ConnectRooms gets paired exits from findConnectionGraph, files each paired exit under the
 * smaller width of its pair, and merges the exits' cluster labels along every pair. It then carves
 * the pairs from the widest down and finally chains any clusters still apart. aStarConnect carves
 * one corridor as several A* lanes over a cost grid from basicWeights, rebuilt for each corridor
 * from the corridors already claimed, so the carving order shapes the costs that later corridors
 * see.
 */
#include "trelo/structure/level/corridors.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>

#include "trelo/structure/path/astar.h"
#include "trelo/structure/structure.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::level {
namespace {

using vorn::dlog::Info;
using vorn::dlog::Verb;

// Log text only: each exit's String() joined by single spaces inside brackets; an empty list gives
// "[]".
std::string exitSetText(const std::vector<exitNode>& exits) {
  std::string out = "[";
  for (std::size_t i = 0; i < exits.size(); ++i) {
    if (i > 0) out += ' ';
    out += exits[i].String();
  }
  return out + "]";
}

// Log text for pathSizes in the same form, e.g. {0, 1, 2} becomes "[0 1 2]".
std::string sizesText(const std::vector<std::int64_t>& sizes) {
  std::string out = "[";
  for (std::size_t i = 0; i < sizes.size(); ++i)
    out += (i > 0 ? " " : "") + std::to_string(sizes[i]);
  return out + "]";
}

// The cells within one step of a path, as a flag per cell: what stayClose
// answers for that path, looked up instead of searched.
class closeCells {
 public:
  // The grid takes its size from shape's column count and column 0's height and is indexed x *
  // rows + y. Every path point flags its 3x3 block, clipped at the edges: on a 30x30 grid the
  // point (0, 5) flags only x 0 and 1, y 4 to 6.
  closeCells(const IntGrid& shape, const std::vector<path::Point>& path) {
    cols_ = static_cast<std::int64_t>(shape.size());
    rows_ = cols_ > 0 ? static_cast<std::int64_t>(shape[0].size()) : 0;
    flags_.assign(at(cols_ * rows_), 0);
    for (const path::Point& p : path) {
      for (std::int64_t x = p.X - 1; x <= p.X + 1; ++x) {
        for (std::int64_t y = p.Y - 1; y <= p.Y + 1; ++y) {
          if (x >= 0 && y >= 0 && x < cols_ && y < rows_) flags_[at(x * rows_ + y)] = 1;
        }
      }
    }
  }
  // Answers false outside the grid. Inside it, the answer matches stayClose for the path the flags
  // were built from, without scanning that path on every query.
  bool operator()(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < cols_ && y < rows_ && flags_[at(x * rows_ + y)] != 0;
  }

 private:
  std::int64_t cols_ = 0;
  std::int64_t rows_ = 0;
  std::vector<unsigned char> flags_;
};

}  // namespace

// The cell itself counts as close. For the path (3,3),(3,4), cell (4,5) is close and (5,3) is not;
// an empty path is close to nothing.
bool stayClose(const std::vector<path::Point>& path, std::int64_t x, std::int64_t y) {
  return std::any_of(path.begin(), path.end(), [&](const path::Point& p) {
    return p.X - x < 2 && x - p.X < 2 && p.Y - y < 2 && y - p.Y < 2;
  });
}

// ConnectRooms uses this as the key that orders the carving, and it is the same value aStarConnect
// takes as width: exits of sizes 3 and 1 give a width-1 corridor.
std::int64_t getImportance(const exitNode& a, const exitNode& b) {
  return std::min(a.size, b.size);
}

path::Weights basicWeights(const TileLevel& lv, const IntGrid& connectionStage, Climate climate,
                           std::int64_t pathType, const std::vector<std::int64_t>& pathSizes) {
  const auto& ground = lv[GroundLayer];
  path::Weights w(ground.size());
  for (std::size_t x = 0; x < ground.size(); ++x) w[x].assign(ground[x].size(), 0);
  // An empty level returns an empty grid before column 0 is read.
  if (w.empty()) return w;
  // The bottom row is placed at column 0's height; a column shorter than that gets only its top
  // cell marked.
  const std::size_t last = ground[0].size();
  for (auto& column : w) {
    if (column.empty()) continue;
    column.front() += 100000;
    if (last > 0 && last <= column.size()) column[last - 1] += 100000;
  }
  // The first and last columns are marked whole, so a corner collects both charges: (0, 0) on open
  // ground outside the forest costs 200005.
  for (auto& cell : w.front()) cell += 100000;
  for (auto& cell : w.back()) cell += 100000;

  const auto inside = [&](std::int64_t x, std::int64_t y) { return lv.InBounds(x, y); };
  for (std::size_t x = 0; x < ground.size(); ++x) {
    for (std::size_t y = 0; y < ground[x].size(); ++y) {
      const auto xi = static_cast<std::int64_t>(x);
      const auto yi = static_cast<std::int64_t>(y);
      const tile::TilePtr& t = ground[x][y];
      if (!tile::IsNil(t)) {
        w[x][y] += 2000;
        if (tile::IsFloor(t)) {
          // Each of the eight directions adds to the neighbour and to the cell two steps along the
          // same direction, so a knight's-move cell gets neither charge. A cell near several floor
          // tiles is charged once per floor tile.
          for (std::size_t k = 0; k < 8; ++k) {
            const std::int64_t dx = XYMods[2 * k];
            const std::int64_t dy = XYMods[2 * k + 1];
            if (!inside(xi + dx, yi + dy)) continue;
            w[at(xi + dx)][at(yi + dy)] += 500;
            if (inside(xi + 2 * dx, yi + 2 * dy)) w[at(xi + 2 * dx)][at(yi + 2 * dy)] += 70;
          }
        }
      }
      // Corridor numbers index pathSizes, so every number in the grid must be below
      // pathSizes.size().
      const std::int64_t number = connectionStage[x][y];
      // A cell of a corridor with the same width adds nothing, which lets a new corridor run along
      // an old one. A free cell beside a corridor of another width pays the open-ground 5 and the
      // 5 from that corridor, 10 in all.
      if (number == 0) {
        if (climate != ForestClimate) w[x][y] += 5;
      } else if (pathSizes[at(number)] != pathType) {
        w[x][y] += 7;
        // Neighbours outside the level are skipped: a corridor on the edge
        // ring must not write past the grid.
        for (std::size_t k = 0; k < 8; ++k) {
          const std::int64_t nx = xi + XYMods[2 * k];
          const std::int64_t ny = yi + XYMods[2 * k + 1];
          if (inside(nx, ny)) w[at(nx)][at(ny)] += 5;
        }
      }
    }
  }
  return w;
}

void aStarConnect(const TileLevel& lv, Corridors& corridors, const exitNode& a, const exitNode& b,
                  Climate climate, std::int64_t n, const weightFn& weights) {
  Verb("Starting Astar");
  const std::int64_t width = std::min(a.size, b.size);
  // This is set before the weights are built, so any cells already holding number n are priced
  // against this corridor's width.
  corridors.pathSizes[at(n)] = width;
  Verb("Sizes", a.size, b.size);
  path::Weights weighted =
      weights(lv, corridors.connectionStage, climate, width, corridors.pathSizes);

  path::Point start = a.Point;
  // The goal is b's far corner: for b at (20, 20) with dim {3, 1}, it is (22, 20).
  path::Point goal{b.Point.X + static_cast<std::int64_t>(b.dim[0]) - 1,
                   b.Point.Y + static_cast<std::int64_t>(b.dim[1]) - 1};
  const bool forest = climate == ForestClimate;
  const std::int64_t firstPenalty = forest ? 0 : 4;
  const std::int64_t laterPenalty = forest ? 1 : 5;
  // Width 3 gives 5 lanes in the forest and 3 elsewhere, and width 1 gives one lane either way.
  const std::int64_t lanes = forest ? (width > 1 ? width + 2 : 1) : width;
  // This is integer division: 3 lanes give 3, 5 lanes give 2. Zero lanes (width 0 outside the
  // forest) skip the division, and the loop below then claims nothing.
  const std::int64_t around = lanes > 0 ? 10 / lanes : 0;

  std::vector<path::Point> lane = path::AStarStraight(start, goal, weighted, firstPenalty);
  for (std::int64_t g = 1; g <= lanes; ++g) {
    for (const path::Point& p : lane) {
      auto& claimed = corridors.connectionStage[at(p.X)][at(p.Y)];
      // Only unclaimed cells take n, so where corridors cross, the earlier number stays.
      if (claimed == 0) claimed = n;
      // The lane's cells get dearer and its neighbours cheaper, which draws the next lane onto the
      // cells beside this one. Lane cells are also neighbours of each other, so they take the
      // reduction too.
      weighted[at(p.X)][at(p.Y)] += 100;
      for (std::size_t k = 0; k < 8; ++k) {
        const std::int64_t nx = p.X + XYMods[2 * k];
        const std::int64_t ny = p.Y + XYMods[2 * k + 1];
        if (lv.InBounds(nx, ny)) weighted[at(nx)][at(ny)] -= around;
      }
    }
    Verb("points", start.X, goal.X);
    Verb("Part ", static_cast<double>(g));
    const auto gd = static_cast<double>(g);
    // The ends walk across the exits. For a.dim {3, 1}, start.X grows only after passes 1 and 2,
    // so three lanes leave from a's three cells; extra forest lanes reuse the last ends.
    if (a.dim[0] > gd) ++start.X;
    if (a.dim[1] > gd) ++start.Y;
    if (b.dim[0] > gd) --goal.X;
    if (b.dim[1] > gd) --goal.Y;
    if (g == lanes) break;
    // The flags come from the lane just claimed, so the predicate given to AStarIncremental
    // answers for cells within one step of that lane, not of the whole corridor.
    const closeCells close(corridors.connectionStage, lane);
    lane = path::AStarIncremental(
        start, goal, weighted, laterPenalty,
        [&close](const std::vector<path::Point>&, std::int64_t x, std::int64_t y) {
          return close(x, y);
        },
        lane);
  }
  Verb("Astar Done", n);
}

// rooms is taken by reference because findConnectionGraph may add exits to room 0.
Corridors ConnectRooms(const TileLevel& lv, Climate climate, std::vector<room::Room>& rooms) {
  Info("--------- Connecting Rooms ---------");
  // wallHung shifts the coordinates it is given by room 0's position; an empty room list uses (0,
  // 0).
  const room::Point origin = rooms.empty() ? room::Point{} : rooms[0].Point;
  // A doodad hung on the wall face of cell (x, y) is stored one row higher,
  // at (x, y - 1): either cell holding a tile keeps a door off that face.
  const auto wallHung = [&lv, origin](std::int64_t x, std::int64_t y) {
    const std::int64_t lx = origin.X + x;
    const std::int64_t ly = origin.Y + y;
    for (const std::int64_t cy : {ly, ly - 1}) {
      if (lv.InBounds(lx, cy) && lv[WallHungLayer][at(lx)][at(cy)] != nullptr) return true;
    }
    return false;
  };
  std::vector<exitNode> exits = findConnectionGraph(rooms, wallHung);
  Verb(exitSetText(exits));

  Corridors out;
  const auto& ground = lv[GroundLayer];
  out.connectionStage.resize(ground.size());
  for (std::size_t x = 0; x < ground.size(); ++x)
    out.connectionStage[x].assign(ground[x].size(), 0);
  // Corridor numbers are exit indices plus one, so exits.size() + 1 entries cover every number and
  // entry 0 stays for unclaimed cells.
  out.pathSizes.assign(exits.size() + 1, 0);

  std::map<std::int64_t, std::vector<std::int64_t>> pathImportance;
  std::map<std::int64_t, std::vector<std::int64_t>> clusters;
  std::set<std::int64_t> connectionsMade;
  std::int64_t maxImportance = 0;
  for (std::size_t i = 0; i < exits.size(); ++i) {
    Verb("Getting Connection weight for connection");
    const exitNode& node = exits[i];
    if (node.partner < 0) continue;
    const exitNode& partner = exits[at(node.partner)];
    const std::int64_t importance = getImportance(node, partner);
    // Both exits of a pair land in the same bucket, each under its own index; the carving loop
    // skips the second.
    pathImportance[importance].push_back(static_cast<std::int64_t>(i));
    maxImportance = std::max(maxImportance, importance);

    const std::int64_t own = node.cluster;
    clusters[own].push_back(static_cast<std::int64_t>(i));
    const std::int64_t t = partner.cluster;
    // Every exit labelled t is relabelled own, and t's member list is appended to own's. If t has
    // no list yet, its exits are only relabelled and are filed under own when their turn comes.
    // Unpaired exits never enter any list.
    if (t != own) {
      for (exitNode& e : exits) {
        if (e.cluster == t) e.cluster = own;
      }
      if (auto it = clusters.find(t); it != clusters.end()) {
        auto& into = clusters[own];
        into.insert(into.end(), it->second.begin(), it->second.end());
        clusters.erase(t);
      }
    }
  }

  // Buckets run from the widest down, and each bucket runs in rising exit index. Two rooms with
  // exits of sizes 1 and 2 carve exit 1 first as corridor 2, then exit 0 as corridor 1, giving
  // pathSizes {0, 1, 2, 0, 0}.
  for (std::int64_t m = maxImportance; m >= 0; --m) {
    const auto it = pathImportance.find(m);
    if (it == pathImportance.end()) continue;
    for (const std::int64_t e : it->second) {
      if (connectionsMade.contains(e)) continue;
      Verb("Connect ", fmt::format("{}", e));
      const exitNode& a = exits[at(e)];
      aStarConnect(lv, out, a, exits[at(a.partner)], climate, e + 1, basicWeights);
      // The partner is marked rather than e, so the reverse entry of this pair, filed under the
      // partner's index, is skipped.
      connectionsMade.insert(a.partner);
    }
  }

  Info("preface to cluster count with ", clusters.size());
  // Clusters are joined in label order, each to the one before, between their first members'
  // exits. Every join reuses corridor number 1, so pathSizes[1] ends as the last join's width.
  if (clusters.size() > 1) {
    Info("We broke and have ", clusters.size(), " Clusters");
    Info("----------------------------------");
    const std::vector<std::int64_t>* previous = nullptr;
    for (const auto& [label, members] : clusters) {
      if (previous != nullptr) {
        aStarConnect(lv, out, exits[at(members.front())], exits[at(previous->front())], climate, 1,
                     basicWeights);
        Info("Checked Cluster ", label);
      }
      previous = &members;
    }
  }
  Info("Path Size Mapping", sizesText(out.pathSizes));
  return out;
}

}  // namespace trelo::structure::level
