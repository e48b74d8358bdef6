/*
 * Pairs every room exit with an exit of another room. Each exit becomes an exitNode in level
 * cells, grouped by room, and room 0 may gain emergency exits so that each size tends to have an
 * even count. Worker tasks rank each room's candidate pairings in parallel. The main thread then
 * keeps taking the cheapest candidate left, pairs its two exits, and drops candidates that touch
 * them or would join the same two labelled groups again. Exits still unpaired go through looser
 * passes: same size and near, then near, then any free exit.
 */
#include "trelo/structure/level/connection.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>
#include <utility>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::level {
namespace {

using vorn::dlog::Error;
using vorn::dlog::Info;
using vorn::dlog::Verb;

// Straight-line distance between the two exits' top-left level cells, ignoring their extents; the
// fallback passes treat under 60 as close.
double euclid(const exitNode& a, const exitNode& b) {
  const double dx = static_cast<double>(a.Point.X - b.Point.X);
  const double dy = static_cast<double>(a.Point.Y - b.Point.Y);
  return std::sqrt(dx * dx + dy * dy);
}

// Log text of a candidate; the doubled braces print literal braces around its four fields.
std::string connectionText(const connection& c) {
  return fmt::format("{{{} {} {} {}}}", c.node1, c.node2, c.distance, c.matchedSize);
}

// Shifts the room-local rectangle by the room's position into level cells; bounds are inclusive,
// so Min.X 3 to Max.X 3 gives a width of 1.
exitNode nodeOf(const room::Rect& e, const room::Room& r, std::int64_t cluster, std::int64_t size) {
  const double w = static_cast<double>(e.Max.X - e.Min.X + 1);
  const double h = static_cast<double>(e.Max.Y - e.Min.Y + 1);
  exitNode n;
  n.Point = {e.Min.X + r.Point.X, e.Min.Y + r.Point.Y};
  n.cluster = cluster;
  n.size = size;
  n.dim[0] = w;
  n.dim[1] = h;
  return n;
}

// Every candidate from an exit of room i to an exit of another room, cheapest
// first.
ConnectionList rankCandidates(std::size_t i, const std::vector<exitNode>& exitSet,
                              const std::vector<std::vector<std::int64_t>>& clusterSet) {
  ConnectionList list;
  for (std::size_t j = 0; j < clusterSet.size(); ++j) {
    if (j == i) continue;
    for (const std::int64_t k : clusterSet[i]) {
      for (const std::int64_t m : clusterSet[j]) {
        const exitNode& a = exitSet[static_cast<std::size_t>(k)];
        const exitNode& b = exitSet[static_cast<std::size_t>(m)];
        const double matched = static_cast<double>(std::llabs(a.size - b.size));
        // Cost is distance plus 200 per cell of size difference: exits 10 cells apart with sizes 3
        // and 2 cost 210, so any size mismatch outweighs any gap under 200 cells.
        list.push_back({k, m, euclid(a, b) + 200 * matched, matched});
      }
    }
  }
  // A stable sort keeps equal costs in listing order (other room, then own exit, then other exit),
  // so ties resolve the same way every run.
  std::stable_sort(list.begin(), list.end(), [](const connection& a, const connection& b) {
    return a.distance < b.distance;
  });
  return list;
}

// Joins both ways, so each node's partner names the other.
void pair(std::vector<exitNode>& exitSet, std::size_t i, std::size_t u) {
  exitSet[i].partner = static_cast<std::int64_t>(u);
  exitSet[u].partner = static_cast<std::int64_t>(i);
}

}  // namespace

std::string exitNode::String() const {
  return fmt::format("Partner: {} X:{} Y: {} Exit: {} Cluster: {}", partner, Point.X, Point.Y, size,
                     cluster);
}

std::vector<exitNode> findConnectionGraph(std::vector<room::Room>& rooms,
                                          const room::CellTaken& wallHung) {
  Info("Finding Connection Graph");
  std::vector<exitNode> exitSet;
  std::vector<std::vector<std::int64_t>> clusterSet(rooms.size());
  std::map<std::int64_t, std::int64_t> exitSizes;
  for (std::size_t r = 0; r < rooms.size(); ++r) {
    Verb("Creating connection  nodes for room ", r);
    for (const room::Rect& e : rooms[r].Exit) {
      const double w = static_cast<double>(e.Max.X - e.Min.X + 1);
      const double h = static_cast<double>(e.Max.Y - e.Min.Y + 1);
      // An exit's size is its longer side: a 1 by 3 rectangle has size 3.
      const auto size = static_cast<std::int64_t>(std::max(w, h));
      Verb("Size ", size, " Exit found");
      // The index is recorded before the push, so it is the index the node gets.
      clusterSet[r].push_back(static_cast<std::int64_t>(exitSet.size()));
      exitSet.push_back(nodeOf(e, rooms[r], static_cast<std::int64_t>(r), size));
      ++exitSizes[size];
    }
  }
  // With no rooms there is no room 0 to open emergency exits in, and no candidates.
  if (rooms.empty()) return exitSet;

  // A size held by an odd number of exits leaves one of them without a
  // partner of its own size: room 0 opens one more.
  for (const auto& [size, count] : exitSizes) {
    if (count % 2 == 0) continue;
    room::Room& first = rooms[0];
    // If room 0 finds no place, that size keeps its odd count and one exit is left for the
    // fallback passes.
    auto found = first.GetEmergencyExit(size, wallHung);
    if (!found) continue;
    exitNode n = nodeOf(*found, first, 0, size);
    clusterSet[0].push_back(static_cast<std::int64_t>(exitSet.size()));
    exitSet.push_back(n);
  }

  // One worker per room ranks that room's candidates; each writes only its
  // own slot, and the pairing starts once all have finished.
  Verb("Starting Merge of Connection Graph");
  std::vector<ConnectionList> connectionSet(rooms.size());
  {
    // The count is added before any task starts, so Wait cannot return early; the tasks hold
    // references, so this scope must not end before Wait.
    task::WaitGroup wg;
    wg.Add(static_cast<int>(rooms.size()));
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      task::Spawn([i, &exitSet, &clusterSet, &connectionSet, &wg] {
        connectionSet[i] = rankCandidates(i, exitSet, clusterSet);
        wg.Done();
      });
    }
    wg.Wait();
  }

  // Per-node group labels for the pairing, each starting as the node's room.
  std::vector<std::int64_t> clusterCopy(exitSet.size());
  for (std::size_t n = 0; n < exitSet.size(); ++n) clusterCopy[n] = exitSet[n].cluster;
  Verb("Starting new Connection Algorithm");
  if (!connectionSet[0].empty()) Verb("ConnectionSetMin", connectionText(connectionSet[0][0]));

  // Rooms without exits, or without another room to reach, give empty lists; removing them lets
  // the loop read the first entry of every list.
  std::erase_if(connectionSet, [](const ConnectionList& l) { return l.empty(); });
  while (!connectionSet.empty()) {
    // Each list is sorted, so its first entry is its cheapest; only a strictly smaller cost
    // replaces the pick, so the earliest list wins ties.
    connection best = connectionSet[0][0];
    for (const ConnectionList& l : connectionSet) {
      if (l[0].distance < best.distance) best = l[0];
    }
    Verb("Sorted Distance for connections");
    pair(exitSet, static_cast<std::size_t>(best.node1), static_cast<std::size_t>(best.node2));
    const std::int64_t c1 = clusterCopy[static_cast<std::size_t>(best.node1)];
    const std::int64_t c2 = clusterCopy[static_cast<std::size_t>(best.node2)];
    Verb("connected:", c1, c2);
    for (ConnectionList& l : connectionSet) {
      const std::size_t before = l.size();
      std::erase_if(l, [&](const connection& c) {
        const std::int64_t l1 = clusterCopy[static_cast<std::size_t>(c.node1)];
        const std::int64_t l2 = clusterCopy[static_cast<std::size_t>(c.node2)];
        // Drops the chosen candidate itself, every candidate using either paired exit, and any
        // that would join the same two groups again in either direction.
        const bool drop = c.node1 == best.node1 || c.node1 == best.node2 || c.node2 == best.node1 ||
                          c.node2 == best.node2 || (l1 == c1 && l2 == c2) || (l1 == c2 && l2 == c1);
        if (drop) Verb("Removing, len: ", before);
        return drop;
      });
    }
    // Each round removes at least the chosen candidate, so the loop ends once all lists are empty.
    std::erase_if(connectionSet, [](const ConnectionList& l) { return l.empty(); });
    // Merges group c2 into c1 on the ends of remaining candidates: only the first end labelled c2
    // in each candidate is relabelled, and nodes in no remaining candidate keep their label.
    for (const ConnectionList& l : connectionSet) {
      for (const connection& c : l) {
        auto& l1 = clusterCopy[static_cast<std::size_t>(c.node1)];
        auto& l2 = clusterCopy[static_cast<std::size_t>(c.node2)];
        if (l1 == c2) {
          l1 = c1;
        } else if (l2 == c2) {
          l2 = c1;
        }
      }
    }
  }

  // The nodes' own cluster fields still hold their rooms; the labels above
  // were only the pairing's.
  Verb("Redefining rooms as connection nodes");
  // The per-exit listing is built only at verbose logging.
  if (vorn::dlog::CurrentLevel() == vorn::dlog::VERBOSE) {
    for (std::size_t n = 0; n < exitSet.size(); ++n) {
      Verb("Exit", n, "is paired with exit", exitSet[n].partner);
    }
  }

  // Counts the exits listed in the node's room's Exit.
  const auto roomExits = [&](const exitNode& n) {
    return rooms[static_cast<std::size_t>(n.cluster)].Exit.size();
  };
  // First fallback: a free exit takes the first later free exit of another room with the same size
  // under 60 cells away, unless its own room lists only one exit.
  for (std::size_t i = 0; i < exitSet.size(); ++i) {
    if (exitSet[i].partner != -1) continue;
    for (std::size_t u = i + 1; u < exitSet.size(); ++u) {
      if (exitSet[u].partner == -1 && exitSet[u].cluster != exitSet[i].cluster &&
          exitSet[u].size == exitSet[i].size && roomExits(exitSet[i]) != 1 &&
          euclid(exitSet[i], exitSet[u]) < 60) {
        pair(exitSet, i, u);
        Info("connected to similar size", u, i);
        break;
      }
    }
  }
  // Second fallback drops the size and exit-count conditions.
  for (std::size_t i = 0; i < exitSet.size(); ++i) {
    if (exitSet[i].partner != -1) continue;
    for (std::size_t u = i + 1; u < exitSet.size(); ++u) {
      if (exitSet[u].partner == -1 && exitSet[u].cluster != exitSet[i].cluster &&
          euclid(exitSet[i], exitSet[u]) < 60) {
        pair(exitSet, i, u);
        Info("connected to close enough", u, i);
        break;
      }
    }
  }
  // Last fallback takes any later free exit, even in the same room or far away.
  for (std::size_t i = 0; i < exitSet.size(); ++i) {
    if (exitSet[i].partner != -1) continue;
    for (std::size_t u = i + 1; u < exitSet.size(); ++u) {
      if (exitSet[u].partner == -1) {
        pair(exitSet, i, u);
        Info("failed and greedily connected", u, i);
        break;
      }
    }
    if (exitSet[i].partner != -1) continue;
    Error("Failed to find a pairing...");
    // With no free exit after i, only i is pointed at the last exit of another room with its size,
    // paired or not; that exit's partner is left unchanged.
    for (std::size_t u = exitSet.size(); u-- > 0;) {
      if (exitSet[u].cluster != exitSet[i].cluster && exitSet[u].size == exitSet[i].size) {
        exitSet[i].partner = static_cast<std::int64_t>(u);
        break;
      }
    }
  }

  for (std::size_t n = 0; n < exitSet.size(); ++n) Info(n, " ", exitSet[n].String());
  return exitSet;
}

}  // namespace trelo::structure::level
