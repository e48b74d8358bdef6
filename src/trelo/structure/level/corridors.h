// Corridors between the rooms of a level: every pair of exits that the
// connection graph joined gets one corridor, widest pairs first, carved as
// one A* lane per cell of width, each lane kept beside the one before; groups
// of rooms still apart afterwards are chained together.
//
//   auto [stage, sizes] = ConnectRooms(lv, climate, rooms);
//   if (stage[x][y] != 0) ...   // corridor stage[x][y] claimed the cell,
//                               // sizes[stage[x][y]] cells wide
//
// The level's tiles are not changed; turning the claimed cells into floor is
// the caller's. Room 0 may have gained emergency exits: stamp it again.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "trelo/structure/level/connection.h"
#include "trelo/structure/level/tiles.h"
#include "trelo/structure/path/grid.h"
#include "trelo/structure/room/room.h"

namespace trelo::structure::level {

// The corridor grid and the width of each corridor number.
struct Corridors {
  IntGrid connectionStage;              // [x][y]: 0 none, else the corridor number
  std::vector<std::int64_t> pathSizes;  // by corridor number; entry 0 stays 0
};

// Builds the cost grid for a corridor of width pathType.
using weightFn = std::function<path::Weights(const TileLevel& lv, const IntGrid& connectionStage,
                                             Climate climate, std::int64_t pathType,
                                             const std::vector<std::int64_t>& pathSizes)>;

Corridors ConnectRooms(const TileLevel& lv, Climate climate, std::vector<room::Room>& rooms);

// Carves the corridor number n from exit a to exit b into the grids.
void aStarConnect(const TileLevel& lv, Corridors& corridors, const exitNode& a, const exitNode& b,
                  Climate climate, std::int64_t n, const weightFn& weights);

// The costs for a new corridor: the level's edge ring 100000 (corners
// 200000), room tiles 2000, 500 next to floor and 70 two cells out, 5 on
// open ground (not in the forest), nothing on corridors of the same width,
// 7 on a corridor of another width and 5 around it.
path::Weights basicWeights(const TileLevel& lv, const IntGrid& connectionStage, Climate climate,
                           std::int64_t pathType, const std::vector<std::int64_t>& pathSizes);

// Whether some cell of the path lies at most one cell away in both x and y.
bool stayClose(const std::vector<path::Point>& path, std::int64_t x, std::int64_t y);

// The smaller of the two exits' sizes.
std::int64_t getImportance(const exitNode& a, const exitNode& b);

}  // namespace trelo::structure::level
