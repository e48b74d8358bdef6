// The room record that carries one room through level generation, its grid
// of tile ids, and the operations on that grid that every room kind shares:
// exits and the doors they open, the wall ring, the search for candidate
// exits along the walls, the choice among candidates, sink strips and
// padding.
//
// A room is built on its own, in room-local cells counted from its (0, 0),
// and later positioned and stamped into the level. An exit is a rectangle of
// room-local cells with both corners included; a rectangle whose Min lies
// past its Max on either axis holds no cell.
//
//   tileSet grid = setAllFloors(9, 9);
//   surroundWithWalls(grid, {{{4, 0}, {4, 0}}});   // a tall door at (4, 0)
//   auto side = getPossibleVerticalExits(grid, 2);   // side-wall candidates
//
// Every random draw comes from level generation's generator (generation.h).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "trelo/structure/doodad/doodad.h"
#include "trelo/structure/tileids.h"
#include "vorn/alg/intgeom/intgeom.h"
#include "vorn/vornerr/error.h"

namespace trelo::structure::room {

// A cell coordinate as an index into a room's tile columns and rows.
inline std::size_t idx(std::int64_t v) {
  return static_cast<std::size_t>(v);
}

using vorn::alg::intgeom::Point;
using vorn::alg::intgeom::Rect;

// A room type number.
using ID = std::int64_t;
// How a producer's flow is laid out.
using ProducerStyle = std::int64_t;

// Whether a room-local cell is taken by something outside the room's own
// grid (in a level: a doodad hung on the wall there).
using CellTaken = std::function<bool(std::int64_t x, std::int64_t y)>;

// Four layers of tile ids, [layer][x][y], with the level's layer numbers:
// 0 ground, 1 objects, 2 wall tops, 3 wall-hung doodads. Every layer has the
// same columns, every column the same cells.
using tileSet = std::array<std::vector<std::vector<std::int64_t>>, 4>;

// A liquid or fire source of a room.
struct Producer {
  structure::ID Product = 0;  // water 13, oil 14, trelo 15 or fire 16
  ProducerStyle Style = 0;
  double Angle = 0;  // the spout's direction in degrees
  Point Start;       // the spout cell
  std::vector<Point> End;
};

struct Room {
  // The level cell of room cell (0, 0).
  vorn::alg::intgeom::Point Point;
  tileSet Tiles;
  std::vector<Rect> Exit;
  // Patrol nodes, room-local; the start room's first is the player's start.
  std::vector<vorn::alg::intgeom::Point> PathNodes;
  std::int64_t PatrolWeight = 0;
  bool Fake = false;
  bool LevelStart = false;
  bool LevelEnd = false;
  std::vector<doodad::Rect> DoodadRects;
  // Doodad types cleared from the room after the corridors are carved.
  std::map<doodad::Type, bool> DoodadRemove;
  std::map<doodad::Location, std::vector<vorn::alg::intgeom::Point>> DoodadPoints;
  // The keycard that locks every door of the room (0: none).
  doodad::Type Lock = 0;
  std::vector<Producer> Producers;
  // The closed trace of the cells around a shaped room's floor, in walking
  // order; empty for rooms not built from a shape.
  std::vector<vorn::alg::intgeom::Point> Outline;

  // Applies the door rule to cell (x, y), judging neighbours against Exit:
  // a side door (3 right of the middle column, 4 left of it) when the cell
  // above or below is also an exit cell, else a tall door (2); floor under
  // it. A cell outside the grid is left alone.
  void setDoor(std::int64_t x, std::int64_t y);
  // Opens doors on every cell of the rectangles, printing "x, y <x> <y>" for
  // each. Does not add them to Exit: append a new exit there first, so that
  // the door rule sees all of it.
  Room& addExits(const std::vector<Rect>& exits);
  // Sets the ground cells of the rectangle (x, y, w, h) to sink.
  void setToSink(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);
  // Opens an extra exit of exitSize cells on the room's Outline: a straight
  // run of outline cells, from a random start, kept one cell clear of every
  // existing exit and of the cells that taken reports, each cell orthogonally
  // next to the room's floor or to another cell of the run, and at least one
  // of them next to the floor. The exit is appended to Exit and its doors are
  // opened. Fails with "Could not find space for an emergency exit", leaving
  // the room unchanged, when no such run exists (or there is no outline).
  vorn::Result<Rect> GetEmergencyExit(std::int64_t exitSize, const CellTaken& taken = {});
};

// Four layers of w columns of h cells, all 0.
tileSet emptyTiles(std::int64_t w, std::int64_t h);

// Whether the cell lies in at least one of the rectangles.
bool isExit(const std::vector<Rect>& exits, std::int64_t x, std::int64_t y);

// Clears the border ring of the ground layer and opens doors on the exits'
// cells (with the door rule), border or not.
void surroundWithWalls(tileSet& grid, const std::vector<Rect>& exits);

// Candidate exits of size cells on the side walls (vertical) and on the top
// and bottom walls (horizontal): runs next to the floor's first and last cell
// of each row or column. Both need a grid of at least two columns.
std::vector<Rect> getPossibleVerticalExits(const tileSet& grid, std::int64_t size);
std::vector<Rect> getPossibleHorizontalExits(const tileSet& grid, std::int64_t size);

// Turns the per-row (vertical = 1) or per-column (vertical = 0) boundary
// lists into exits of size cells, near side before far side at each index;
// marks the entries it uses with -2 in both lists.
std::vector<Rect> exitParse(std::vector<std::int64_t>& firstArr, std::vector<std::int64_t>& lastArr,
                            std::int64_t w, std::int64_t h, std::int64_t size,
                            std::int64_t vertical);

// Shuffles the exits in place (always, taking its draws) and returns the
// first min(eNumber, size) of them.
std::vector<Rect> shuffleExits(std::vector<Rect>& exits, std::int64_t eNumber);

// Pads the grid by length cells on one side, dir numbered as the neighbours
// of XYMods: 1 above, 6 below, 3 left, 4 right (any other: unchanged). New
// ground cells hold VoidTileID, the other layers 0. Changes the grid and
// returns it.
tileSet& addBoundaryWeights(tileSet& grid, std::int64_t dir, std::int64_t length);

}  // namespace trelo::structure::room
