/*
 * Edits room grids in place: it places doors on exit cells, clears the outer wall ring, lays sink
 * strips, pads the grid and searches for candidate exits along the edge of a room's floor. The
 * candidate search has two steps. A scan records, for each row or column, the cell just before the
 * first counting floor cell and the cell just past the last one. exitParse then cuts those
 * boundary lists into runs of equal entries of the wanted length. setDoor, addExits and
 * surroundWithWalls all place doors through doorRule, so the same cell and exit list give the same
 * door; candidate lists are logged at info level and addExits prints each cell to stdout.
 */
#include "trelo/structure/room/room.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <string>

#include "trelo/structure/generation.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {

namespace {

using Column = std::vector<std::int64_t>;

std::int64_t columns(const tileSet& grid, std::size_t layer) {
  return static_cast<std::int64_t>(grid[layer].size());
}

// True only when the cell exists in both the ground and the object layer, so doorRule and
// setToSink can write either layer without going out of range; negative coordinates fail before
// any index is taken.
bool inGrid(const tileSet& grid, std::int64_t x, std::int64_t y) {
  return x >= 0 && x < columns(grid, 0) && x < columns(grid, 1) && y >= 0 &&
         y < static_cast<std::int64_t>(grid[0][idx(x)].size()) &&
         y < static_cast<std::int64_t>(grid[1][idx(x)].size());
}

// The door rule for exit cell (x, y), judged against exits.
void doorRule(tileSet& grid, const std::vector<Rect>& exits, std::int64_t x, std::int64_t y) {
  if (!inGrid(grid, x, y)) return;
  std::int64_t door = TallDoorTileID;
  // An exit cell directly above or below makes this cell part of a run down a column, so it gets a
  // side door instead of a tall one.
  if (isExit(exits, x, y + 1) || isExit(exits, x, y - 1)) {
    // The hand is chosen against half the column count, rounded down: with 9 columns that is 4, so
    // x 5 and up get a right door and x 0 to 4 a left one.
    door = x > columns(grid, 1) / 2 ? RightDoorTileID : LeftDoorTileID;
  }
  grid[1][idx(x)][idx(y)] = door;
  // Ground is forced to floor so the door stands on walkable ground even where the wall ring or a
  // cut had cleared it.
  grid[0][idx(x)][idx(y)] = FloorTileID;
}

// A cell that the exit scans count: floor without a tall door on it.
bool scanCounts(const tileSet& grid, std::size_t x, std::size_t y) {
  return grid[0][x][y] == FloorTileID && grid[1][x][y] != TallDoorTileID;
}

std::string rectsText(const std::vector<Rect>& rects) {
  std::string out = "[";
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const Rect& r = rects[i];
    if (i > 0) out += ' ';
    // Each rectangle reads {{minX minY} {maxX maxY}}; the doubled braces in the format string are
    // fmt escapes.
    out += fmt::format("{{{{{} {}}} {{{} {}}}}}", r.Min.X, r.Min.Y, r.Max.X, r.Max.Y);
  }
  return out + "]";
}

Rect runRect(std::int64_t at, std::int64_t from, std::int64_t to, bool vertical) {
  // A vertical run stays in column at and spans rows from..to; a horizontal run stays in row at
  // and spans those columns.
  if (vertical) return {{at, from}, {at, to}};
  return {{from, at}, {to, at}};
}

// Whether entries from..to of list all equal v.
bool runEquals(const std::vector<std::int64_t>& list, std::int64_t from, std::int64_t to,
               std::int64_t v) {
  // Both ends are included; callers keep from..to within the list.
  for (std::int64_t k = from; k <= to; ++k) {
    if (list[idx(k)] != v) return false;
  }
  return true;
}

}  // namespace

void Room::setDoor(std::int64_t x, std::int64_t y) {
  doorRule(Tiles, Exit, x, y);
}

Room& Room::addExits(const std::vector<Rect>& exits) {
  for (const Rect& r : exits) {
    for (std::int64_t x = r.Min.X; x <= r.Max.X; ++x) {
      for (std::int64_t y = r.Min.Y; y <= r.Max.Y; ++y) {
        fmt::print("x, y {} {}\n", x, y);
        // Each cell is judged against Exit, not against the argument, so a neighbour that is only
        // in exits does not turn a tall door into a side door.
        setDoor(x, y);
      }
    }
  }
  return *this;
}

void Room::setToSink(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  // Half open: w by h cells starting at (x, y); cells outside the grid are skipped, and a zero or
  // negative w or h sets nothing.
  for (std::int64_t i = x; i < x + w; ++i) {
    for (std::int64_t j = y; j < y + h; ++j) {
      if (inGrid(Tiles, i, j)) Tiles[0][idx(i)][idx(j)] = SinkTileID;
    }
  }
}

tileSet emptyTiles(std::int64_t w, std::int64_t h) {
  // Negative sizes clamp to zero, giving empty columns or no columns instead of converting a
  // negative count to a huge size.
  const Column column(idx(std::max<std::int64_t>(h, 0)), 0);
  tileSet grid;
  for (auto& layer : grid) layer.assign(idx(std::max<std::int64_t>(w, 0)), column);
  return grid;
}

bool isExit(const std::vector<Rect>& exits, std::int64_t x, std::int64_t y) {
  return std::any_of(exits.begin(), exits.end(), [&](const Rect& r) {
    return r.Min.X <= x && x <= r.Max.X && r.Min.Y <= y && y <= r.Max.Y;
  });
}

void surroundWithWalls(tileSet& grid, const std::vector<Rect>& exits) {
  // Width and each column's height come from the object layer, and the ring is the outermost cells
  // of that shape; only the ground of ring cells changes, and objects already there stay.
  const std::int64_t w = columns(grid, 1);
  for (std::int64_t x = 0; x < w; ++x) {
    const auto h = static_cast<std::int64_t>(grid[1][idx(x)].size());
    for (std::int64_t y = 0; y < h; ++y) {
      // Exit cells take precedence over the ring: they get a door and floor even on the border,
      // and an exit cell inside the room is opened too.
      if (isExit(exits, x, y)) {
        doorRule(grid, exits, x, y);
      } else if ((x == 0 || y == 0 || x == w - 1 || y == h - 1) && inGrid(grid, x, y)) {
        grid[0][idx(x)][idx(y)] = NoTileID;
      }
    }
  }
}

std::vector<Rect> getPossibleVerticalExits(const tileSet& grid, std::int64_t size) {
  const std::int64_t w = columns(grid, 0);
  // Column 1 supplies the row count, so a grid of fewer than two columns would be indexed past its
  // end.
  if (w < 2) return {};
  const auto h = static_cast<std::int64_t>(grid[0][1].size());
  std::vector<std::int64_t> firstArr(idx(h), -1), lastArr(idx(h), -1);
  // Scanning from column 1 keeps x - 1 at 0 or more, so a stored boundary is never negative and -1
  // means a row with no counting cell.
  for (std::int64_t x = 1; x < w; ++x) {
    for (std::int64_t y = 0; y < h; ++y) {
      if (!scanCounts(grid, idx(x), idx(y))) continue;
      // Example: a 6-wide row that counts x 1 to 4 stores 0 as its near boundary and 5 as its far
      // one, which equals w - 1 only when the floor reaches column w - 2.
      if (firstArr[idx(y)] == -1) firstArr[idx(y)] = x - 1;
      lastArr[idx(y)] = x + 1;
    }
  }
  return exitParse(firstArr, lastArr, w, h, size, 1);
}

std::vector<Rect> getPossibleHorizontalExits(const tileSet& grid, std::int64_t size) {
  const std::int64_t w = columns(grid, 0);
  if (w < 2) return {};
  const auto h = static_cast<std::int64_t>(grid[0][1].size());
  std::vector<std::int64_t> firstArr(idx(w), -1), lastArr(idx(w), -1);
  for (std::int64_t x = 1; x < w; ++x) {
    for (std::int64_t y = 0; y < h; ++y) {
      if (!scanCounts(grid, idx(x), idx(y))) continue;
      // Per column: the row above its first counting cell and the row below its last.
      if (firstArr[idx(x)] == -1) firstArr[idx(x)] = y - 1;
      lastArr[idx(x)] = y + 1;
    }
  }
  return exitParse(firstArr, lastArr, w, h, size, 0);
}

std::vector<Rect> exitParse(std::vector<std::int64_t>& firstArr, std::vector<std::int64_t>& lastArr,
                            std::int64_t w, std::int64_t h, std::int64_t size,
                            std::int64_t vertical) {
  const bool vert = vertical == 1;
  // The lists are as long as the grid's rows or columns; never read past
  // either of them.
  const std::int64_t n = std::min({vert ? h : w, static_cast<std::int64_t>(firstArr.size()),
                                   static_cast<std::int64_t>(lastArr.size())});
  std::vector<Rect> out;
  auto& f = firstArr;
  auto& l = lastArr;
  // The loop starts at the first index that can end a run of size cells; a size below 1 yields
  // nothing.
  for (std::int64_t i = size - 1; size >= 1 && i < n; ++i) {
    const std::int64_t from = i - size + 1;
    const std::int64_t fi = f[idx(i)];
    // A near run ending at i is taken when all of its size entries equal fi, fi is not negative,
    // the entry after it is unset or at least fi, and the entry just before the run is unset or at
    // least fi; the before-run test is skipped while i is at most size.
    if ((i + 1 >= n || f[idx(i + 1)] >= fi || f[idx(i + 1)] == -1) &&
        (i <= size || f[idx(i - size)] >= fi || f[idx(i - size)] == -1) &&
        runEquals(f, from, i, fi) && fi >= 0) {
      // Marking the entry after the run as well as its last entry breaks any run through them;
      // through the before-run test, the next run must then start at least three entries past the
      // run's end (rows 1-2 are followed by rows 5-6 at the earliest).
      if (i + 2 < n && f[idx(i + 1)] == fi) f[idx(i + 1)] = -2;
      out.push_back(runRect(fi, from, i, vert));
      f[idx(i)] = -2;
    }
    const std::int64_t li = l[idx(i)];
    // Far runs need the entry after to be at most li, a test skipped in the last two indices, and
    // the entry before the run to be at least li, with no allowance for -1, so a run right after
    // an empty row or column is refused.
    if ((i + 2 >= n || l[idx(i + 1)] <= li) && (i <= size || l[idx(i - size)] >= li) &&
        runEquals(l, from, i, li) && li >= 0) {
      if (i + 1 < n && l[idx(i + 1)] == li) l[idx(i + 1)] = -2;
      out.push_back(runRect(li, from, i, vert));
      l[idx(i)] = -2;
    }
  }
  vorn::dlog::Info(rectsText(out));
  return out;
}

std::vector<Rect> shuffleExits(std::vector<Rect>& exits, std::int64_t eNumber) {
  // The count is clamped to 0..size, so a negative or too-large eNumber returns none or all of the
  // exits.
  const auto n = static_cast<std::size_t>(
      std::clamp<std::int64_t>(eNumber, 0, static_cast<std::int64_t>(exits.size())));
  // The shuffle runs even when nothing is kept, so the generator's later draws do not depend on
  // eNumber.
  vorn::alg::intgeom::ShuffleRects(exits, Generator());
  return {exits.begin(), exits.begin() + static_cast<std::ptrdiff_t>(n)};
}

tileSet& addBoundaryWeights(tileSet& grid, std::int64_t dir, std::int64_t length) {
  const std::size_t len = idx(std::max<std::int64_t>(length, 0));
  for (std::size_t layer = 0; layer < grid.size(); ++layer) {
    // Ground padding is void; every other layer gets the empty tile id.
    const std::int64_t fill = layer == 0 ? VoidTileID : NoTileID;
    auto& cols = grid[layer];
    switch (dir) {
      case 1:
        // Rows are the inner index, so padding above or below inserts into every column, while
        // padding left or right inserts whole columns as tall as column 0.
        for (auto& c : cols) c.insert(c.begin(), len, fill);
        break;
      case 6:
        for (auto& c : cols) c.insert(c.end(), len, fill);
        break;
      case 3:
      case 4: {
        // A layer with no columns gets zero-height padding columns.
        const Column column(cols.empty() ? 0 : cols[0].size(), fill);
        cols.insert(dir == 3 ? cols.begin() : cols.end(), len, column);
        break;
      }
      default:
        break;
    }
  }
  return grid;
}

}  // namespace trelo::structure::room
