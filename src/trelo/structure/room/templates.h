// Room templates: the starting points of most room kinds, which then add
// their own doodads, spots, locks and producers.
//
//   Room r = singlePatrolRoom(9, 9, exits);          // walled, one patrol node
//   Room c = supplyCloset(9, 5, doodad::CrateDoodadType);
//
// The given exits become the room's Exit list as they are; fields a template
// does not name stay zero or empty. Random draws come from level
// generation's generator (generation.h).
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "trelo/structure/room/room.h"

namespace trelo::structure::room {

// The walled full rectangle and its middle cell (w/2, h/2).
std::pair<tileSet, std::vector<Point>> defaultRectangleRoom(std::int64_t w, std::int64_t h,
                                                            const std::vector<Rect>& exits);
// The walled full rectangle with the patrol node (w/2, h/2), weight 1.
Room singlePatrolRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits);
// The walled full rectangle without patrol nodes, weight 1.
Room baseTiledRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits);
// singlePatrolRoom with a 3 by 3 hole at the bottom middle and 2 by 2 holes
// in the top corners.
Room topOpenRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits);
// baseTiledRoom with the middle rows of the left and right thirds cleared.
Room constrainedCenterRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits);
// A size by size/2 + 3 room whose floor widens downwards from the top middle.
Room bottomWideRoom(std::int64_t size, const std::vector<Rect>& exits);
// baseTiledRoom with a two-cell wall six columns from the right, open around
// row h/2, and a sink strip behind it. Needs w of at least 4.
Room elementRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits);
// A random blob of floor (setFloorsOutwards) with exitSizes[2] two-cell exits
// chosen among its candidates, patrol nodes at the centre and on 5 % of the
// open interior, and one doodad rectangle over the whole room per type (1 or
// 2 doodads each); weight 15.
Room doodadedRandRoom(std::int64_t w, std::int64_t h,
                      const std::map<std::int64_t, std::int64_t>& exitSizes,
                      const std::vector<doodad::Type>& dTypes);
// A closet with a two-cell exit in the middle of each short wall, one
// single-cell exit on a long wall one time in ten, doodads of type dNum in
// one half and the patrol route in the other; weight 30.
Room supplyCloset(std::int64_t w, std::int64_t h, doodad::Type dNum);

}  // namespace trelo::structure::room
