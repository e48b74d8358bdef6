// The room kinds: every room a level is built from, each a builder without
// arguments that returns a fresh Room in room-local cells.
//
//   Room goody = getGoodyRoom();      // a locked 7 by 7 room with goody spots
//   Room start = getEntranceRoom();   // LevelStart, two exits
//
// Exits are rectangles with both corners included; doodad rectangles include
// Min and exclude Max. Random draws come from level generation's generator
// (generation.h), in the order the builders make them; the entrance room and
// the water font room poll ranges of their own (NewLinear).
#pragma once

#include <cstdint>

#include "trelo/structure/room/room.h"

namespace trelo::structure::room {

// Puts a doodad of type t on every spot of the room that can take one (a
// rectangle over the whole room with a count above its cells) and marks t
// for removal, so the room ends without them and level-wide placements stay
// off the spots they held.
void reserveRoom(Room& r, doodad::Type t, bool upperWall);

// Goody, encoder and supply rooms.
Room getPlacementRoom();
Room getGoodyRoom();
// A locked 7 by 7 room with one exit: 0 top, 1 bottom, 2 left, 3 right
// (other sides are taken modulo 4).
Room goodyBase(std::int64_t exitSide);
Room getGoodyClosetRoom();
Room getEncoderRoom();
Room getEncoderSquare();
Room getLockedDoubleLink();
Room getSupplyCloset();

// Open and shaped rooms.
Room getTRoom();
Room getLRoom();
Room getOpenRoom();
Room getWarehouse();
Room getWindingRoom();
Room getParallelRoom();
Room getProvingFloor();
Room getCenterless();
// The boss climate's filler room.
Room getRandNormalRoom();

// Industrial rooms with producers.
Room getOiledTroughRoom();
Room getDistillRoom();
Room getOilFlowRoom();
Room getWaterFontRoom();
Room getSmelterRoom();

// Start, exit, boss and terminal rooms.
Room getEntranceRoom();
Room getExitRoom();
Room getBossScreenRoom();
Room getTerminalRoom();

// The level-select hub: a walled 24 by 15 room without exits, floor on
// 1 <= x <= 22 and 1 <= y <= 13, one patrol node (8, 8), weight 1.
Room GetLevelSelect();

}  // namespace trelo::structure::room
