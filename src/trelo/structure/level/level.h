// The level grid: four layers of tiles over one width and height, in tiles.
//
//   auto lv = level::NewLevel<Tile>(w, h, [] { return std::make_shared<Tile>(); });
//   lv[level::GroundLayer][x][y]->...;   // every ground cell holds a tile
//   if (lv.InBounds(x + dx, y + dy)) ...
//
// A layer is a list of columns (x), a column a list of cells (y, growing
// downwards); a cell holds a tile or none (a null pointer). A Level value is
// a handle: copies share the same layers and cells, so a change made through
// one copy is seen through every other. Pass it by reference all the same.
//
// The cell type is a parameter so that the grid does not depend on the tile
// kinds; the game's levels hold tiles of the tile world.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace trelo::structure::level {

inline constexpr std::size_t GroundLayer = 0;    // floors, grates, sinks, walls
inline constexpr std::size_t ObjectLayer = 1;    // doors, doodads, spouts, rotators
inline constexpr std::size_t WallTopLayer = 2;   // wall tops
inline constexpr std::size_t WallHungLayer = 3;  // doodads hung on a wall
inline constexpr std::size_t LayerCount = 4;

// Eight flags per ground cell, slot k for neighbour k of XYMods: flag k says
// that the cell's neighbour 7 - k holds a drawn ground tile.
using WallBools = std::array<bool, 8>;

template <class T>
class Level {
 public:
  using Cell = std::shared_ptr<T>;
  using Column = std::vector<Cell>;
  using Layer = std::vector<Column>;

  Level() : layers_(std::make_shared<std::array<Layer, LayerCount>>()) {}

  // Layer l; the layers are shared with every copy, so a const Level still
  // reaches its cells.
  Layer& operator[](std::size_t l) const { return (*layers_)[l]; }

  // 0 <= x < the ground layer's columns and 0 <= y < the cells of column x.
  bool InBounds(std::int64_t x, std::int64_t y) const {
    const Layer& ground = (*layers_)[GroundLayer];
    if (x < 0 || static_cast<std::uint64_t>(x) >= ground.size()) return false;
    return y >= 0 && static_cast<std::uint64_t>(y) < ground[static_cast<std::size_t>(x)].size();
  }

 private:
  std::shared_ptr<std::array<Layer, LayerCount>> layers_;
};

// A level of w columns of h cells in every layer (none for w or h of 0 or
// below). Every ground cell gets a tile of its own from emptyTile() (the
// empty basic tile); the other layers hold no tile.
template <class T, class F>
Level<T> NewLevel(std::int64_t w, std::int64_t h, F emptyTile) {
  Level<T> lv;
  const std::size_t cols = w > 0 ? static_cast<std::size_t>(w) : 0;
  const std::size_t rows = h > 0 ? static_cast<std::size_t>(h) : 0;
  for (std::size_t l = 0; l < LayerCount; ++l) {
    lv[l].assign(cols, typename Level<T>::Column(rows));
  }
  for (auto& column : lv[GroundLayer]) {
    for (auto& cell : column) cell = emptyTile();
  }
  return lv;
}

}  // namespace trelo::structure::level
