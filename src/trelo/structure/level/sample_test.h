// Sample levels for the level package's tests and benchmarks: seeded lists
// of rooms built from the room templates, laid out apart on a level, and
// stand-ins for the pipeline stages around the code under test (stamping a
// room, flagging the cells around content, flooring corridors).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/level/corridors.h"
#include "trelo/structure/level/tiles.h"
#include "trelo/structure/room/floors.h"
#include "trelo/structure/room/room.h"
#include "trelo/structure/room/templates.h"
#include "trelo/structure/structure.h"
#include "trelo/tile/kinds.h"
#include "trelo/tile/types.h"
#include "vorn/shape/shape.h"

namespace trelo::structure::level {

inline TileLevel newTileLevel(std::int64_t w, std::int64_t h) {
  return NewLevel<tile::Tile>(w, h, [] { return std::make_shared<tile::Basic>(); });
}

// A tile of the given id as the pipeline makes it: a copy of the id's
// prototype when it has one, else a basic tile.
inline tile::TilePtr makeTile(Climate c, tile::ID id) {
  tile::TilePtr t;
  if (auto it = tile::TileTypes.find(id); it != tile::TileTypes.end()) {
    t = it->second.T->Copy();
  } else {
    t = std::make_shared<tile::Basic>();
  }
  t->AssignRenderable(c, id);
  return t;
}

inline void setGround(TileLevel& lv, std::int64_t x, std::int64_t y, tile::ID id,
                      Climate c = BaseClimate) {
  lv[GroundLayer][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = makeTile(c, id);
}

inline tile::ID groundID(const TileLevel& lv, std::int64_t x, std::int64_t y) {
  return tile::Id(lv[GroundLayer][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
}

inline tile::ID layerID(const TileLevel& lv, std::size_t l, std::int64_t x, std::int64_t y) {
  return tile::Id(lv[l][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
}

// Writes the room's ground and object ids into the level at its position.
inline void stampRoom(TileLevel& lv, const room::Room& r, Climate c = BaseClimate) {
  const auto& ground = r.Tiles[0];
  for (std::size_t x = 0; x < ground.size(); ++x) {
    for (std::size_t y = 0; y < ground[x].size(); ++y) {
      const std::int64_t lx = r.Point.X + static_cast<std::int64_t>(x);
      const std::int64_t ly = r.Point.Y + static_cast<std::int64_t>(y);
      if (!lv.InBounds(lx, ly)) continue;
      if (ground[x][y] != 0) setGround(lv, lx, ly, ground[x][y], c);
      const std::int64_t object = r.Tiles[1][x][y];
      if (object != 0) {
        lv[ObjectLayer][static_cast<std::size_t>(lx)][static_cast<std::size_t>(ly)] =
            makeTile(c, object);
      }
    }
  }
}

// Flag k of an empty ground cell is set when the ground one step back along
// neighbour k holds a picture.
inline WallGrid flagWalls(const TileLevel& lv) {
  const auto& ground = lv[GroundLayer];
  WallGrid walls(ground.size());
  for (std::size_t x = 0; x < ground.size(); ++x) {
    walls[x].assign(ground[x].size(), WallBools{});
    for (std::size_t y = 0; y < ground[x].size(); ++y) {
      if (!tile::IsNil(ground[x][y])) continue;
      for (std::size_t k = 0; k < 8; ++k) {
        const std::int64_t sx = static_cast<std::int64_t>(x) - XYMods[2 * k];
        const std::int64_t sy = static_cast<std::int64_t>(y) - XYMods[2 * k + 1];
        walls[x][y][k] =
            lv.InBounds(sx, sy) &&
            !tile::IsNil(ground[static_cast<std::size_t>(sx)][static_cast<std::size_t>(sy)]);
      }
    }
  }
  return walls;
}

// Plain floor on every empty cell that a corridor claimed.
inline void floorCorridors(TileLevel& lv, const IntGrid& stage, Climate c = BaseClimate) {
  for (std::size_t x = 0; x < stage.size(); ++x) {
    for (std::size_t y = 0; y < stage[x].size(); ++y) {
      if (stage[x][y] != 0 && tile::IsNil(lv[GroundLayer][x][y])) {
        setGround(lv, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y), FloorTileID, c);
      }
    }
  }
}

// Opens 1 to maxExits exits of the given size, chosen among the candidates
// along the room's own floor.
inline void openExits(room::Room& r, std::int64_t size, std::int64_t maxExits) {
  std::vector<room::Rect> candidates = room::getPossibleHorizontalExits(r.Tiles, size);
  const auto side = room::getPossibleVerticalExits(r.Tiles, size);
  candidates.insert(candidates.end(), side.begin(), side.end());
  r.Exit = room::shuffleExits(candidates, 1 + Below(maxExits));
  room::surroundWithWalls(r.Tiles, r.Exit);
}

// count rooms laid out on a grid of slots over a w by h level, at least
// four cells from the level's edge and from each other: room 0 a shaped
// room (it has an outline, for emergency exits), the others templates, each
// with exits of one size along its own floor.
// Every draw comes from level generation's generator.
inline std::vector<room::Room> sampleRooms(std::int64_t count, std::int64_t w, std::int64_t h) {
  const std::int64_t cols = std::max<std::int64_t>(1, (count + 2) / 3);
  const std::int64_t rows = (count + cols - 1) / cols;
  const std::int64_t slotW = (w - 4) / cols;
  const std::int64_t slotH = (h - 4) / rows;
  const std::int64_t maxSide = std::min<std::int64_t>(16, std::min(slotW, slotH) - 4);
  std::vector<room::Room> rooms;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t rw = 7 + Below(std::max<std::int64_t>(1, maxSide - 6));
    const std::int64_t rh = 7 + Below(std::max<std::int64_t>(1, maxSide - 6));
    const std::int64_t size = 1 + Below(3);
    room::Room r;
    switch (i == 0 ? 4 : Below(4)) {
      case 0:
        r = room::singlePatrolRoom(rw, rh, {});
        break;
      case 1:
        r = room::baseTiledRoom(rw, rh, {});
        break;
      case 2:
        r = room::topOpenRoom(rw, rh, {});
        break;
      case 3:
        r = room::constrainedCenterRoom(rw, rh, {});
        break;
      default:
        r = room::shapeToRoom(Below(2) == 0
                                  ? static_cast<const vorn::shape::Shape&>(vorn::shape::Rectangle)
                                  : vorn::shape::Circle,
                              {rw - 2, rh - 2});
        break;
    }
    openExits(r, size, i == 0 ? 2 : 3);
    const auto tw = static_cast<std::int64_t>(r.Tiles[0].size());
    const auto th = static_cast<std::int64_t>(r.Tiles[0][0].size());
    const std::int64_t sx = 2 + (i % cols) * slotW;
    const std::int64_t sy = 2 + (i / cols) * slotH;
    r.Point = {sx + 2 + Below(std::max<std::int64_t>(1, slotW - tw - 3)),
               sy + 2 + Below(std::max<std::int64_t>(1, slotH - th - 3))};
    rooms.push_back(std::move(r));
  }
  return rooms;
}

}  // namespace trelo::structure::level
