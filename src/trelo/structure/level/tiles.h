// The level grid of the game: cells that hold tiles of the tile world, and
// the flag grid that the wall pass and doodad placement read.
#pragma once

#include <vector>

#include "trelo/structure/level/level.h"
#include "trelo/structure/tileids.h"
#include "trelo/tile/tile.h"

namespace trelo::structure::level {

// A cell coordinate as an index into a level's tile columns and rows.
inline std::size_t at(std::int64_t v) {
  return static_cast<std::size_t>(v);
}

using TileLevel = Level<tile::Tile>;

// The wall flags of every cell, [x][y], with the level's dimensions.
using WallGrid = std::vector<std::vector<WallBools>>;

// A grid of integers [x][y]: path weights, corridor numbers.
using IntGrid = std::vector<std::vector<std::int64_t>>;

}  // namespace trelo::structure::level
