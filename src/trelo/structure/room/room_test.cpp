// test-label: unit
#include "trelo/structure/room/room.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/floors.h"
#include "trelo/structure/room/picture_test.h"

namespace trelo::structure::room {
namespace {

using Rows = std::vector<std::string>;

// Rectangles include both corners, and a rectangle whose Min.X lies past its Max.X covers no x, so
// the reversed row matches no column.
TEST(IsExit, CornersIncludedAndReversedRectanglesEmpty) {
  const std::vector<Rect> exits = {{{1, 2}, {3, 2}}};
  EXPECT_TRUE(isExit(exits, 1, 2));
  EXPECT_TRUE(isExit(exits, 3, 2));
  EXPECT_FALSE(isExit(exits, 4, 2));
  EXPECT_FALSE(isExit(exits, 2, 3));
  const std::vector<Rect> reversed = {{{4, 8}, {0, 8}}};
  for (std::int64_t x = -1; x <= 5; ++x) EXPECT_FALSE(isExit(reversed, x, 8)) << x;
  EXPECT_FALSE(isExit({}, 0, 0));
}

TEST(SurroundWithWalls, FiveByFiveRoomWithABottomExit) {
  tileSet grid = setAllFloors(5, 5);
  surroundWithWalls(grid, {{{2, 4}, {3, 4}}});
  // The exit lies along the bottom row, so neither exit cell has an exit above or below it and
  // both get tall doors; their ground stays floor while the rest of the ring is cleared.
  EXPECT_EQ(Ground(grid), (Rows{"#####", "#...#", "#...#", "#...#", "##..#"}));
  EXPECT_EQ(Objects(grid), (Rows{"-----", "-----", "-----", "-----", "--TT-"}));
}

TEST(SurroundWithWalls, AnExitAwayFromTheBorderStillGetsDoors) {
  tileSet grid = setAllFloors(5, 5);
  // Clearing the cell first shows that the door rule also rewrites the ground to floor.
  grid[0][2][2] = NoTileID;
  surroundWithWalls(grid, {{{2, 2}, {2, 2}}});
  EXPECT_EQ(grid[1][2][2], TallDoorTileID);
  EXPECT_EQ(grid[0][2][2], FloorTileID);
}

// The door rule: side doors along a column (right of the middle column 3,
// else 4), a tall door otherwise.
TEST(DoorRule, SideDoorsOfANineColumnRoom) {
  struct Case {
    std::vector<Rect> exits;
    std::string objects;  // row 3 and row 4 of the object layer
  };
  // Nine columns halve to 4: x 0 and x 4 get left doors, x 5 and x 8 get right doors, and the lone
  // cell (8, 4), which has no exit neighbour, gets a tall door.
  const Case cases[] = {
      {{{{0, 3}, {0, 4}}}, "L--------L--------"}, {{{{8, 3}, {8, 4}}}, "--------R--------R"},
      {{{{8, 4}, {8, 4}}}, "-----------------T"}, {{{{4, 3}, {4, 4}}}, "----L--------L----"},
      {{{{5, 3}, {5, 4}}}, "-----R--------R---"},
  };
  for (const Case& c : cases) {
    Room r;
    r.Tiles = setAllFloors(9, 7);
    surroundWithWalls(r.Tiles, {});
    // Exit is filled before addExits so that each cell's vertical neighbour counts.
    r.Exit = c.exits;
    // addExits prints every cell; capturing keeps that output out of the test log.
    testing::internal::CaptureStdout();
    r.addExits(c.exits);
    testing::internal::GetCapturedStdout();
    const Rows objects = Objects(r.Tiles);
    EXPECT_EQ(objects[3] + objects[4], c.objects);
    // The exit's last cell must be floor once the doors are open, whether it lies on the border or
    // inside the room.
    const Rect e = c.exits[0];
    EXPECT_EQ(r.Tiles[0][static_cast<std::size_t>(e.Max.X)][static_cast<std::size_t>(e.Max.Y)],
              FloorTileID);
  }
}

TEST(AddExits, PrintsEachCellAndJudgesAgainstTheRoomsOwnExits) {
  Room r;
  r.Tiles = setAllFloors(9, 7);
  // Not yet in Exit: each cell alone gets a tall door.
  testing::internal::CaptureStdout();
  Room& same = r.addExits({{{0, 3}, {0, 4}}});
  // One line per cell, in scan order.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "x, y 0 3\nx, y 0 4\n");
  EXPECT_EQ(&same, &r);
  EXPECT_EQ(r.Tiles[1][0][3], TallDoorTileID);
  EXPECT_EQ(r.Tiles[1][0][4], TallDoorTileID);
}

TEST(SetToSink, FillsTheRectangle) {
  Room r;
  r.Tiles = setAllFloors(6, 5);
  r.setToSink(1, 2, 2, 2);
  // Picture rows are y: the 2 by 2 block from (1, 2) fills x 1-2 on rows 2-3.
  EXPECT_EQ(Ground(r.Tiles), (Rows{"######", "#....#", "#ss..#", "#ss..#", "######"}));
}

TEST(ExitScans, SixBySixRoomHasOneExitPerSide) {
  const tileSet grid = setAllFloors(6, 6);
  // Rows 1-4 have floor from x 1 to 4, giving boundaries 0 and 5; the first two-row run, rows 1-2,
  // is taken on each side, and the marks it leaves block rows 3-4.
  EXPECT_EQ(getPossibleVerticalExits(grid, 2),
            (std::vector<Rect>{{{0, 1}, {0, 2}}, {{5, 1}, {5, 2}}}));
  EXPECT_EQ(getPossibleHorizontalExits(grid, 2),
            (std::vector<Rect>{{{1, 0}, {2, 0}}, {{1, 5}, {2, 5}}}));
}

TEST(ExitScans, TenRowsGiveExitsAtRowsOneTwoAndFiveSix) {
  const tileSet grid = setAllFloors(6, 10);
  // After rows 1-2, rows 3 and 4 are blocked by the marks and the before-run test; rows 5-6 are
  // then taken and row 7 is marked, which leaves row 8 alone.
  EXPECT_EQ(
      getPossibleVerticalExits(grid, 2),
      (std::vector<Rect>{{{0, 1}, {0, 2}}, {{5, 1}, {5, 2}}, {{0, 5}, {0, 6}}, {{5, 5}, {5, 6}}}));
}

TEST(ExitScans, TallDoorsDoNotCountAsFloor) {
  tileSet grid = setAllFloors(6, 6);
  for (std::size_t x = 1; x <= 4; ++x) grid[1][x][1] = TallDoorTileID;
  // Row 1 now has no counting cell. The near side takes rows 2-3; on the far
  // side an empty row before a run refuses it, so it takes rows 3-4.
  EXPECT_EQ(getPossibleVerticalExits(grid, 2),
            (std::vector<Rect>{{{0, 2}, {0, 3}}, {{5, 3}, {5, 4}}}));
}

TEST(ExitScans, RunsFollowAnUnevenEdge) {
  // Rows 1-3 start at x 1, rows 4-6 at x 3: one near exit per straight run.
  tileSet grid = setAllFloors(8, 8);
  removeFloorRectangle(grid, 1, 4, 2, 3);
  const std::vector<Rect> exits = getPossibleVerticalExits(grid, 2);
  EXPECT_THAT(exits, testing::Contains(Rect{{0, 1}, {0, 2}}));
  EXPECT_THAT(exits, testing::Contains(Rect{{2, 5}, {2, 6}}));
  for (const Rect& e : exits) {
    // Every vertical candidate is one column wide and two rows long.
    EXPECT_EQ(e.Min.X, e.Max.X);
    EXPECT_EQ(e.Max.Y - e.Min.Y, 1);
  }
}

TEST(ExitParse, MarksUsedEntries) {
  // The run at rows 1-2 is taken, so its last entry and the one after it become -2 while entry 1
  // keeps its value; row 4 cannot then form a run.
  std::vector<std::int64_t> f = {-1, 0, 0, 0, 0, -1};
  std::vector<std::int64_t> l = {-1, 5, 5, 5, 5, -1};
  exitParse(f, l, 6, 6, 2, 1);
  EXPECT_EQ(f, (std::vector<std::int64_t>{-1, 0, -2, -2, 0, -1}));
  EXPECT_EQ(l, (std::vector<std::int64_t>{-1, 5, -2, -2, 5, -1}));
}

TEST(ShuffleExits, CountIsBoundedAndTheShuffleAlwaysRuns) {
  const std::vector<Rect> base = {
      {{0, 0}, {0, 0}}, {{1, 1}, {1, 1}}, {{2, 2}, {2, 2}}, {{3, 3}, {3, 3}}, {{4, 4}, {4, 4}}};
  SeedGeneration(1);
  auto list = base;
  EXPECT_TRUE(shuffleExits(list, 0).empty());
  EXPECT_THAT(list, testing::UnorderedElementsAreArray(base));
  // The generator's next value records where the shuffle of five exits left it.
  const std::uint64_t afterEmpty = Generator().Next();

  SeedGeneration(1);
  auto again = base;
  const auto all = shuffleExits(again, 9);
  EXPECT_EQ(all, again);
  EXPECT_EQ(Generator().Next(), afterEmpty);  // both took the same four draws
  // The same seed and list give the same order whatever count is asked for.
  EXPECT_EQ(list, again);

  // Without reseeding, the returned pair is the front of the newly shuffled list.
  auto two = base;
  const std::vector<Rect> first = shuffleExits(two, 2);
  EXPECT_EQ(first, (std::vector<Rect>{two[0], two[1]}));
}

TEST(AddBoundaryWeights, PadsOneSide) {
  struct Case {
    std::int64_t dir;
    std::size_t cols, rows;
    std::size_t voidX, voidY;  // one new ground cell
    std::size_t oldX, oldY;    // where the old (0, 0) went
  };
  // 14 columns of 30 rows padded by 4: padding above or below adds rows (34), padding left or
  // right adds columns (18), and the old corner moves by 4 only for padding above or left.
  const Case cases[] = {
      {1, 14, 34, 5, 3, 0, 4},
      {6, 14, 34, 5, 30, 0, 0},
      {3, 18, 30, 3, 7, 4, 0},
      {4, 18, 30, 14, 7, 0, 0},
  };
  for (const Case& c : cases) {
    tileSet grid = emptyTiles(14, 30);
    grid[0][0][0] = FloorTileID;
    grid[1][0][0] = TallDoorTileID;
    tileSet& out = addBoundaryWeights(grid, c.dir, 4);
    EXPECT_EQ(&out, &grid);
    for (const auto& layer : grid) {
      ASSERT_EQ(layer.size(), c.cols) << c.dir;
      for (const auto& column : layer) ASSERT_EQ(column.size(), c.rows) << c.dir;
    }
    EXPECT_EQ(grid[0][c.voidX][c.voidY], VoidTileID) << c.dir;
    EXPECT_EQ(grid[1][c.voidX][c.voidY], NoTileID) << c.dir;
    EXPECT_EQ(grid[0][c.oldX][c.oldY], FloorTileID) << c.dir;
    EXPECT_EQ(grid[1][c.oldX][c.oldY], TallDoorTileID) << c.dir;
  }
  // Every column's first four ground cells hold the fill, followed by the old cell.
  tileSet above = emptyTiles(14, 30);
  addBoundaryWeights(above, 1, 4);
  for (const auto& column : above[0]) {
    EXPECT_EQ((std::vector<std::int64_t>(column.begin(), column.begin() + 5)),
              (std::vector<std::int64_t>{1, 1, 1, 1, 0}));
  }
  tileSet same = emptyTiles(14, 30);
  // Direction 2 is not one of the handled sides, so the grid stays as it was.
  addBoundaryWeights(same, 2, 4);
  EXPECT_EQ(same, emptyTiles(14, 30));
}

}  // namespace
}  // namespace trelo::structure::room
