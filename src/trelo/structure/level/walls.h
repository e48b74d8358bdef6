// Walls: every empty ground cell that touches room or corridor content gets
// a wall piece chosen by where that content lies, with a wall top one row
// higher; the ends of the wall runs come back as corner points, from which
// AddWallCollision files as few wall rectangles as the corners allow.
//
//   auto corners = AssignWalls(lv, climate, walls);
//   AddWallCollision(corners, lv);   // sorts corners, may clear their flags
#pragma once

#include <cstdint>
#include <vector>

#include "trelo/structure/level/tiles.h"
#include "vorn/collision/space.h"

namespace trelo::structure::level {

// An end of a horizontal and of a vertical wall run. doubleX: the point also
// starts the next run along its row; doubleY: along its column.
struct CornerPoint {
  std::int64_t X = 0;
  std::int64_t Y = 0;
  bool doubleX = false;
  bool doubleY = false;

  bool operator==(const CornerPoint&) const = default;
};

// Turns the empty ground cells with flags into wall pieces (crawl pieces
// above grates) and places their tops on the wall-top layer; returns the
// corner points in column order. walls has the level's dimensions.
std::vector<CornerPoint> AssignWalls(TileLevel& lv, Climate climate, const WallGrid& walls);

// Files the wall rectangles between the corners in the world tree (a run
// along each row, then along each column) and returns them. A run that
// would cover a cell of lv's ground without a wall piece (open ground, or
// nothing) is left out, and every wall piece that no run covers then gets
// one: the longer of its whole row and column of wall pieces. lv is the
// level the corners came from, after AssignWalls.
std::vector<vorn::collision::SpacePtr> AddWallCollision(std::vector<CornerPoint>& corners,
                                                        const TileLevel& lv);

// A wall space (label 0, no entity) of the given pixel rectangle.
vorn::collision::SpacePtr NewDebugSpace(double x, double y, double w, double h);

}  // namespace trelo::structure::level
