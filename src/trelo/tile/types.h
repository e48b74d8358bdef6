// Tile prototypes: the ids that need a tile of a special kind when level
// generation stamps them into a level, and the path weight each adds.
//
//   if (auto it = tile::TileTypes.find(id); it != tile::TileTypes.end()) {
//     cell = it->second.T->Copy();           // never the prototype itself
//     weights[x][y] += it->second.Weight;
//   }
//
// The table exists from program start and never changes; its prototypes
// never get a renderable or a space, so every copy starts empty.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "trelo/tile/tile.h"

namespace trelo::tile {

// A prototype tile and its path weight.
struct Type {
  std::shared_ptr<const Tile> T;
  std::int64_t Weight = 0;
};

// Void 1 (Basic, 100000), the doors 2, 3, 4 (DoorTile, 5), water 13 (10),
// oil 14 (50), trelo 15 (100), fire 16 (100) and the rotator 56 (0).
extern const std::map<ID, Type> TileTypes;

}  // namespace trelo::tile
