// test-label: unit
#include "trelo/structure/level/level.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>

#include "trelo/structure/structure.h"

namespace trelo::structure::level {
namespace {

// A stand-in for the tile world's tiles: an id, and empty when it is 0.
struct testTile {
  // The id is 0 by default, so every tile the factory in newLevel makes is empty.
  std::int64_t id = 0;
  bool IsNil() const { return id == 0; }
};

// The lambda runs once per ground cell and makes a new tile each time, so no two cells share a
// tile.
Level<testTile> newLevel(std::int64_t w, std::int64_t h) {
  return NewLevel<testTile>(w, h, [] { return std::make_shared<testTile>(); });
}

TEST(Level, NewLevelFillsOnlyTheGroundWithDistinctEmptyTiles) {
  const auto lv = newLevel(3, 2);
  std::set<const testTile*> ground;
  int absent = 0;
  for (std::size_t l = 0; l < LayerCount; ++l) {
    ASSERT_EQ(lv[l].size(), 3u);
    for (const auto& column : lv[l]) {
      ASSERT_EQ(column.size(), 2u);
      for (const auto& cell : column) {
        if (l == GroundLayer) {
          ASSERT_NE(cell, nullptr);
          EXPECT_TRUE(cell->IsNil());
          ground.insert(cell.get());
        } else if (cell == nullptr) {
          ++absent;
        }
      }
    }
  }
  // There are six distinct ground tiles for 3 columns of 2 cells; the other three layers give 3 x
  // 6 = 18 absent cells.
  EXPECT_EQ(ground.size(), 6u);
  EXPECT_EQ(absent, 18);
}

TEST(Level, NoColumnsMeansNothingIsInBounds) {
  const auto lv = newLevel(0, 5);
  for (std::size_t l = 0; l < LayerCount; ++l) EXPECT_TRUE(lv[l].empty());
  // With no columns, InBounds rejects x = 0 before it reads any column, so the height of 5 never
  // matters.
  EXPECT_FALSE(lv.InBounds(0, 0));
}

TEST(Level, InBoundsAtTheBorders) {
  const auto lv = newLevel(4, 3);
  struct Case {
    std::int64_t x, y;
    bool in;
  };
  // The failing cases sit one past each end: x = 4 for 4 columns and y = 3 for 3 cells.
  for (const Case c : {Case{-1, 0, false}, Case{0, -1, false}, Case{4, 0, false}, Case{0, 3, false},
                       Case{0, 0, true}, Case{3, 2, true}, Case{3, 0, true}, Case{0, 2, true}}) {
    EXPECT_EQ(lv.InBounds(c.x, c.y), c.in) << c.x << ", " << c.y;
  }
}

TEST(Level, CopiesShareTheirCells) {
  const auto lv = newLevel(2, 2);
  // The copy shares the layers, so both a new pointer stored through it and a change to an
  // existing tile show through lv.
  auto copy = lv;
  copy[ObjectLayer][1][1] = std::make_shared<testTile>(testTile{25});
  copy[GroundLayer][0][1]->id = 6;
  ASSERT_NE(lv[ObjectLayer][1][1], nullptr);
  EXPECT_EQ(lv[ObjectLayer][1][1]->id, 25);
  EXPECT_EQ(lv[GroundLayer][0][1]->id, 6);
}

// Flag k of a cell says that its neighbour 7 - k marked it: the neighbour
// table lists opposite directions at k and 7 - k.
TEST(Level, NeighbourKAndSevenMinusKAreOpposite) {
  // Each k is checked against 7 - k, which covers all eight slots, and both members of every pair
  // are tested.
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(XYMods[2 * k], -XYMods[2 * (7 - k)]) << k;
    EXPECT_EQ(XYMods[2 * k + 1], -XYMods[2 * (7 - k) + 1]) << k;
  }
  EXPECT_EQ(XYMods[2], 0);  // neighbour 1 is straight up
  EXPECT_EQ(XYMods[3], -1);
}

}  // namespace
}  // namespace trelo::structure::level
