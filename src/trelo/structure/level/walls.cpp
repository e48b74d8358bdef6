#include "trelo/structure/level/walls.h"

#include <algorithm>
#include <cstddef>

#include "trelo/class/labels.h"
#include "trelo/structure/structure.h"
#include "trelo/tile/kinds.h"
#include "vorn/collision/tree.h"

namespace trelo::structure::level {
namespace {

enum corner : unsigned char { noCorner, plain, dX, dY, dXY };

struct piece {
  tile::ID ground = tile::NoTileID;  // none: the cell stays empty
  tile::ID top = tile::NoTileID;     // none: no wall top
  corner c = noCorner;
};

// Where content lies, seen from the wall cell: flag k of the cell is set
// when the ground one step back along neighbour k holds a picture.
struct around {
  bool below, above, right, left, lowerRight, lowerLeft, upperRight, upperLeft;
};

around read(const WallBools& f) {
  return {f[1], f[6], f[3], f[4], f[0], f[2], f[5], f[7]};
}

// Only diagonal content, indexed by lower right, lower left, upper right and
// upper left as the bits 8, 4, 2, 1.
constexpr piece diagonalPieces[16] = {
    {},           {46, 0, plain}, {47, 0, plain},  {32, 33, dX}, {39, 37, plain}, {32, 33, dY},
    {48, 0},      {48, 0},        {40, 38, plain}, {32, 33},     {32, 33, dY},    {32, 33},
    {32, 33, dX}, {32, 33},       {32, 33, dY},    {32, 33},
};

piece decide(const around& a) {
  const int sides = (a.below ? 8 : 0) | (a.above ? 4 : 0) | (a.right ? 2 : 0) | (a.left ? 1 : 0);
  switch (sides) {
    case 0b1000:
      return {32, 33, (a.upperRight || a.upperLeft) ? dX : noCorner};
    case 0b1001:
      return {32, 35, plain};
    case 0b1010:
      return {32, 34, plain};
    case 0b1011:
      return {32, 33, dX};
    case 0b1100:
      return {32, 33, noCorner};
    case 0b1101:
    case 0b1110:
      return {32, 33, dY};
    case 0b1111:
      return {32, 33, dXY};
    case 0b0100:
      if (a.lowerLeft) return {48, 45, dX};
      if (a.lowerRight) return {49, 45, dX};
      return {42, 0, noCorner};
    case 0b0101:
      return {43, 0, plain};
    case 0b0110:
      return {44, 0, plain};
    case 0b0111:
      return {45, 0, dX};
    case 0b0001:
      if (a.upperRight) return {48, 0, dY};
      if (a.lowerRight) return {41, 0, dY};
      return {39, 0, noCorner};
    case 0b0010:
      if (a.upperLeft) return {49, 0, dY};
      if (a.lowerLeft) return {41, 0, dY};
      return {40, 0, noCorner};
    case 0b0011:
      return {41, 0, noCorner};
    default:
      break;
  }
  const int diagonal = (a.lowerRight ? 8 : 0) | (a.lowerLeft ? 4 : 0) | (a.upperRight ? 2 : 0) |
                       (a.upperLeft ? 1 : 0);
  return diagonalPieces[diagonal];
}

bool grateAt(const TileLevel& lv, std::int64_t x, std::int64_t y) {
  return lv.InBounds(x, y) && tile::Id(lv[GroundLayer][at(x)][at(y)]) == tile::GrateTileID;
}

// A wall rectangle in cells.
struct run {
  std::int64_t x, y, w, h;
};

// Collects runs between consecutive corners along one axis: along rows when
// byRow, else along columns.
void collectRuns(std::vector<CornerPoint>& corners, bool byRow, std::vector<run>& out) {
  std::size_t i = 0;
  while (i + 1 < corners.size()) {
    const CornerPoint& p = corners[i];
    CornerPoint& q = corners[i + 1];
    const bool pDouble = byRow ? p.doubleX : p.doubleY;
    const bool sameLine = byRow ? q.Y == p.Y : q.X == p.X;
    if (pDouble) {
      out.push_back({p.X, p.Y, 1, 1});
      i += 1;
    } else if (sameLine) {
      const std::int64_t len = byRow ? q.X - p.X + 1 : q.Y - p.Y + 1;
      out.push_back({p.X, p.Y, byRow ? len : 1, byRow ? 1 : len});
      bool& qDouble = byRow ? q.doubleX : q.doubleY;
      if (qDouble) {
        qDouble = false;
        i += 1;
      } else {
        i += 2;
      }
    } else {
      i += 1;
    }
  }
}

bool wallPieceID(tile::ID id) {
  return (id >= tile::WallPieceTileIDs && id <= tile::LastWallPieceTileID) ||
         (id >= tile::CrawlWallPieceTileIDs && id <= tile::LastCrawlWallPieceTileID);
}

// Wall pieces of the ground and which of them a filed run covers.
class wallCover {
 public:
  explicit wallCover(const TileLevel& lv) : ground_(lv[GroundLayer]) {
    covered_.resize(ground_.size());
    for (std::size_t x = 0; x < ground_.size(); ++x) covered_[x].assign(ground_[x].size(), false);
  }

  bool wall(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && at(x) < ground_.size() && at(y) < ground_[at(x)].size() &&
           wallPieceID(tile::Id(ground_[at(x)][at(y)]));
  }

  // Whether every cell of r holds a wall piece.
  bool onWalls(const run& r) const {
    for (std::int64_t x = r.x; x < r.x + r.w; ++x) {
      for (std::int64_t y = r.y; y < r.y + r.h; ++y) {
        if (!wall(x, y)) return false;
      }
    }
    return true;
  }

  void cover(const run& r) {
    for (std::int64_t x = r.x; x < r.x + r.w; ++x) {
      for (std::int64_t y = r.y; y < r.y + r.h; ++y) covered_[at(x)][at(y)] = true;
    }
  }

  // The runs for the wall pieces that no run covers yet, column by column:
  // the longer of the cell's whole row and column of wall pieces (the row
  // on a tie).
  std::vector<run> rest() {
    std::vector<run> out;
    for (std::size_t x = 0; x < ground_.size(); ++x) {
      for (std::size_t y = 0; y < ground_[x].size(); ++y) {
        const auto xi = static_cast<std::int64_t>(x);
        const auto yi = static_cast<std::int64_t>(y);
        if (covered_[x][y] || !wall(xi, yi)) continue;
        std::int64_t left = xi, right = xi, top = yi, bottom = yi;
        while (wall(left - 1, yi)) --left;
        while (wall(right + 1, yi)) ++right;
        while (wall(xi, top - 1)) --top;
        while (wall(xi, bottom + 1)) ++bottom;
        const run r = right - left >= bottom - top ? run{left, yi, right - left + 1, 1}
                                                   : run{xi, top, 1, bottom - top + 1};
        cover(r);
        out.push_back(r);
      }
    }
    return out;
  }

 private:
  const std::vector<std::vector<tile::TilePtr>>& ground_;
  std::vector<std::vector<bool>> covered_;
};

vorn::collision::SpacePtr spaceOf(const run& r) {
  const auto w = static_cast<double>(TileWidth);
  const auto h = static_cast<double>(TileHeight);
  return NewDebugSpace(w * static_cast<double>(r.x), h * static_cast<double>(r.y),
                       w * static_cast<double>(r.w), h * static_cast<double>(r.h));
}

}  // namespace

vorn::collision::SpacePtr NewDebugSpace(double x, double y, double w, double h) {
  return vorn::collision::NewLabeledSpace(x, y, w, h, class_::WallLabel);
}

std::vector<CornerPoint> AssignWalls(TileLevel& lv, Climate climate, const WallGrid& walls) {
  auto& ground = lv[GroundLayer];
  std::vector<CornerPoint> corners;
  for (std::size_t x = 0; x < ground.size(); ++x) {
    for (std::size_t y = 0; y < ground[x].size(); ++y) {
      // The flags first: most cells have none, and the picture test takes a
      // lock.
      const piece p = decide(read(walls[x][y]));
      if (p.c == noCorner || !tile::IsNil(ground[x][y])) continue;
      corners.push_back({static_cast<std::int64_t>(x), static_cast<std::int64_t>(y),
                         p.c == dX || p.c == dXY, p.c == dY || p.c == dXY});
    }
  }

  const auto lastColumn = static_cast<std::int64_t>(ground.size()) - 1;
  for (std::size_t x = 0; x < ground.size(); ++x) {
    const auto lastRow = static_cast<std::int64_t>(ground[x].size()) - 1;
    for (std::size_t y = 0; y < ground[x].size(); ++y) {
      tile::TilePtr& cell = ground[x][y];
      const auto xi = static_cast<std::int64_t>(x);
      const auto yi = static_cast<std::int64_t>(y);
      const WallBools& flags = walls[x][y];
      const bool anyFlag = std::find(flags.begin(), flags.end(), true) != flags.end();
      const bool aboveGrate = yi != lastRow && grateAt(lv, xi, yi + 1);
      // A cell without flags gets nothing unless it stands above a grate.
      if ((!anyFlag && !aboveGrate) || !tile::IsNil(cell)) continue;
      const around a = read(flags);
      if (aboveGrate) {
        const tile::ID crawl = a.left ? (a.right ? 54 : 52) : (a.right ? 53 : 51);
        if (cell == nullptr) cell = tile::NewBasic();
        cell->AssignRenderable(climate, crawl);
        continue;
      }
      const piece p = decide(a);
      if (p.ground == tile::NoTileID) continue;
      if (cell == nullptr) cell = tile::NewBasic();
      cell->AssignRenderable(climate, p.ground);
      if (p.top == tile::NoTileID || yi == 0) continue;
      if (p.top == 38 && p.ground == 40 && xi != lastColumn && yi != lastRow &&
          grateAt(lv, xi + 1, yi + 1)) {
        continue;
      }
      if (p.top == 37 && p.ground == 39 && xi > 0 && yi != lastRow && grateAt(lv, xi - 1, yi + 1)) {
        continue;
      }
      auto top = tile::NewBasic();
      top->AssignRenderable(climate, p.top);
      lv[WallTopLayer][x][y - 1] = std::move(top);
    }
  }
  return corners;
}

std::vector<vorn::collision::SpacePtr> AddWallCollision(std::vector<CornerPoint>& corners,
                                                        const TileLevel& lv) {
  const auto byX = [](const CornerPoint& a, const CornerPoint& b) { return a.X < b.X; };
  const auto byY = [](const CornerPoint& a, const CornerPoint& b) { return a.Y < b.Y; };
  std::stable_sort(corners.begin(), corners.end(), byX);
  std::stable_sort(corners.begin(), corners.end(), byY);
  std::vector<run> runs;
  collectRuns(corners, true, runs);
  std::stable_sort(corners.begin(), corners.end(), byX);
  collectRuns(corners, false, runs);

  // Consecutive corners need not end the same wall: a corner that no run
  // needs (beside a grate, where two walls meet) pairs the rest of its line
  // one off, and the run then crosses open ground while the next wall gets
  // none. Only runs that lie on wall pieces are filed; the pieces they miss
  // get runs of their own.
  wallCover cover(lv);
  std::vector<vorn::collision::SpacePtr> spaces;
  for (const run& r : runs) {
    if (!cover.onWalls(r)) continue;
    cover.cover(r);
    spaces.push_back(spaceOf(r));
  }
  for (const run& r : cover.rest()) spaces.push_back(spaceOf(r));
  if (!spaces.empty()) vorn::collision::DefTree()->Add(std::span(spaces.data(), spaces.size()));
  return spaces;
}

}  // namespace trelo::structure::level
