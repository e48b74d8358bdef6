// Doodad placement: one room request (a doodad Rect) becomes doodad tiles in
// the level: standing doodads on usable floor in the object layer (with fake
// parts on the other cells of a larger doodad), wall-hung ones on the wall
// face above a ground tile. Blocking doodads write the given path weight.
//
//   PlaceDoodads(lv, request, room.Point.X, room.Point.Y, w, h, climate,
//                weights, 1000, walls);
#pragma once

#include <cstdint>

#include "trelo/structure/doodad/doodad.h"
#include "trelo/structure/level/tiles.h"

namespace trelo::structure::level {

// True where a standing doodad may not go: off plain floor, variant 1 and
// grates, on a cell of the object layer that holds a tile, on a patrol node,
// or outside the level.
bool InvalidCollisionTile(const TileLevel& lv, std::int64_t x, std::int64_t y);

// Places the request's doodads in the frame whose (0, 0) is level cell
// (rx, ry) and whose size is rw by rh cells; draws come from level
// generation's generator. Returns lv.
TileLevel& PlaceDoodads(TileLevel& lv, const doodad::Rect& request, std::int64_t rx,
                        std::int64_t ry, std::int64_t rw, std::int64_t rh, Climate climate,
                        IntGrid& weights, std::int64_t pathWeight, const WallGrid& walls);

}  // namespace trelo::structure::level
