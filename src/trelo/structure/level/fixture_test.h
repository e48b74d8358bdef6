// What the level package's tests share: the tile fixture (catalogue, bus,
// world tree), a seeded generator, and small stand-ins for the stages of the
// level pipeline that come before and after the code under test: stamping a
// room, flagging the cells around content, flooring corridors.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/level/tiles.h"
#include "trelo/structure/room/room.h"
#include "trelo/structure/structure.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tile/kinds.h"
#include "trelo/tile/types.h"

namespace trelo::structure::level {

class LevelTest : public tile::TileTest {
 protected:
  void SetUp() override {
    tile::TileTest::SetUp();
    SeedGeneration(7);
    SetSeedSource({});
  }
};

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
        walls[x][y][k] = lv.InBounds(sx, sy) &&
                         !tile::IsNil(ground[static_cast<std::size_t>(sx)][static_cast<std::size_t>(sy)]);
      }
    }
  }
  return walls;
}

}  // namespace trelo::structure::level
