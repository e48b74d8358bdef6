/*
 * Builds every kind of room a level is assembled from: each builder draws its random choices
 * (size, which exits to keep, layout form), then lays out tiles, exits, patrol nodes, doodad spots
 * and producers in room-local cells. Most builders start from a shared base (singlePatrolRoom,
 * bottomWideRoom, elementRoom and others) and then overwrite or add fields. The rest paint a grid,
 * add walls around the chosen exits and wrap the result with fromGrid. The random draws run in the
 * order written, so reordering calls changes which room a given seed yields.
 */
#include "trelo/structure/room/kinds.h"

#include <map>
#include <utility>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/floors.h"
#include "trelo/structure/room/templates.h"
#include "vorn/dlog/dlog.h"
#include "vorn/shape/shape.h"

namespace trelo::structure::room {

namespace {

using doodad::Crate2DoodadType;
using doodad::CrateDoodadType;
using doodad::EncoderLocation;
using doodad::FlagDoodadType;
using doodad::NeededGoodyLocation;
using doodad::WantedGoodyLocation;

using Rects = std::vector<Rect>;

Rect exitRect(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  return {{x1, y1}, {x2, y2}};
}

// Field order is area, count, type, upper-wall flag, matching doodad::Rect's aggregate layout.
doodad::Rect doodads(Rect area, std::int64_t count, doodad::Type t, bool upperWall) {
  return {area, count, t, upperWall};
}

void append(Rects& to, const Rects& more) {
  to.insert(to.end(), more.begin(), more.end());
}

void append(std::vector<Point>& to, const std::vector<Point>& more) {
  to.insert(to.end(), more.begin(), more.end());
}

// The node a quarter of the way in from a room of w by h's exit.
Point nodeNear(const Rect& exit, std::int64_t w, std::int64_t h) {
  // Example for a 7 by 7 room with the top exit (2,0)-(3,0): ((2+7)/4, (0+7)/4) gives (2, 1). With
  // the bottom exit (2,6) it gives (2, 3).
  return {(exit.Min.X + w) / 4, (exit.Min.Y + h) / 4};
}

// A room assembled from a grid rather than from a template.
Room fromGrid(tileSet grid, Rects exits, std::vector<Point> nodes, std::int64_t patrolWeight) {
  // Fields not set here keep Room's defaults, so callers add doodads, producers or flags
  // afterwards.
  Room r;
  r.Tiles = std::move(grid);
  r.Exit = std::move(exits);
  r.PathNodes = std::move(nodes);
  r.PatrolWeight = patrolWeight;
  return r;
}

Producer producer(structure::ID product, ProducerStyle style, double angle, Point start,
                  std::vector<Point> ends) {
  // Aggregate order is product, style, angle, start, then the list of end points.
  return {product, style, angle, start, std::move(ends)};
}

}  // namespace

void reserveRoom(Room& r, doodad::Type t, bool upperWall) {
  // Tiles is indexed [layer][x][y], so layer 0's outer size is the width and each column's size is
  // the height.
  const auto& ground = r.Tiles[0];
  const auto w = static_cast<std::int64_t>(ground.size());
  // An empty ground layer gives w 0 and h 0, and so a count of 0.
  const std::int64_t h = ground.empty() ? 0 : static_cast<std::int64_t>(ground[0].size());
  // The count exceeds the cell count so every spot is tried: 7 by 7 gives 7*49/6 = 57, 5 by 5
  // gives 29, 9 by 7 gives 73.
  r.DoodadRects.push_back(doodads({{0, 0}, {w, h}}, 7 * w * h / 6, t, upperWall));
  // Assigning replaces any removal entries the room already had.
  r.DoodadRemove = {{t, true}};
}

// ---- Goody, encoder and supply rooms ----

Room getPlacementRoom() {
  // Two fixed exits, one on the bottom row and one on the left column, with no random draw in this
  // builder.
  return singlePatrolRoom(9, 9, {exitRect(3, 8, 4, 8), exitRect(0, 3, 0, 4)});
}

Room getGoodyRoom() {
  // One draw picks which of the four sides holds the single exit.
  return goodyBase(Below(4));
}

Room goodyBase(std::int64_t exitSide) {
  const Rect table[4] = {exitRect(2, 0, 3, 0), exitRect(2, 6, 3, 6), exitRect(0, 2, 0, 3),
                         exitRect(6, 2, 6, 3)};
  // The double modulo keeps negative sides in range: -1 gives ((-1 % 4) + 4) % 4 = 3, the right
  // exit.
  const Rect exit = table[((exitSide % 4) + 4) % 4];
  Room r = singlePatrolRoom(7, 7, {exit});
  // Replaces the nodes the base room made with one node near the chosen exit, such as (2, 1) for
  // the top exit.
  r.PathNodes = {nodeNear(exit, 7, 7)};
  r.DoodadPoints = {{NeededGoodyLocation, {{1, 3}}}, {WantedGoodyLocation, {{5, 3}}}};
  r.Lock = doodad::RandLock();
  // Runs last so the flag rectangle over the whole room is appended after any other doodad
  // rectangles.
  reserveRoom(r, FlagDoodadType, true);
  return r;
}

Room getGoodyClosetRoom() {
  Room r = singlePatrolRoom(5, 5, {exitRect(2, 4, 3, 4)});
  r.PathNodes = {{2, 3}};
  r.DoodadPoints = {{WantedGoodyLocation, {{2, 1}}}};
  // This assignment must come before reserveRoom; the other order would drop the flag rectangle
  // reserveRoom pushes.
  r.DoodadRects = {doodads({{2, 2}, {3, 3}}, 12, CrateDoodadType, false)};
  r.Lock = doodad::RandLock();
  reserveRoom(r, FlagDoodadType, true);
  return r;
}

Room getEncoderRoom() {
  Rects bottom = {exitRect(9, 5, 10, 5), exitRect(2, 5, 3, 5)};
  // Keeping 2 of 2 only shuffles the order, so exits[0] is a random one of the two bottom exits.
  Rects exits = shuffleExits(bottom, 2);
  const std::int64_t n = Below(3);
  Rects side = {exitRect(1, 3, 1, 3), exitRect(12, 3, 12, 3)};
  // Zero to two single-cell side exits on row 3 are appended after the bottom pair, so Exit[0] and
  // Exit[1] stay the bottom exits.
  append(exits, shuffleExits(side, n));
  Room r = topOpenRoom(13, 7, exits);
  // Exit (9,5) gives ((9+13)/4, (5+7)/4) = (5, 3); exit (2,5) gives (3, 3).
  r.PathNodes = {nodeNear(exits[0], 13, 7)};
  r.DoodadPoints = {{EncoderLocation, {{6, 0}}}};
  return r;
}

Room getEncoderSquare() {
  const Rects exits = {exitRect(0, 3, 0, 4), exitRect(8, 3, 8, 4)};
  // singlePatrolRoom's own patrol node is replaced on the next line; exits[0] at (0,3) gives
  // ((0+9)/4, (3+7)/4) = (2, 2).
  Room r = singlePatrolRoom(9, 7, exits);
  r.PathNodes = {nodeNear(exits[0], 9, 7)};
  r.DoodadPoints = {{EncoderLocation, {{3, 0}, {4, 0}, {5, 0}}}};
  return r;
}

Room getLockedDoubleLink() {
  // Locked like the goody rooms, with a crate block between its left and right exits and the flag
  // reserve added last.
  Room r = singlePatrolRoom(9, 7, {exitRect(0, 3, 0, 4), exitRect(8, 3, 8, 4)});
  r.PathNodes = {{2, 5}};
  r.DoodadPoints = {{WantedGoodyLocation, {{4, 1}}}};
  r.DoodadRects = {doodads({{2, 2}, {7, 5}}, 31, CrateDoodadType, false)};
  r.Lock = doodad::RandLock();
  reserveRoom(r, FlagDoodadType, true);
  return r;
}

Room getSupplyCloset() {
  // Roughly a third of draws give the first form; the other form passes the same two sizes
  // swapped.
  if (Uniform() < 0.33) return supplyCloset(8, 14, CrateDoodadType);
  return supplyCloset(14, 8, CrateDoodadType);
}

// ---- Open and shaped rooms ----

Room getTRoom() {
  // a picks width 14 or 18, b adds 0 to 2 to the height of 12.
  const std::int64_t a = Below(2);
  const std::int64_t b = Below(3);
  const std::int64_t w = 14 + 4 * a;
  const std::int64_t h = 12 + b;
  tileSet grid = emptyTiles(w, h);
  const std::int64_t d = Below(2);
  addFloorRectangle(grid, 2, 0, w, 4);
  // Centres the stem of width 2d+4 under the bar: w = 18, d = 1 gives e = (18-2-4)/2 = 6 and a
  // stem 6 wide.
  const std::int64_t e = (w - 2 * d - 4) / 2;
  addFloorRectangle(grid, e, 3, 2 * d + 4, b + 11);
  Rects main = {exitRect(w - 2, 1, w - 2, 2), exitRect(1, 1, 1, 2),
                exitRect(w / 2 - 1, h - 2, w / 2, h - 2)};
  // Single cells one step left and right of the stem on row 5: for e = 6 and d = 1 they sit at x 5
  // and x 12.
  Rects side = {exitRect(e - 1, 5, e - 1, 5), exitRect(e + 2 * d + 4, 5, e + 2 * d + 4, 5)};
  const std::int64_t n = Below(2);
  // Side exits go first, so with four exits Exit[0] is the side door.
  Rects exits = shuffleExits(side, n);
  // All three main exits are kept, in shuffled order.
  append(exits, shuffleExits(main, 3));
  // Walls are added only once the full exit list is known, since it is passed in here.
  surroundWithWalls(grid, exits);
  std::vector<Point> nodes = {{w / 2, h / 2}};
  append(nodes, getPatrolNodes(grid, 0.07));
  // The centre node comes before the sampled ones; weight 3w/2 is 21 for width 14 and 27 for width
  // 18.
  return fromGrid(std::move(grid), std::move(exits), std::move(nodes), 3 * w / 2);
}

Room getLRoom() {
  const std::int64_t k = Below(4);
  // The side is even, from 10 to 16, so half splits it exactly.
  const std::int64_t s = 10 + 2 * k;
  tileSet grid = emptyTiles(s, s);
  const std::int64_t m = Below(4);
  vorn::dlog::Info("MissSide = ", m);
  const std::int64_t half = s / 2;
  // Quadrant q sits at column q % 2 and row q / 2: 0 top-left, 1 top-right, 2 bottom-left, 3
  // bottom-right; quadrant m stays empty.
  for (std::int64_t q = 0; q < 4; ++q) {
    if (q == m) continue;
    const std::int64_t qx = q % 2;
    const std::int64_t qy = q / 2;
    addFloorRectangle(grid, half * qx, half * qy, half * (qx + 1), half * (qy + 1));
    vorn::dlog::Info("sizes", qx, "and", qy);
  }
  // These four values place the exits on the sides bordering the missing quadrant. With k = 0 and
  // m = 0: e = 5, firstX = 0, y0 = 5, secondY = 0, giving (0,6)-(0,7) and (6,0)-(7,0). 2k+8 is
  // s-2, so exits on the right or bottom sit one cell in from the edge.
  const std::int64_t e = (2 * k + 5) * (1 - m % 2);
  const std::int64_t firstX = (m % 2) * (2 * k + 8);
  const std::int64_t y0 = ((3 - m) / 2) * (2 * k + 5);
  const std::int64_t secondY = (2 * k + 8) * (m / 2);
  Rects exits = {exitRect(firstX, y0 + 1, firstX, y0 + 2),
                 exitRect(e + 1, secondY, e + 2, secondY)};
  // Draws above 0.33 add a third, single-cell exit on the side opposite the second one; for m = 0
  // and k = 0 it is (6,8).
  if (Uniform() > 0.33) {
    const std::int64_t thirdY = (2 * k + 8) * (1 - m / 2);
    exits.push_back(exitRect(e + 1, thirdY, e + 1, thirdY));
  }
  surroundWithWalls(grid, exits);
  // Nodes are sampled from the walled grid, so the empty quadrant gets none.
  std::vector<Point> nodes = getPatrolNotWall(grid, 0.07);
  return fromGrid(std::move(grid), std::move(exits), std::move(nodes), 3 * s / 2);
}

Room getOpenRoom() {
  Rects list = {exitRect(7, 15, 8, 15), exitRect(0, 7, 0, 8), exitRect(15, 7, 15, 8),
                exitRect(7, 0, 8, 0)};
  // Three or four of the four side-centre exits survive.
  const std::int64_t n = 3 + Below(2);
  Rects exits = shuffleExits(list, n);
  tileSet grid = approxCircle(16, 16);
  surroundWithWalls(grid, exits);
  // The centre node (8, 8) is placed ahead of the sampled ones.
  std::vector<Point> nodes = {{8, 8}};
  append(nodes, getPatrolNotWall(grid, 0.05));
  Room r = fromGrid(std::move(grid), std::move(exits), std::move(nodes), 1);
  // Sixteen crate spots across the interior, inside the one-cell border.
  r.DoodadRects = {doodads({{1, 1}, {15, 15}}, 16, Crate2DoodadType, false)};
  return r;
}

Room getWarehouse() {
  Rects list = {exitRect(9, 0, 10, 0), exitRect(9, 11, 10, 11), exitRect(0, 5, 0, 6),
                exitRect(19, 5, 19, 6)};
  const std::int64_t n = 2 + Below(3);
  Room r = singlePatrolRoom(20, 12, shuffleExits(list, n));
  // One draw picks between a single 12 by 4 crate block and four shelves.
  if (Below(2) == 1) {
    r.DoodadRects = {doodads({{4, 4}, {16, 8}}, 240, CrateDoodadType, false)};
  } else {
    // i takes 0, 4, 8 and 12, giving shelves over x 3-5, 7-9, 11-13 and 15-17, each from y 2 to 10
    // with 36 crates.
    for (std::int64_t i = 0; i <= 12; i += 4) {
      r.DoodadRects.push_back(doodads({{i + 3, 2}, {i + 5, 10}}, 36, CrateDoodadType, false));
    }
  }
  return r;
}

Room getWindingRoom() {
  Rects exits = {exitRect(1, 0, 2, 0), exitRect(13, 0, 14, 0)};
  Rects optional = {exitRect(3, 15, 3, 15), exitRect(10, 0, 10, 0)};
  // Truncating division: draws 0 to 3 keep none, 4 and 5 keep one.
  const std::int64_t n = (Below(6) - 1) / 3;
  append(exits, shuffleExits(optional, n));
  // exits is an lvalue, so fromGrid gets a copy; walls are then built from the room's own Exit
  // list.
  Room r = fromGrid(winding(16, 16), exits, {{2, 2}, {13, 13}, {10, 2}, {5, 13}}, 1);
  surroundWithWalls(r.Tiles, r.Exit);
  return r;
}

Room getParallelRoom() {
  // The vertical form is built first, and one draw may swap it for the horizontal one below.
  Room r = fromGrid(verticalParallel(16, 16),
                    {exitRect(2, 0, 3, 0), exitRect(2, 15, 3, 15), exitRect(13, 0, 14, 0),
                     exitRect(13, 15, 14, 15)},
                    {{2, 2}, {2, 13}, {13, 13}, {13, 2}, {5, 5}, {10, 10}}, 1);
  if (Below(2) == 1) {
    // The node set is unchanged, since swapping x and y in every node gives the same six points.
    r.Tiles = horizontalParallel(16, 16);
    r.Exit = {exitRect(0, 2, 0, 3), exitRect(15, 2, 15, 3), exitRect(0, 13, 0, 14),
              exitRect(15, 13, 15, 14)};
  }
  // Zero to nine crate spots, decided by one draw.
  const std::int64_t c = Below(10);
  r.DoodadRects = {doodads({{1, 1}, {15, 15}}, c, Crate2DoodadType, false)};
  // Walls come after the form is chosen, so they follow the exits actually kept.
  surroundWithWalls(r.Tiles, r.Exit);
  return r;
}

Room getProvingFloor() {
  tileSet grid = emptyTiles(20, 20);
  // Fixed rectangles and exits with no random draw, so every seed gives the same floor.
  const std::int64_t rects[7][4] = {{1, 1, 20, 2}, {1, 16, 20, 2}, {1, 1, 2, 20}, {16, 1, 2, 20},
                                    {8, 1, 2, 20}, {1, 8, 20, 2},  {6, 6, 7, 7}};
  for (const auto& f : rects) addFloorRectangle(grid, f[0], f[1], f[2], f[3]);
  Rects exits = {exitRect(2, 0, 3, 0), exitRect(16, 0, 17, 0), exitRect(2, 18, 3, 18),
                 exitRect(16, 18, 17, 18)};
  surroundWithWalls(grid, exits);
  std::vector<Point> nodes = {{10, 10}};
  append(nodes, getPatrolNodes(grid, 0.07));
  return fromGrid(std::move(grid), std::move(exits), std::move(nodes), 30);
}

Room getCenterless() {
  const std::int64_t k = Below(3);
  const std::int64_t w = 20 + k;
  // Exits sit at the middle of each side: w = 22 gives m = 11, the top pair (10,0)-(11,0) and the
  // bottom pair (10,21)-(11,21).
  const std::int64_t m = w / 2;
  Rects list = {exitRect(m - 1, 0, m, 0), exitRect(m - 1, w - 1, m, w - 1),
                exitRect(0, m - 1, 0, m), exitRect(w - 1, m - 1, w - 1, m)};
  const std::int64_t n = 2 + Below(3);
  Room r = singlePatrolRoom(w, w, shuffleExits(list, n));
  // The hole is cut after the base room is built, and its size grows with k (12 to 14).
  removeFloorShaped(r.Tiles, 4, 4, k + 12);
  // Nodes are resampled from the cut grid, replacing those the base room placed.
  r.PathNodes = getPatrolNotWall(r.Tiles, 0.05);
  return r;
}

Room getRandNormalRoom() {
  // Width and height each range over 7 to 15.
  const std::int64_t w = 7 + Below(9);
  const std::int64_t h = 7 + Below(9);
  const std::int64_t ones = Below(2);
  const std::int64_t twos = 2 + Below(3);
  return doodadedRandRoom(w, h, {{1, ones}, {2, twos}}, {CrateDoodadType});
}

// ---- Industrial rooms with producers ----

Room getOiledTroughRoom() {
  // No random draw here, so every seed gives the same tiles and exits.
  Room r = singlePatrolRoom(
      9, 9,
      {exitRect(2, 0, 3, 0), exitRect(6, 8, 7, 8), exitRect(0, 6, 0, 7), exitRect(8, 4, 8, 4)});
  r.PathNodes = {{3, 4}, {7, 4}, {2, 7}};
  r.DoodadRects = {doodads({{1, 1}, {8, 5}}, 13, Crate2DoodadType, false)};
  r.Producers = {producer(tile::OilTileID, 2, 180, {7, 2}, {{1, 1}})};
  return r;
}

Room getDistillRoom() {
  Rects exits = {exitRect(0, 1, 0, 2), exitRect(0, 15, 0, 16), exitRect(33, 15, 33, 16),
                 exitRect(33, 1, 33, 2)};
  // One draw chooses whether the second four exits sit on the outer rows 0 and 16 or on the inner
  // rows 4 and 12.
  if (Below(2) == 1) {
    append(exits, {exitRect(30, 16, 31, 16), exitRect(2, 16, 3, 16), exitRect(2, 0, 3, 0),
                   exitRect(30, 0, 31, 0)});
  } else {
    append(exits, {exitRect(30, 12, 31, 12), exitRect(2, 12, 3, 12), exitRect(2, 4, 3, 4),
                   exitRect(30, 4, 31, 4)});
  }
  Rects middle = {exitRect(17, 0, 17, 0), exitRect(17, 17, 17, 17)};
  const std::int64_t n = Below(2);
  // The middle exits add zero or one more, so the room ends with 8 or 9 exits.
  append(exits, shuffleExits(middle, n));
  Room r = constrainedCenterRoom(34, 18, exits);
  r.PathNodes = {{2, 2}, {17, 3}, {17, 15}, {31, 15}};
  // Each producer ends one cell above a distiller rectangle: water ends at (15,9) over (15,10),
  // the second at (20,9) over (20,10).
  r.Producers = {producer(tile::WaterTileID, 2, 0, {11, 9}, {{15, 9}}),
                 producer(tile::TreloTileID, 2, 0, {17, 9}, {{20, 9}})};
  r.DoodadRects = {doodads({{15, 10}, {16, 11}}, 1, doodad::DistillerDoodadType, false),
                   doodads({{20, 10}, {21, 11}}, 1, doodad::DistillerDoodadType, false),
                   doodads({{1, 4}, {33, 6}}, 34 / 3, Crate2DoodadType, false),
                   doodads({{1, 11}, {33, 13}}, 34 / 3, Crate2DoodadType, false)};
  // Set after the base room is built, overriding whatever weight constrainedCenterRoom gave.
  r.PatrolWeight = 1;
  return r;
}

Room getOilFlowRoom() {
  Rects list = {exitRect(7, 1, 8, 1), exitRect(0, 8, 0, 9), exitRect(15, 8, 15, 9)};
  const std::int64_t n = 2 + Below(3);
  Room r = bottomWideRoom(16, shuffleExits(list, n));
  r.PathNodes = getPatrolNotWall(r.Tiles, 0.005);
  r.Producers = {producer(tile::OilTileID, 2, 270, {8, 9}, {{10, 5}}),
                 producer(tile::OilTileID, 2, 270, {7, 9}, {{6, 5}})};
  // 16 / 3 is 5 crate spots.
  r.DoodadRects = {doodads({{1, 1}, {15, 5}}, 16 / 3, Crate2DoodadType, false)};
  return r;
}

Room getWaterFontRoom() {
  Rects list = {exitRect(9, 1, 10, 1), exitRect(0, 10, 0, 11), exitRect(19, 10, 19, 11)};
  const std::int64_t n = NewLinear(2, 3)->Poll();
  Room r = bottomWideRoom(20, shuffleExits(list, n));
  r.PathNodes = getPatrolNotWall(r.Tiles, 0.005);
  r.Producers = {producer(tile::WaterTileID, 2, 270, {10, 11}, {{12, 5}})};
  // 20 / 3 is 6 crate spots.
  r.DoodadRects = {doodads({{1, 1}, {19, 6}}, 20 / 3, Crate2DoodadType, false)};
  return r;
}

Room getSmelterRoom() {
  Rects list = {exitRect(9, 0, 10, 0), exitRect(0, 13, 0, 14), exitRect(0, 2, 0, 3),
                exitRect(9, 15, 10, 15)};
  const std::int64_t n = 3 + Below(2);
  Rects exits = shuffleExits(list, n);
  // The right exit is pushed after the shuffle, so it is always the last exit.
  exits.push_back(exitRect(19, 4, 19, 4));
  Room r = elementRoom(20, 16, exits);
  r.PathNodes = {{2, 2}, {2, 14}};
  // The second and third producers share the end (16,8).
  r.Producers = {producer(tile::FireTileID, 2, 270, {17, 14}, {{19, 9}}),
                 producer(tile::OilTileID, 0, 90, {17, 1}, {{16, 8}}),
                 producer(tile::WaterTileID, 0, 0, {2, 8}, {{16, 8}})};
  r.DoodadRects = {doodads({{1, 9}, {2, 10}}, 1, doodad::DistillerDoodadType, false),
                   doodads({{1, 4}, {6, 12}}, 6400, Crate2DoodadType, false)};
  return r;
}

// ---- Start, exit, boss and terminal rooms ----

Room getEntranceRoom() {
  const std::int64_t a = NewLinear(9, 13)->Poll();
  const std::int64_t b = NewLinear(7, 11)->Poll();
  Rects list = {exitRect(2, 0, 3, 0), exitRect(a - 4, 0, a - 3, 0), exitRect(2, b, 3, b),
                exitRect(a - 4, b, a - 3, b)};
  // Two of the four corner exits are kept, in shuffled order.
  Rects kept = shuffleExits(list, 2);
  // The room comes out two cells larger than a by b: a = 9 and b = 7 give 11 by 9, the length
  // logged below.
  Room r = shapeToRoom(vorn::shape::Rectangle, {a, b});
  // For a = 9 and b = 7 the node is (5, 4).
  r.PathNodes = {{(a + 2) / 2, (b + 2) / 2}};
  r.LevelStart = true;
  r.Exit = kept;
  // Exit is set before addExits, which is given the same kept list.
  r.addExits(kept);
  vorn::dlog::Info("Entrance Length", a + 2);
  // Two supply spots across the shape's a by b area.
  r.DoodadRects = {doodads({{0, 0}, {a, b}}, 2, doodad::SupplyDoodadType, true)};
  r.PatrolWeight = 0;
  return r;
}

Room getExitRoom() {
  const std::int64_t a = Below(5);
  const std::int64_t b = Below(4);
  // Width ranges over 9 to 13 and height over 8 to 11.
  const std::int64_t w = 9 + a;
  const std::int64_t h = 8 + b;
  Room r =
      singlePatrolRoom(w, h, {exitRect(2, h - 1, 3, h - 1), exitRect(w - 4, h - 1, w - 3, h - 1)});
  r.LevelEnd = true;
  // The reserve comes before the goody points; those are assigned afterwards and replace any
  // points already present.
  reserveRoom(r, CrateDoodadType, false);
  // Width 13 puts the goody spots at x 13/4 = 3 and 39/4 = 9, three rows above the bottom.
  r.DoodadPoints = {{NeededGoodyLocation, {{w / 4, h - 4}}},
                    {WantedGoodyLocation, {{3 * w / 4, h - 4}}}};
  return r;
}

Room getBossScreenRoom() {
  const Rects exits = {exitRect(0, 1, 0, 2),   exitRect(13, 1, 13, 2), exitRect(0, 5, 0, 6),
                       exitRect(13, 5, 13, 6), exitRect(0, 9, 0, 10),  exitRect(13, 9, 13, 10)};
  auto [grid, nodes] = defaultRectangleRoom(14, 30, exits);
  // Cuts floor under where the screen rectangle hangs; after the shift down by 4 that cell is
  // (5,5).
  removeFloorRectangle(grid, 4, 1, 6, 1);
  Room r = fromGrid(std::move(grid), exits, std::move(nodes), 0);
  r.LevelStart = true;
  r.DoodadRects = {doodads({{5, 1}, {6, 2}}, 1, doodad::BossScreenDoodadType, true)};
  // Reserving before padding keeps the crate rectangle to the 14 by 30 room (7*14*30/6 = 490);
  // padding first would make reserveRoom read the padded height.
  reserveRoom(r, CrateDoodadType, false);
  // Four void rows above the room and eight below. The rows above move every
  // cell down by 4, so the exits, nodes and doodad rectangles move with them.
  constexpr std::int64_t above = 4;
  addBoundaryWeights(r.Tiles, 1, above);
  addBoundaryWeights(r.Tiles, 6, 8);
  // Without these shifts the exits, nodes and doodad rectangles would point four rows above their
  // tiles: exit rows 1, 5, 9 become 5, 9, 13.
  for (Rect& e : r.Exit) {
    e.Min.Y += above;
    e.Max.Y += above;
  }
  for (Point& p : r.PathNodes) p.Y += above;
  for (doodad::Rect& d : r.DoodadRects) {
    d.Rect.Min.Y += above;
    d.Rect.Max.Y += above;
  }
  return r;
}

Room getTerminalRoom() {
  Rects list = {exitRect(5, 7, 6, 7), exitRect(1, 0, 2, 0), exitRect(5, 0, 6, 0)};
  // Two of the three exits lie on row 0, so any pair kept holds at least one top exit.
  Rects kept = shuffleExits(list, 2);
  tileSet grid = setAllFloors(8, 8);
  surroundWithWalls(grid, kept);
  Room r = fromGrid(std::move(grid), std::move(kept), {{5, 5}}, 15);
  r.DoodadRects = {doodads({{0, 0}, {8, 8}}, 1, doodad::BossTerminalDoodadType, false)};
  return r;
}

Room GetLevelSelect() {
  // No exits are passed, so the room has no door.
  Room r = baseTiledRoom(24, 15, {});
  r.PathNodes = {{8, 8}};
  return r;
}

}  // namespace trelo::structure::room
