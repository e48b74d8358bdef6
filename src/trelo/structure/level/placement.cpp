#include "trelo/structure/level/placement.h"

#include <fmt/core.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/structure.h"
#include "trelo/tile/door.h"
#include "trelo/tile/kinds.h"
#include "vorn/alg/choose.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::level {
namespace {

std::string descText(const doodad::Desc& d) {
  return fmt::format("{{{} {} {} {} {} {}}}", d.Id, d.Pickup, d.Solid, d.Destructible, d.W, d.H);
}

// The tile of layer l at (x, y); none outside the level.
const tile::TilePtr* cellAt(const TileLevel& lv, std::size_t l, std::int64_t x, std::int64_t y) {
  if (!lv.InBounds(x, y)) return nullptr;
  return &lv[l][at(x)][at(y)];
}

bool emptyOrNone(const TileLevel& lv, std::size_t l, std::int64_t x, std::int64_t y) {
  const tile::TilePtr* t = cellAt(lv, l, x, y);
  return t != nullptr && tile::IsNil(*t);
}

tile::TilePtr newBasic(Climate climate, tile::ID id) {
  auto t = tile::NewBasic();
  t->AssignRenderable(climate, id);
  return t;
}

// The level cells that the mask of a doodad anchored at (x, y) covers: row r,
// column c is (x + c, y - (h - 1) + r).
template <class F>
bool eachMaskCell(const doodad::Desc& d, std::int64_t x, std::int64_t y, F&& f) {
  const auto mask = doodad::Collision.find(d.Id);
  if (mask == doodad::Collision.end()) return true;
  for (std::size_t r = 0; r < mask->second.size(); ++r) {
    for (std::size_t c = 0; c < mask->second[r].size(); ++c) {
      if (!mask->second[r][c]) continue;
      if (!f(x + static_cast<std::int64_t>(c), y - (d.H - 1) + static_cast<std::int64_t>(r))) {
        return false;
      }
    }
  }
  return true;
}

bool maskUsable(const TileLevel& lv, const doodad::Desc& d, std::int64_t x, std::int64_t y) {
  return eachMaskCell(
      d, x, y, [&](std::int64_t cx, std::int64_t cy) { return !InvalidCollisionTile(lv, cx, cy); });
}

}  // namespace

bool InvalidCollisionTile(const TileLevel& lv, std::int64_t x, std::int64_t y) {
  if (!lv.InBounds(x, y)) return true;
  const tile::TilePtr& ground = lv[GroundLayer][at(x)][at(y)];
  const tile::ID id = tile::Id(ground);
  if (id != tile::FloorTileID && id != tile::FloorVariant1TileID && id != tile::GrateTileID) {
    return true;
  }
  if (ground->IsNil()) return true;
  if (lv[ObjectLayer][at(x)][at(y)] != nullptr) return true;
  return ground->IsPatrolNode();
}

TileLevel& PlaceDoodads(TileLevel& lv, const doodad::Rect& request, std::int64_t rx,
                        std::int64_t ry, std::int64_t rw, std::int64_t rh, Climate climate,
                        IntGrid& weights, std::int64_t pathWeight, const WallGrid& walls) {
  const doodad::Desc d = doodad::DescriptionOf(climate, request.DoodadType);
  if (rw <= 0 || rh <= 0) return lv;
  std::vector<double> weightList(at(rw * rh), 0.0);
  const auto& rect = request.Rect;
  // The request's cells, clipped to the frame.
  const std::int64_t x0 = std::max<std::int64_t>(rect.Min.X, 0);
  const std::int64_t x1 = std::min(rect.Max.X, rw);
  const std::int64_t y0 = std::max<std::int64_t>(rect.Min.Y, 0);
  const std::int64_t y1 = std::min(rect.Max.Y, rh);

  if (request.UpperWall) {
    for (std::int64_t x = x0; x < x1; ++x) {
      for (std::int64_t y = y0; y < y1; ++y) {
        const std::int64_t X = rx + x;
        const std::int64_t Y = ry + y;
        // The cell below is read too: a candidate on the last row, like one
        // on row 0, has no wall face to hang on.
        if (Y < 1 || !lv.InBounds(X, Y) || !lv.InBounds(X, Y + 1)) continue;
        const bool usable =
            emptyOrNone(lv, GroundLayer, X, Y) && tile::IsNil(lv[ObjectLayer][at(X)][at(Y)]) &&
            tile::IsNil(lv[WallHungLayer][at(X)][at(Y - 1)]) && walls[at(X)][at(Y)][1] &&
            dynamic_cast<const tile::DoorTile*>(lv[ObjectLayer][at(X)][at(Y + 1)].get()) == nullptr;
        if (usable) weightList[at(x * rh + y)] = 1;
      }
    }
    std::vector<std::int64_t> drawn =
        vorn::alg::UniqueChooseX(weightList, request.Count, Generator());
    // Encoders and supply stations have no picture on a basic tile, so the
    // test above takes a cell that holds one for free. A draw that lands on
    // a cell holding a doodad is drawn again among the cells still free, so
    // nothing hung earlier is replaced (and a request that lands on none
    // draws exactly as before). The blank tiles of id 0 that an unlocked
    // exit's encoder entries leave hold nothing and stay free.
    const auto taken = [&](std::int64_t e) {
      const auto& hung = lv[WallHungLayer][at(rx + e / rh)][at(ry + e % rh - 1)];
      return hung != nullptr && hung->Id() != tile::NoTileID;
    };
    if (std::any_of(drawn.begin(), drawn.end(),
                    [&](std::int64_t e) { return e >= 0 && taken(e); })) {
      std::vector<double> free = weightList;
      for (std::size_t i = 0; i < free.size(); ++i) {
        if (free[i] > 0 && taken(static_cast<std::int64_t>(i))) free[i] = 0;
      }
      for (const std::int64_t e : drawn) {
        if (e >= 0) free[at(e)] = 0;
      }
      for (std::int64_t& e : drawn) {
        if (e < 0 || !taken(e)) continue;
        e = vorn::alg::UniqueChooseX(free, 1, Generator())[0];
        if (e >= 0) free[at(e)] = 0;
      }
    }
    for (const std::int64_t e : drawn) {
      if (e < 0) continue;
      const std::int64_t X = rx + e / rh;
      const std::int64_t Y = ry + e % rh;
      lv[WallHungLayer][at(X)][at(Y - 1)] = newBasic(climate, d.Id);
    }
    return lv;
  }

  const bool multi = d.W > 1 || d.H > 1;
  std::int64_t candidates = 0;
  for (std::int64_t x = x0; x < x1; ++x) {
    for (std::int64_t y = y0; y < y1; ++y) {
      const std::int64_t X = rx + x;
      const std::int64_t Y = ry + y;
      if (InvalidCollisionTile(lv, X, Y)) continue;
      if (multi && !maskUsable(lv, d, X, Y)) continue;
      weightList[at(x * rh + y)] = 1;
      ++candidates;
    }
  }
  std::int64_t count = request.Count;
  if (count > candidates) {
    vorn::dlog::Warn("Rect count not totalweighted", count, candidates);
    count = candidates;
  }
  if (count <= 0) return lv;
  const auto drawn = vorn::alg::UniqueChooseX(weightList, count, Generator());

  if (multi) {
    vorn::dlog::Error("doodad of type ", descText(d));
    for (const std::int64_t e : drawn) {
      if (e < 0) continue;
      const std::int64_t X = rx + e / rh;
      const std::int64_t Y = ry + e % rh;
      if (!maskUsable(lv, d, X, Y)) continue;
      eachMaskCell(d, X, Y, [&](std::int64_t cx, std::int64_t cy) {
        lv[ObjectLayer][at(cx)][at(cy)] = newBasic(climate, d.Id + tile::FakePartTileIDOffset);
        vorn::dlog::Error("Placing fake parts of doodad for  ", descText(d));
        weights[at(cx)][at(cy)] = d.H * pathWeight;
        return true;
      });
      auto anchor = newBasic(climate, d.Id);
      anchor->ShiftPos(0, -static_cast<double>((d.H - 1) * TileHeight));
      lv[ObjectLayer][at(X)][at(Y)] = std::move(anchor);
    }
    return lv;
  }
  for (const std::int64_t e : drawn) {
    if (e < 0) continue;
    const std::int64_t X = rx + e / rh;
    const std::int64_t Y = ry + e % rh;
    lv[ObjectLayer][at(X)][at(Y)] = newBasic(climate, d.Id);
    if (d.Solid) weights[at(X)][at(Y)] = pathWeight;
  }
  return lv;
}

}  // namespace trelo::structure::level
