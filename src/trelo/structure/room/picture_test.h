// Pictures of room grids for tests: one string per row, top row first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "trelo/structure/room/room.h"

namespace trelo::structure::room {

// A room's size in cells, and the ground tile at a cell.
inline std::int64_t width(const Room& r) {
  return static_cast<std::int64_t>(r.Tiles[0].size());
}
inline std::int64_t height(const Room& r) {
  return r.Tiles[0].empty() ? 0 : static_cast<std::int64_t>(r.Tiles[0][0].size());
}
inline std::int64_t ground(const Room& r, std::int64_t x, std::int64_t y) {
  return r.Tiles[0][idx(x)][idx(y)];
}

// Ground layer: '.' floor, '#' nothing, 's' sink, 'v' void, '?' anything else.
inline std::vector<std::string> Ground(const tileSet& grid) {
  std::vector<std::string> rows;
  if (grid[0].empty()) return rows;
  rows.assign(grid[0][0].size(), std::string(grid[0].size(), '?'));
  for (std::size_t x = 0; x < grid[0].size(); ++x) {
    for (std::size_t y = 0; y < grid[0][x].size(); ++y) {
      const auto id = grid[0][x][y];
      rows[y][x] = id == FloorTileID  ? '.'
                   : id == NoTileID   ? '#'
                   : id == SinkTileID ? 's'
                   : id == VoidTileID ? 'v'
                                      : '?';
    }
  }
  return rows;
}

// Object layer: '-' nothing, 'T' tall door, 'R' right door, 'L' left door.
inline std::vector<std::string> Objects(const tileSet& grid) {
  std::vector<std::string> rows;
  if (grid[1].empty()) return rows;
  rows.assign(grid[1][0].size(), std::string(grid[1].size(), '?'));
  for (std::size_t x = 0; x < grid[1].size(); ++x) {
    for (std::size_t y = 0; y < grid[1][x].size(); ++y) {
      const auto id = grid[1][x][y];
      rows[y][x] = id == NoTileID          ? '-'
                   : id == TallDoorTileID  ? 'T'
                   : id == RightDoorTileID ? 'R'
                   : id == LeftDoorTileID  ? 'L'
                                           : '?';
    }
  }
  return rows;
}

}  // namespace trelo::structure::room
