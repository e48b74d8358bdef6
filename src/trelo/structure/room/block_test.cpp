// test-label: unit
#include "trelo/structure/room/block.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/floors.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {
namespace {

using Points = std::vector<Point>;

// Builds a bare block with only position and size set (no room, chunks or mechanic) for the tests
// that run the layout steps directly.
Block at(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  Block b;
  b.X = x;
  b.Y = y;
  b.W = w;
  b.H = h;
  return b;
}

// A leaf whose room is a w by h grid of floors, so separation sizes it w by h.
Block leaf(std::int64_t w, std::int64_t h) {
  Room r;
  r.Tiles = setAllFloors(w, h);
  return RoomBlock(std::move(r));
}

Points positions(const std::vector<Block>& bs) {
  Points out;
  for (const Block& b : bs) out.push_back({b.X, b.Y});
  return out;
}

// Silences logging for each test and sets it back to ERROR afterwards.
class Blocks : public ::testing::Test {
 protected:
  void SetUp() override { vorn::dlog::SetDebugLevel(vorn::dlog::NONE); }
  void TearDown() override { vorn::dlog::SetDebugLevel(vorn::dlog::ERROR); }
};

TEST_F(Blocks, TouchingWithinThePadding) {
  struct Case {
    Block a, b;
    std::int64_t pad;
    bool touching;
  };
  // With pad 2, a block ending at x 10 touches one starting at 12 but not one at 13. The diagonal
  // at (12, 12) is within the pad on both axes, so it still touches.
  const Case cases[] = {
      {at(0, 0, 10, 10), at(12, 0, 5, 5), 2, true},  // 10 + 2 is not below 12
      {at(0, 0, 10, 10), at(13, 0, 5, 5), 2, false},
      {at(13, 0, 5, 5), at(0, 0, 10, 10), 2, false},  // either order
      {at(0, 0, 10, 10), at(0, 13, 5, 5), 2, false},  // along y too
      {at(0, 0, 10, 10), at(3, 3, 2, 2), 0, true},    // inside
      {at(0, 0, 10, 10), at(12, 12, 5, 5), 2, true},  // diagonal within the pad
  };
  for (const Case& c : cases) {
    EXPECT_EQ(touchingBlocks(c.a, c.b, c.pad), c.touching)
        << c.a.X << "," << c.a.Y << " vs " << c.b.X << "," << c.b.Y;
  }
}

TEST_F(Blocks, CoalesceWrapsTheChunksWithAMargin) {
  Block two;
  two.chunks = {at(-5, 3, 4, 4), at(2, -1, 3, 5)};
  // The smallest x is -5 and the smallest y is -1, so x moves by 11 (-5 to 6, 2 to 13) and y by 7
  // (3 to 10, -1 to 6). W = 13 + 3 = 16 and H = 10 + 4 = 14 end at the far edges, with no margin
  // added there.
  two.coalesceRoomBlockAsRect();
  EXPECT_EQ(positions(two.chunks), (Points{{6, 10}, {13, 6}}));
  EXPECT_EQ(two.W, 16);
  EXPECT_EQ(two.H, 14);

  Block one;
  one.chunks = {at(3, 4, 5, 5)};
  // All coordinates are positive, so each moves on by 6: 3 to 9 and 4 to 10. That gives W = 9 + 5
  // = 14 and H = 10 + 5 = 15.
  one.coalesceRoomBlockAsRect();
  EXPECT_EQ(positions(one.chunks), (Points{{9, 10}}));
  EXPECT_EQ(one.W, 14);
  EXPECT_EQ(one.H, 15);
}

TEST_F(Blocks, Mechanics) {
  Block row;
  row.chunks = {at(0, 5, 10, 4), at(0, 6, 8, 4), at(0, 7, 12, 4)};
  // The first chunk stays put. Each next x is the previous x plus its width plus 3 (0 + 10 + 3 =
  // 13, 13 + 8 + 3 = 24), and y is kept because ydir is 0.
  ExplodeRoomsDirection(1, 0, 3)(row);
  EXPECT_EQ(positions(row.chunks), (Points{{0, 5}, {13, 6}, {24, 7}}));

  Block down;
  down.chunks = {at(0, 0, 5, 5), at(0, 0, 9, 9)};
  // The offset moves the first chunk to (1, 1); ydir -1 puts the second below it at y 1 + 5 + 2 =
  // 8, with x kept at 0.
  ExplodeRoomDirectOffset(0, -1, 2, 1, 1)(down);
  EXPECT_EQ(positions(down.chunks), (Points{{1, 1}, {0, 8}}));

  Block left;
  left.chunks = {at(0, 0, 5, 5), at(0, 0, 9, 9)};
  // Going left and up, the second chunk is placed by its own size: 0 - 9 - 1 = -10 on both axes.
  ExplodeRoomsDirection(-1, 1, 1)(left);
  EXPECT_EQ(positions(left.chunks), (Points{{0, 0}, {-10, -10}}));

  Block hall;
  for (int i = 0; i < 6; ++i) hall.chunks.push_back(at(0, 0, 7, 7));
  // Even chunks step 7 + 3 = 10 to the right; each odd chunk sits 7 + 4 = 11 above the chunk
  // before it.
  HallwayExplosion(3, 4)(hall);
  EXPECT_EQ(positions(hall.chunks),
            (Points{{0, 0}, {0, -11}, {10, 0}, {10, -11}, {20, 0}, {20, -11}}));
}

TEST_F(Blocks, TutorialLevelInOneRow) {
  std::vector<Block> blocks = {leaf(10, 10), leaf(10, 10), leaf(10, 10)};
  // At difficulty 0 the rooms go in a row 3 cells apart after the 6-cell margin: x is 6, 19 and
  // 32. The extent is 32 + 10 = 42 by 6 + 10 = 16, and adding 24 gives 66 by 40.
  const Separated s = SeparateRoomBlocks(blocks, 0);
  Points points;
  for (const Room& r : s.rooms) points.push_back(r.Point);
  EXPECT_EQ(points, (Points{{6, 6}, {19, 6}, {32, 6}}));
  EXPECT_EQ(s.W, 66);
  EXPECT_EQ(s.H, 40);
  // The caller's blocks are laid out in place, not replaced.
  EXPECT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[1].X, 19);
}

TEST_F(Blocks, RoomCountsAndLeafSizes) {
  Block pair;
  pair.chunks = {leaf(5, 7), leaf(6, 4)};
  pair.explosionMechanic = ExplodeRoomsDirection(1, 0, 2);
  Block top;
  top.chunks = {leaf(9, 3), pair};
  top.explosionMechanic = ExplodeRoomsDirection(0, -1, 2);
  // Separation counts leaves at each level (1 per leaf, 2 for the pair, 3 at the top) and sizes
  // each leaf from its room.
  top.separateRoomBlock();
  EXPECT_EQ(top.NumberRooms, 3);
  EXPECT_EQ(top.chunks[0].NumberRooms, 1);
  EXPECT_EQ(top.chunks[0].W, 9);
  EXPECT_EQ(top.chunks[0].H, 3);
  EXPECT_EQ(top.chunks[1].NumberRooms, 2);
  // Rooms end at the sum of the positions above them.
  const std::vector<Room> rooms = top.getRooms();
  ASSERT_EQ(rooms.size(), 3u);
  EXPECT_EQ(rooms[1].Point, (Point{top.X + top.chunks[1].X + top.chunks[1].chunks[0].X,
                                   top.Y + top.chunks[1].Y + top.chunks[1].chunks[0].Y}));
}

// A chunk block of a single room hands out that room, not its own empty one.
TEST_F(Blocks, ChunkOfOneRoomGivesThatRoom) {
  Block one;
  one.chunks = {leaf(5, 5)};
  one.explosionMechanic = ExplodeRoomsDirection(1, 0, 2);
  one.separateRoomBlock();
  ASSERT_EQ(one.NumberRooms, 1);
  const std::vector<Room> rooms = one.getRooms();
  ASSERT_EQ(rooms.size(), 1u);
  EXPECT_EQ(rooms[0].Tiles[0].size(), 5u);
  // The single chunk stays at (0, 0) when spread, and coalescing then moves it in by the 6-cell
  // margin.
  EXPECT_EQ(rooms[0].Point, (Point{6, 6}));
}

// The default spreading: stacked blocks end apart, more than 2 cells on at
// least one axis, and the same seed gives the same layout.
TEST_F(Blocks, DefaultSpreadingEndsWithNoTwoTouching) {
  // Each seed runs twice from a fresh SeedGeneration. The six overlapping chunks, at x 0 to 5 with
  // growing sizes, must end with no pair within 2 cells on both axes, and the two runs must match.
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    std::vector<Points> layouts;
    for (int run = 0; run < 2; ++run) {
      SeedGeneration(seed);
      Block b;
      for (std::int64_t i = 0; i < 6; ++i) b.chunks.push_back(at(i, 0, 8 + i, 6 + i));
      b.explodeRoomBlockChunks();
      for (std::size_t i = 0; i < b.chunks.size(); ++i) {
        for (std::size_t k = i + 1; k < b.chunks.size(); ++k) {
          EXPECT_FALSE(touchingBlocks(b.chunks[i], b.chunks[k], 2)) << seed << " " << i << k;
        }
      }
      layouts.push_back(positions(b.chunks));
    }
    EXPECT_EQ(layouts[0], layouts[1]);
  }
}

}  // namespace
}  // namespace trelo::structure::room
