// Room floor shapes and patrol nodes.
//
// The builders return a grid of w columns of h cells whose ground layer holds
// floor (FloorTileID) or nothing (0); the other layers stay 0. Floor never
// lies on the border ring. The pickers choose patrol nodes among floor cells
// by weight, over a list with the entry of cell (x, y) at x · H + y.
//
//   tileSet grid = winding(16, 16);                 // a corridor snaking through
//   removeFloorCross(grid, 3, 3, 9);                // a plus of five 3 by 3 squares
//   auto nodes = getPatrolNotWall(grid, 0.05);      // 5 % of the open interior
//   Room r = shapeToRoom(vorn::shape::Circle, {7});  // floor where the circle is
//
// Random draws come from level generation's generator (generation.h).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

#include "trelo/structure/room/room.h"
#include "vorn/shape/shape.h"

namespace trelo::structure::room {

// Whether the floor of cell (x, y) is removed.
using RemoveFxn = std::function<bool(std::int64_t x, std::int64_t y)>;

// Floor on every cell off the border ring that removeFxn keeps; the rule is
// asked for every cell.
tileSet setSomeFloors(std::int64_t w, std::int64_t h, const RemoveFxn& removeFxn);
tileSet setAllFloors(std::int64_t w, std::int64_t h);
// Walls hanging from the top wall and standing on the bottom wall, every
// eight columns, so the floor winds between them.
tileSet winding(std::int64_t w, std::int64_t h);
// Wall strips two cells thick every four columns (vertical) or rows
// (horizontal), open for two cells at each end.
tileSet verticalParallel(std::int64_t w, std::int64_t h);
tileSet horizontalParallel(std::int64_t w, std::int64_t h);
// The rectangle with its four corners cut (not quite symmetrically).
tileSet approxCircle(std::int64_t w, std::int64_t h);

// A central rectangle grown by `times` random rectangles reaching to or from
// the centre.
tileSet setFloorsOutwards(std::int64_t times, std::int64_t w, std::int64_t h);

// Lays floor on the rectangle, clipped so that it never reaches column or
// row 0 nor the last two columns or rows. Returns the grid.
tileSet& addFloorRectangle(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t sizeX,
                           std::int64_t sizeY);
// Removes the floor of the rectangle's cells that are off column and row 0
// and inside the grid.
void removeFloorRectangle(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t w,
                          std::int64_t h);
void removeFloorSquare(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t size);
// A plus sign of five squares of side size / 3 inside the size by size square.
void removeFloorCross(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t size);
// The cross or the square, even odds.
void removeFloorShaped(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t size);

// A room of (first size + 2) by (second size + 2) cells (the second defaults
// to the first) whose floor is where the shape's inside test holds, for the
// cells off the border ring; its outline is the ring of cells around that
// floor, traced as the shape's outline one cell larger than the floor's
// sizes. Prints "w, h, of room <w> <h>". Patrol weight 1. Needs a size.
Room shapeToRoom(const vorn::shape::Shape& shape, vorn::shape::Sizes sizes);
Room shapeToRoom(const vorn::shape::Shape& shape, std::initializer_list<std::int64_t> sizes);

// Weight 1 on every floor cell without a tall door (getEmptyFloor), or on
// those whose four side neighbours are such cells too (getEmptyFloorInterior),
// 0 elsewhere; and the number of cells that got weight.
struct FloorWeights {
  std::vector<double> weights;
  std::int64_t count = 0;
};
FloorWeights getEmptyFloor(const tileSet& grid);
FloorWeights getEmptyFloorInterior(const tileSet& grid);

// ceil(patrolPercent × total) cells drawn by weight, with repeats possible,
// in draw order.
std::vector<Point> getWPatrolNodes(const tileSet& grid, double patrolPercent,
                                   const std::vector<double>& weights, std::int64_t total);
std::vector<Point> getPatrolNodes(const tileSet& grid, double patrolPercent);
std::vector<Point> getPatrolNotWall(const tileSet& grid, double patrolPercent);

}  // namespace trelo::structure::room
