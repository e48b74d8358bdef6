#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/room.h"
#include "trelo/tile/tile.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {
namespace {

// Whether the cell lies on an exit or on the ring of cells around one.
bool nearExit(const std::vector<Rect>& exits, const Point& p) {
  return std::any_of(exits.begin(), exits.end(), [&](const Rect& e) {
    return e.Min.X - 1 <= p.X && p.X <= e.Max.X + 1 && e.Min.Y - 1 <= p.Y && p.Y <= e.Max.Y + 1;
  });
}

bool floorAt(const tileSet& grid, std::int64_t x, std::int64_t y) {
  const auto& ground = grid[0];
  if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= ground.size()) return false;
  const auto& column = ground[static_cast<std::size_t>(x)];
  return static_cast<std::size_t>(y) < column.size() &&
         tile::IsFloorID(column[static_cast<std::size_t>(y)]);
}

bool touchesFloor(const tileSet& grid, std::int64_t x, std::int64_t y) {
  return floorAt(grid, x - 1, y) || floorAt(grid, x + 1, y) || floorAt(grid, x, y - 1) ||
         floorAt(grid, x, y + 1);
}

// A door on every cell of r leads somewhere: every cell is orthogonally next
// to the floor or to another cell of r, and some cell is next to the floor.
// A lone outline cell at a corner of the floor touches it only diagonally.
bool opensOntoFloor(const tileSet& grid, const Rect& r) {
  bool any = false;
  for (std::int64_t x = r.Min.X; x <= r.Max.X; ++x) {
    for (std::int64_t y = r.Min.Y; y <= r.Max.Y; ++y) {
      const bool floor = touchesFloor(grid, x, y);
      const bool joined = (x > r.Min.X || x < r.Max.X || y > r.Min.Y || y < r.Max.Y);
      if (!floor && !joined) return false;
      any = any || floor;
    }
  }
  return any;
}

Rect spanOf(const Point& a, const Point& b) {
  return Rect{{std::min(a.X, b.X), std::min(a.Y, b.Y)}, {std::max(a.X, b.X), std::max(a.Y, b.Y)}};
}

}  // namespace

vorn::Result<Rect> Room::GetEmergencyExit(std::int64_t exitSize, const CellTaken& taken) {
  const vorn::Error failure("Could not find space for an emergency exit");
  const auto count = static_cast<std::int64_t>(Outline.size());
  if (count == 0 || exitSize < 1) return std::unexpected(failure);
  const std::int64_t start = Below(count);
  std::vector<vorn::alg::intgeom::Point> chain;
  for (std::int64_t i = 0; i < count; ++i) {
    const vorn::alg::intgeom::Point cur = Outline[static_cast<std::size_t>((start + i) % count)];
    if (nearExit(Exit, cur) || (taken && taken(cur.X, cur.Y))) {
      chain.clear();
    } else if (!chain.empty() && cur.X != chain.front().X && cur.Y != chain.front().Y) {
      // A turn of the outline: this cell and the one after it are passed.
      chain.clear();
      ++i;
    } else {
      chain.push_back(cur);
    }
    if (static_cast<std::int64_t>(chain.size()) == exitSize) {
      const Rect found = spanOf(chain.front(), chain.back());
      if (opensOntoFloor(Tiles, found)) {
        vorn::dlog::Error("Exit: ", found.Min.X, found.Min.Y, found.Max.X, found.Max.Y);
        Exit.push_back(found);
        addExits({found});
        return found;
      }
      // The run's first cell would leave the door facing a wall; slide on.
      chain.erase(chain.begin());
    }
  }
  return std::unexpected(failure);
}

}  // namespace trelo::structure::room
