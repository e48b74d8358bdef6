/*
 * Builds the ground layer of room grids and picks patrol cells on it. setSomeFloors decides every
 * cell through a rule and leaves the border ring bare. The rectangle helpers lay or clear floor
 * through fillRect, which never touches column or row 0 and stops at the grid's edge. shapeToRoom
 * fills a room from a shape's inside test and takes the shape's outline. The pickers weight empty
 * floor cells in a flat list whose entry for (x, y) is x * h + y, then getWPatrolNodes draws
 * indices from it with level generation's generator and turns each index back into a cell.
 */
#include "trelo/structure/room/floors.h"

#include <fmt/core.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "trelo/structure/generation.h"
#include "vorn/alg/choose.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {

namespace {

std::int64_t width(const tileSet& grid) {
  return static_cast<std::int64_t>(grid[0].size());
}

// H: the length of ground column 0.
std::int64_t height(const tileSet& grid) {
  return grid[0].empty() ? 0 : static_cast<std::int64_t>(grid[0][0].size());
}

// Sets the ground of the rectangle's cells with 0 < i < W and 0 < j < H to v.
void fillRect(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
              std::int64_t v) {
  const std::int64_t gw = width(grid), gh = height(grid);
  // Starting at max(x, 1) and max(y, 1) keeps column and row 0 untouched even for negative x or y.
  // The gw and gh caps clip anything past the grid, and a width or height of 0 or less fills
  // nothing. Example: x = -2 and w = 5 fill columns 1 and 2.
  for (std::int64_t i = std::max<std::int64_t>(x, 1); i < x + w && i < gw; ++i) {
    auto& column = grid[0][idx(i)];
    for (std::int64_t j = std::max<std::int64_t>(y, 1); j < y + h && j < gh; ++j) {
      column[idx(j)] = v;
    }
  }
}

// No bounds check: callers pass only cells inside the grid. A cell counts only when its ground is
// floor and layer 1 holds no tall door.
bool emptyFloor(const tileSet& grid, std::int64_t x, std::int64_t y) {
  return grid[0][idx(x)][idx(y)] == FloorTileID && grid[1][idx(x)][idx(y)] != TallDoorTileID;
}

}  // namespace

tileSet setSomeFloors(std::int64_t w, std::int64_t h, const RemoveFxn& removeFxn) {
  tileSet grid = emptyTiles(w, h);
  for (std::int64_t x = 0; x < w; ++x) {
    auto& column = grid[0][idx(x)];
    for (std::int64_t y = 0; y < h; ++y) {
      const bool border = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      // Evaluated before the ||, so the rule runs for every cell, border included, although a
      // border cell ends bare either way.
      const bool removed = removeFxn(x, y);
      column[idx(y)] = border || removed ? NoTileID : FloorTileID;
    }
  }
  return grid;
}

tileSet setAllFloors(std::int64_t w, std::int64_t h) {
  return setSomeFloors(w, h, [](std::int64_t, std::int64_t) { return false; });
}

tileSet winding(std::int64_t w, std::int64_t h) {
  return setSomeFloors(w, h, [h](std::int64_t x, std::int64_t y) {
    const std::int64_t m = x % 8;
    return ((m == 0 || m == 7) && y >= 3) || ((m == 3 || m == 4) && y < h - 3);
  });
}

tileSet verticalParallel(std::int64_t w, std::int64_t h) {
  return setSomeFloors(w, h, [h](std::int64_t x, std::int64_t y) {
    const std::int64_t m = x % 4;
    return (m == 0 || m == 3) && y >= 3 && y < h - 3;
  });
}

tileSet horizontalParallel(std::int64_t w, std::int64_t h) {
  return setSomeFloors(w, h, [w](std::int64_t x, std::int64_t y) {
    const std::int64_t m = y % 4;
    return (m == 0 || m == 3) && x >= 3 && x < w - 3;
  });
}

tileSet approxCircle(std::int64_t w, std::int64_t h) {
  // For a 16 by 16 grid, q = q1 = 8. The top-left corner loses x + y < 7, the bottom-right loses
  // (16 - x) + (16 - y) < 9, and the other two lose a sum below 8. Cells on column hw or row hh
  // match no branch and keep their floor.
  const std::int64_t hw = w / 2, hh = h / 2, q = (w + h) / 4, q1 = (w + h + 1) / 4;
  return setSomeFloors(w, h, [=](std::int64_t x, std::int64_t y) {
    if (x < hw && y < hh) return x + y < q - 1;
    if (x < hw && y > hh) return x + (h - y) < q1;
    if (x > hw && y < hh) return (w - x) + y < q1;
    if (x > hw && y > hh) return (w - x) + (h - y) < q + 1;
    return false;
  });
}

tileSet setFloorsOutwards(std::int64_t times, std::int64_t w, std::int64_t h) {
  tileSet grid = emptyTiles(w, h);
  // For w = 20 and h = 14 the central rectangle starts at (5, 4) with size 10 by 7, so it covers
  // columns 5 to 14 and rows 4 to 10.
  addFloorRectangle(grid, w / 2 - w / 4, h / 2 - h / 4, w / 2, h / 2);
  for (std::int64_t t = 0; t < times; ++t) {
    std::int64_t sX = 1, sY = 1;
    if (w > 5) {
      vorn::dlog::Info("w/2 ", w / 2);
      // A grid 5 wide or narrower uses sX = 1 and takes no draw, so the number of draws per round
      // depends on the sizes.
      sX = 1 + Below(w / 2 - 2);
    }
    if (h > 5) {
      vorn::dlog::Info(" h/2, ", h / 2);
      sY = 1 + Below(h / 2 - 2);
    }
    const std::int64_t dX = Below(2);
    const std::int64_t dY = Below(2);
    // dX = 0 lays columns sX to w/2 - 1, reaching in to the centre. dX = 1 lays sX columns from
    // w/2 outwards. dY works the same way on rows.
    const std::int64_t x = dX == 0 ? sX : w / 2;
    const std::int64_t sizeX = dX == 0 ? w / 2 - sX : sX;
    const std::int64_t y = dY == 0 ? sY : h / 2;
    const std::int64_t sizeY = dY == 0 ? h / 2 - sY : sY;
    addFloorRectangle(grid, x, y, sizeX, sizeY);
  }
  return grid;
}

tileSet& addFloorRectangle(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t sizeX,
                           std::int64_t sizeY) {
  const std::int64_t w = width(grid), h = height(grid);
  // The clip makes the last floored column w - 3 and the last floored row h - 3. Example: a
  // 10-wide grid with x = 5 and sizeX = 10 gets sizeX = 3. A size of 0 or less lays nothing.
  if (x + sizeX + 2 > w) sizeX = w - x - 2;
  if (y + sizeY + 2 > h) sizeY = h - y - 2;
  fillRect(grid, x, y, sizeX, sizeY, FloorTileID);
  return grid;
}

void removeFloorRectangle(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t w,
                          std::int64_t h) {
  fillRect(grid, x, y, w, h, NoTileID);
}

void removeFloorSquare(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t size) {
  removeFloorRectangle(grid, x, y, size, size);
}

void removeFloorCross(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t size) {
  // Integer third: any size below 3 gives c = 0 and removes nothing. For size 10 the square's last
  // column and row stay, since the pieces end at 3c = 9.
  const std::int64_t c = size / 3;
  removeFloorSquare(grid, x + c, y, c);
  removeFloorSquare(grid, x, y + c, c);
  removeFloorSquare(grid, x + c, y + c, c);
  removeFloorSquare(grid, x + 2 * c, y + c, c);
  removeFloorSquare(grid, x + c, y + 2 * c, c);
}

void removeFloorShaped(tileSet& grid, std::int64_t x, std::int64_t y, std::int64_t size) {
  if (Uniform() < 0.5) {
    removeFloorCross(grid, x, y, size);
  } else {
    removeFloorSquare(grid, x, y, size);
  }
}

Room shapeToRoom(const vorn::shape::Shape& shape, vorn::shape::Sizes sizes) {
  Room r;
  r.PatrolWeight = 1;
  // With no sizes, the room comes back with only its patrol weight set.
  if (sizes.empty()) return r;
  const std::int64_t w = sizes[0] + 2;
  const std::int64_t h = sizes.size() >= 2 ? sizes[1] + 2 : w;
  fmt::print("w, h, of room {} {}\n", w, h);
  r.Tiles = emptyTiles(w, h);
  // Only cells 1 to w - 2 and 1 to h - 2 are tested, so the border ring never gets floor. The
  // shape sees each cell's grid coordinates unshifted.
  for (std::int64_t x = 1; x <= w - 2; ++x) {
    auto& column = r.Tiles[0][idx(x)];
    for (std::int64_t y = 1; y <= h - 2; ++y) {
      if (shape.In(x, y, sizes)) column[idx(y)] = FloorTileID;
    }
  }
  // The floor ends at the sizes' last cell (x = w - 3), so the ring around
  // it is the outline of the shape at one cell more: its last column and row
  // are the room's right and bottom walls, not the empty cells beyond them.
  if (auto outline = shape.Outline({w - 1, h - 1})) r.Outline = std::move(*outline);
  return r;
}

Room shapeToRoom(const vorn::shape::Shape& shape, std::initializer_list<std::int64_t> sizes) {
  return shapeToRoom(shape, vorn::shape::Sizes(sizes.begin(), sizes.size()));
}

FloorWeights getEmptyFloor(const tileSet& grid) {
  const std::int64_t w = width(grid), h = height(grid);
  // One weight per grid cell, at entry x * h + y. In a 5 by 5 grid, cell (2, 2) is entry 12.
  FloorWeights out{std::vector<double>(idx(w * h), 0), 0};
  for (std::int64_t x = 0; x < w; ++x) {
    for (std::int64_t y = 0; y < h; ++y) {
      if (!emptyFloor(grid, x, y)) continue;
      out.weights[idx(x * h + y)] += 1;
      ++out.count;
    }
  }
  return out;
}

FloorWeights getEmptyFloorInterior(const tileSet& grid) {
  const std::int64_t w = width(grid), h = height(grid);
  FloorWeights out{std::vector<double>(idx(w * h), 0), 0};
  // Staying on 1 to w - 2 and 1 to h - 2 keeps all four neighbour reads inside the grid, which
  // emptyFloor does not check.
  for (std::int64_t x = 1; x <= w - 2; ++x) {
    for (std::int64_t y = 1; y <= h - 2; ++y) {
      if (!emptyFloor(grid, x, y) || !emptyFloor(grid, x - 1, y) || !emptyFloor(grid, x + 1, y) ||
          !emptyFloor(grid, x, y - 1) || !emptyFloor(grid, x, y + 1)) {
        continue;
      }
      out.weights[idx(x * h + y)] += 1;
      ++out.count;
    }
  }
  return out;
}

std::vector<Point> getWPatrolNodes(const tileSet& grid, double patrolPercent,
                                   const std::vector<double>& weights, std::int64_t total) {
  // n is rounded up: 21 weighted cells at 0.05 give ceil(1.05) = 2 draws. total is the caller's
  // count and is not recounted from weights.
  const auto n = static_cast<std::int64_t>(std::ceil(patrolPercent * static_cast<double>(total)));
  const std::int64_t h = height(grid);
  std::vector<Point> out;
  // Returning before ChooseX means no generator draw is taken when nothing is asked for.
  if (n <= 0 || h <= 0) return out;
  for (const std::int64_t k : vorn::alg::ChooseX(weights, n, Generator())) {
    // ChooseX gives -1 only when no weight is above 0: no cell to take.
    if (k >= 0) out.push_back({k / h, k % h});
  }
  return out;
}

std::vector<Point> getPatrolNodes(const tileSet& grid, double patrolPercent) {
  const FloorWeights f = getEmptyFloor(grid);
  return getWPatrolNodes(grid, patrolPercent, f.weights, f.count);
}

std::vector<Point> getPatrolNotWall(const tileSet& grid, double patrolPercent) {
  const FloorWeights f = getEmptyFloorInterior(grid);
  return getWPatrolNodes(grid, patrolPercent, f.weights, f.count);
}

}  // namespace trelo::structure::room
