// Values that every part of level generation, the characters and the level
// scenes share: the tile size, the order of a cell's eight neighbours and the
// player's start position.
//
// Level positions count tiles; a pixel position is the tile position times
// the tile size, so a cell's top-left corner lies at (16x, 16y).
#pragma once

#include <array>
#include <cstdint>

#include "trelo/tile/tile.h"

namespace trelo::structure {

using tile::TileHeight;
using tile::TileHeightf64;
using tile::TileWidth;
using tile::TileWidthf64;

// The eight neighbours of a cell in row order, y growing downwards: neighbour
// k is (XYMods[2k], XYMods[2k + 1]). Opposite neighbours are k and 7 - k.
//
//   0 1 2
//   3 . 4
//   5 6 7
inline constexpr std::array<std::int64_t, 16> XYMods = {-1, -1, 0,  -1, 1, -1, -1, 0,
                                                        1,  0,  -1, 1,  0, 1,  1,  1};

// The player's start in pixels. Level generation writes them; the game-level
// scene reads them on the same task right after generation returns.
inline double PlayerStartX = 0;
inline double PlayerStartY = 0;

}  // namespace trelo::structure
