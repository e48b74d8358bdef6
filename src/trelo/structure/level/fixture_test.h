// What the level package's tests share: the tile fixture (catalogue, bus,
// world tree), a seeded generator and the sample levels.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/level/sample_test.h"
#include "trelo/structure/level/tiles.h"
#include "trelo/structure/room/room.h"
#include "trelo/structure/structure.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tile/kinds.h"
#include "trelo/tile/types.h"

namespace trelo::structure::level {

// A room at (x, y) with the given exits, room-local, and nothing else.
inline room::Room at(std::int64_t x, std::int64_t y, std::vector<room::Rect> exits) {
  room::Room r;
  r.Point = {x, y};
  r.Exit = std::move(exits);
  return r;
}

class LevelTest : public tile::TileTest {
 protected:
  void SetUp() override {
    tile::TileTest::SetUp();
    SeedGeneration(7);
    SetSeedSource({});
  }
};

}  // namespace trelo::structure::level
