// test-label: unit
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/floors.h"
#include "trelo/structure/room/room.h"
#include "vorn/shape/shape.h"

namespace trelo::structure::room {
namespace {

// A 6 by 5 room with floor at 1 <= x <= 4, 1 <= y <= 3 and its ring as the
// outline, walked clockwise from (0, 0).
Room ringRoom() {
  Room r;
  r.Tiles = setAllFloors(6, 5);
  for (std::int64_t x = 0; x <= 5; ++x) r.Outline.push_back({x, 0});
  for (std::int64_t y = 1; y <= 4; ++y) r.Outline.push_back({5, y});
  for (std::int64_t x = 4; x >= 0; --x) r.Outline.push_back({x, 4});
  for (std::int64_t y = 3; y >= 1; --y) r.Outline.push_back({0, y});
  return r;
}

// Turns the outline so that the walk of a search seeded with seed begins at
// the given cell.
void startWalkAt(Room& r, Point first, std::int64_t seed) {
  SeedGeneration(seed);
  const auto count = static_cast<std::int64_t>(r.Outline.size());
  const std::int64_t start = Below(count);
  SeedGeneration(seed);
  const auto at = std::find(r.Outline.begin(), r.Outline.end(), first) - r.Outline.begin();
  std::rotate(r.Outline.begin(), r.Outline.begin() + (at - start + count) % count, r.Outline.end());
  ASSERT_EQ(r.Outline[static_cast<std::size_t>(start)], first);
}

bool isFloor(const tileSet& grid, std::int64_t x, std::int64_t y) {
  if (x < 0 || y < 0 || x >= static_cast<std::int64_t>(grid[0].size()) ||
      y >= static_cast<std::int64_t>(grid[0][0].size())) {
    return false;
  }
  return grid[0][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == FloorTileID;
}

TEST(EmergencyExit, ARunAlongASideTakesTheCorner) {
  Room r = ringRoom();
  startWalkAt(r, {3, 0}, 5);
  const auto e = r.GetEmergencyExit(3);
  ASSERT_TRUE(e.has_value()) << e.error().Text();
  EXPECT_EQ(*e, (Rect{{3, 0}, {5, 0}}));
  EXPECT_EQ(r.Exit, (std::vector<Rect>{{{3, 0}, {5, 0}}}));
  for (std::int64_t x = 3; x <= 5; ++x) {
    EXPECT_EQ(r.Tiles[1][static_cast<std::size_t>(x)][0], TallDoorTileID) << x;
    EXPECT_EQ(r.Tiles[0][static_cast<std::size_t>(x)][0], FloorTileID) << x;
  }
}

// Past a corner the chain is dropped and the cell after it skipped: the
// walk from (4, 0) turns at (5, 0), restarts at (5, 3), turns again at
// (5, 4) and finds (2, 4) to (0, 4), spanned from low to high whatever the
// walking direction.
TEST(EmergencyExit, ATurnDropsTheChainAndSkipsTheNextCell) {
  Room r = ringRoom();
  startWalkAt(r, {4, 0}, 9);
  const auto e = r.GetEmergencyExit(3);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, (Rect{{0, 4}, {2, 4}}));
}

TEST(EmergencyExit, AColumnRunGetsSideDoors) {
  Room r = ringRoom();
  startWalkAt(r, {5, 1}, 3);
  const auto e = r.GetEmergencyExit(2);
  ASSERT_TRUE(e.has_value());
  EXPECT_EQ(*e, (Rect{{5, 1}, {5, 2}}));
  EXPECT_EQ(r.Tiles[1][5][1], RightDoorTileID);
  EXPECT_EQ(r.Tiles[1][5][2], RightDoorTileID);
}

// Exits and the ring around them are blocked; with every outline cell
// blocked the search fails and leaves the room as it was.
TEST(EmergencyExit, FailsWhenNoRunFitsAndKeepsTheRoom) {
  Room r = ringRoom();
  r.Exit = {
      {{1, 0}, {1, 0}}, {{4, 0}, {4, 0}}, {{0, 3}, {0, 3}}, {{5, 3}, {5, 3}}, {{2, 4}, {3, 4}}};
  const Room before = r;
  for (std::int64_t seed : {1, 2, 3}) {
    SeedGeneration(seed);
    const auto e = r.GetEmergencyExit(1);
    ASSERT_FALSE(e.has_value());
    EXPECT_EQ(e.error().Text(), "Could not find space for an emergency exit");
  }
  EXPECT_EQ(r.Exit, before.Exit);
  EXPECT_EQ(r.Tiles, before.Tiles);

  Room bare;
  bare.Tiles = setAllFloors(5, 5);
  EXPECT_FALSE(bare.GetEmergencyExit(1).has_value());
}

// Every cell of an emergency exit is orthogonally next to the room's floor
// or to another cell of the same exit, and the exit reaches the floor: a
// lone corner cell of the outline touches the floor only diagonally.
TEST(EmergencyExit, EveryCellOpensOntoTheFloorOrItsOwnExit) {
  const std::vector<std::pair<const vorn::shape::Shape*, std::vector<std::int64_t>>> shapes = {
      {&vorn::shape::Rectangle, {6, 4}},
      {&vorn::shape::Circle, {9}},
      {&vorn::shape::Diamond, {9}},
      {&vorn::shape::Square, {5}}};
  int corners = 0;
  for (const auto& [shape, sizes] : shapes) {
    for (std::int64_t size = 1; size <= 3; ++size) {
      for (std::int64_t seed = 0; seed < 60; ++seed) {
        Room r = shapeToRoom(*shape, vorn::shape::Sizes(sizes.data(), sizes.size()));
        const tileSet before = r.Tiles;  // the doors put floor under the exit
        SeedGeneration(seed);
        const auto e = r.GetEmergencyExit(size);
        if (!e) continue;
        bool reaches = false;
        for (std::int64_t x = e->Min.X; x <= e->Max.X; ++x) {
          for (std::int64_t y = e->Min.Y; y <= e->Max.Y; ++y) {
            const bool floor = isFloor(before, x - 1, y) || isFloor(before, x + 1, y) ||
                               isFloor(before, x, y - 1) || isFloor(before, x, y + 1);
            const bool joined = e->Min != e->Max;
            EXPECT_TRUE(floor || joined) << x << ", " << y << " seed " << seed;
            reaches = reaches || floor;
            // The outline's corner cells are still used inside longer runs.
            if (!floor) ++corners;
          }
        }
        EXPECT_TRUE(reaches) << "seed " << seed << " size " << size;
      }
    }
  }
  EXPECT_GT(corners, 0);
}

// Outline cells that something outside the room holds (a doodad hung on
// the level's wall there) are blocked like exits.
TEST(EmergencyExit, TakenCellsAreBlocked) {
  Room r = ringRoom();
  const Point free{2, 4};
  const auto taken = [&](std::int64_t x, std::int64_t y) { return Point{x, y} != free; };
  for (std::int64_t seed = 0; seed < 10; ++seed) {
    Room copy = r;
    copy.Exit = {};
    copy.Tiles = setAllFloors(6, 5);
    SeedGeneration(seed);
    const auto e = copy.GetEmergencyExit(1, taken);
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(*e, (Rect{free, free}));
  }
  SeedGeneration(1);
  EXPECT_FALSE(r.GetEmergencyExit(2, taken).has_value());
}

}  // namespace
}  // namespace trelo::structure::room
