// A* path search on a grid of integer weights, moving between the four edge
// neighbours of a cell.
//
//   auto path = AStar({0, 0}, {2, 2}, weights);  // goal first: (2,2) ... (0,0)
//
// Entering a cell costs its weight plus 1, plus the straight factor when the
// move changes direction. The estimate is the Euclidean distance to the goal
// rounded down. Neighbours are tried in the order up (0,-1), left (-1,0),
// right (1,0), down (0,1); the start counts as reached moving up. Paths run
// from the goal back to the start, both included; no path is an empty list.
// A search uses only its arguments, so several may run at once.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "trelo/structure/path/grid.h"

namespace trelo::structure::path {

// Whether the search may enter cell (x, y), given the previous path that the
// caller handed to the search.
using validPosFn =
    std::function<bool(const std::vector<Point>& prev, std::int64_t x, std::int64_t y)>;

// AStarIncremental with no turn cost, every cell allowed and no previous path.
std::vector<Point> AStar(Point p1, Point p2, const Weights& weights);

// AStarIncremental with the given turn cost, every cell allowed and no
// previous path.
std::vector<Point> AStarStraight(Point p1, Point p2, const Weights& weights,
                                 std::int64_t straightFactor);

// The general search from p1 to p2: each change of direction costs
// straightFactor, and only cells that validPos accepts (called with prev) are
// entered. Logs the grid's column count and p1 at INFO level. A start outside
// the grid gives an empty list; a goal that cannot be reached logs "No path!"
// at ERROR level and gives an empty list. weights and prev are not changed.
std::vector<Point> AStarIncremental(Point p1, Point p2, const Weights& weights,
                                    std::int64_t straightFactor, const validPosFn& validPos,
                                    const std::vector<Point>& prev);

}  // namespace trelo::structure::path
