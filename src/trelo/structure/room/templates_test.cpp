// test-label: unit
#include "trelo/structure/room/templates.h"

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

// Fields that no template sets.
void expectPlainFields(const Room& r) {
  // These are the fields the header says templates leave zero or empty; the walled-rectangle test
  // checks them on both a patrolled and an unpatrolled room.
  EXPECT_EQ(r.Point, (Point{0, 0}));
  EXPECT_FALSE(r.Fake || r.LevelStart || r.LevelEnd);
  EXPECT_TRUE(r.DoodadRemove.empty());
  EXPECT_TRUE(r.DoodadPoints.empty());
  EXPECT_EQ(r.Lock, 0);
  EXPECT_TRUE(r.Producers.empty());
  EXPECT_TRUE(r.Outline.empty());
}

TEST(WalledRectangles, SinglePatrolBaseTiledAndDefault) {
  const Room single = singlePatrolRoom(9, 9, {});
  // With no exits, the walled rectangle's ground is exactly the all-floor grid of the same size.
  EXPECT_EQ(Ground(single.Tiles), Ground(setAllFloors(9, 9)));
  // The single patrol node is the middle cell (9/2, 9/2) = (4, 4).
  EXPECT_EQ(single.PathNodes, (std::vector<Point>{{4, 4}}));
  EXPECT_EQ(single.PatrolWeight, 1);
  EXPECT_TRUE(single.DoodadRects.empty());
  expectPlainFields(single);

  // A two-cell exit on the left wall, in rows 3 and 4.
  const std::vector<Rect> exits = {{{0, 3}, {0, 4}}};
  const Room base = baseTiledRoom(9, 9, exits);
  EXPECT_TRUE(base.PathNodes.empty());
  EXPECT_EQ(base.PatrolWeight, 1);
  EXPECT_EQ(base.Exit, exits);
  // Tiles is indexed layer, x, y; the exit puts a left door into layer 1 at (0, 3).
  EXPECT_EQ(base.Tiles[1][0][3], LeftDoorTileID);
  expectPlainFields(base);

  const auto [grid, nodes] = defaultRectangleRoom(9, 9, exits);
  // defaultRectangleRoom gives the same grid as baseTiledRoom with the same exits, and returns the
  // centre cell that baseTiledRoom leaves off.
  EXPECT_EQ(grid, base.Tiles);
  EXPECT_EQ(nodes, (std::vector<Point>{{4, 4}}));
}

TEST(CutRectangles, TopOpenRoom) {
  const Room r = topOpenRoom(10, 8, {{{0, 3}, {0, 4}}});
  // Rows 1 and 2 show the two top-corner holes, and rows 5 and 6 the bottom-middle hole at columns
  // 4 to 6. Rows 3 and 4 open at column 0, where the exit cuts the left wall.
  EXPECT_EQ(Ground(r.Tiles), (Rows{"##########", "###....###", "###....###", ".........#",
                                   ".........#", "#...###..#", "#...###..#", "##########"}));
  // The patrol node is (10/2, 8/2) = (5, 4).
  EXPECT_EQ(r.PathNodes, (std::vector<Point>{{5, 4}}));
}

TEST(CutRectangles, BottomWideRoomWidensDownwards) {
  const Room r = bottomWideRoom(16, {});
  ASSERT_EQ(r.Tiles[0].size(), 16u);
  // Tiles[0] counts columns (16) and each column counts rows: 16/2 + 3 = 11.
  ASSERT_EQ(r.Tiles[0][0].size(), 11u);
  const Rows rows = Ground(r.Tiles);
  EXPECT_EQ(rows[1], "################");
  EXPECT_EQ(rows[2], "#######..#######");
  // The floor grows by two cells a row from row 2: 2 cells in row 2, 8 in row 5, and by row 9 it
  // fills all 14 cells inside the walls.
  EXPECT_EQ(rows[5], "####........####");
  EXPECT_EQ(rows[9], "#..............#");
  // The node is (16/2, 11/2) = (8, 5).
  EXPECT_EQ(r.PathNodes, (std::vector<Point>{{8, 5}}));
  EXPECT_EQ(r.PatrolWeight, 1);
}

TEST(CutRectangles, ConstrainedCenterRoom) {
  const Room r = constrainedCenterRoom(34, 18, {});
  for (std::int64_t y = 1; y <= 16; ++y) {
    for (std::int64_t x = 1; x <= 32; ++x) {
      // Columns 11 to 21 stay floor in every row and join the bands above and below the cleared
      // rows 4 to 12.
      const bool cleared = y >= 4 && y <= 12 && (x <= 10 || x >= 22);
      EXPECT_EQ(ground(r, x, y), cleared ? NoTileID : FloorTileID) << x << ", " << y;
    }
  }
  EXPECT_TRUE(r.PathNodes.empty());
}

TEST(CutRectangles, ElementRoomHasAGappedWallAndASinkStrip) {
  const Room r = elementRoom(20, 16, {});
  for (std::int64_t y = 1; y <= 14; ++y) {
    // Columns 14 and 15, six from the right of a width of 20, are the wall; it opens only at rows
    // 7 and 8, around h/2 = 8.
    const std::int64_t wall = (y == 7 || y == 8) ? FloorTileID : NoTileID;
    EXPECT_EQ(ground(r, 14, y), wall) << y;
    EXPECT_EQ(ground(r, 15, y), wall) << y;
    // The sink strip in column 16 stops one row short of the top and bottom interior rows.
    EXPECT_EQ(ground(r, 16, y), y >= 2 && y <= 13 ? SinkTileID : FloorTileID) << y;
    EXPECT_EQ(ground(r, 13, y), FloorTileID) << y;
  }
}

TEST(DoodadedRandRoom, OneRectanglePerTypeAndExitsOnlyWhenAsked) {
  // A fixed seed makes the room's random draws repeat from run to run.
  SeedGeneration(21);
  const std::vector<doodad::Type> types = {doodad::CrateDoodadType, doodad::FlagDoodadType,
                                           doodad::Crate2DoodadType};
  // The map has no entry for key 2, and the room gets no exits.
  const Room none = doodadedRandRoom(20, 16, {{1, 3}}, types);
  EXPECT_TRUE(none.Exit.empty());
  ASSERT_EQ(none.DoodadRects.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const doodad::Rect& d = none.DoodadRects[i];
    // Each doodad rectangle spans the whole 20 by 16 room.
    EXPECT_EQ(d.Rect, (Rect{{0, 0}, {20, 16}}));
    EXPECT_THAT(d.Count, testing::AnyOf(1, 2));
    EXPECT_EQ(d.DoodadType, types[i]);
    EXPECT_FALSE(d.UpperWall);
  }
  EXPECT_EQ(none.PatrolWeight, 15);
  ASSERT_FALSE(none.PathNodes.empty());
  EXPECT_EQ(none.PathNodes[0], (Point{10, 8}));

  // Generation's console output is captured and thrown away so it does not clutter the test log.
  testing::internal::CaptureStdout();
  for (std::int64_t seed = 1; seed <= 10; ++seed) {
    SeedGeneration(seed);
    const Room r = doodadedRandRoom(20, 16, {{2, 2}}, {});
    EXPECT_EQ(r.Exit.size(), 2u) << seed;
    for (const Rect& e : r.Exit) {
      // Each exit is two cells long, so its longer side spans one step.
      EXPECT_EQ(std::max(e.Max.X - e.Min.X, e.Max.Y - e.Min.Y), 1);
      // Layer 1 at the exit's first cell is not NoTileID.
      EXPECT_NE(r.Tiles[1][static_cast<std::size_t>(e.Min.X)][static_cast<std::size_t>(e.Min.Y)],
                NoTileID);
    }
    // Patrol nodes after the centre are interior floor.
    for (std::size_t i = 1; i < r.PathNodes.size(); ++i) {
      EXPECT_EQ(ground(r, r.PathNodes[i].X, r.PathNodes[i].Y), FloorTileID);
    }
  }
  testing::internal::GetCapturedStdout();
}

TEST(SupplyCloset, WideClosetWithoutAndWithTheOptionalExit) {
  bool sawPlain = false, sawOptional = false;
  // An optional exit comes about one time in ten, so seeds are tried until both layouts have been
  // seen, giving up after 200.
  for (std::int64_t seed = 1; seed <= 200 && !(sawPlain && sawOptional); ++seed) {
    SeedGeneration(seed);
    const Room r = supplyCloset(9, 5, doodad::SupplyDoodadType);
    ASSERT_EQ(r.DoodadRects.size(), 1u);
    EXPECT_EQ(r.DoodadRects[0].Count, 8);
    EXPECT_EQ(r.DoodadRects[0].DoodadType, doodad::SupplyDoodadType);
    EXPECT_EQ(r.PatrolWeight, 30);
    // Doodads and patrol route lie in opposite halves.
    const bool top = r.DoodadRects[0].Rect == Rect{{1, 1}, {8, 2}};
    EXPECT_TRUE(top || r.DoodadRects[0].Rect == (Rect{{1, 2}, {8, 4}}));
    EXPECT_EQ(r.PathNodes, top ? (std::vector<Point>{{4, 3}, {2, 2}, {7, 2}})
                               : (std::vector<Point>{{4, 1}, {2, 2}, {7, 2}}));
    const Rows objects = Objects(r.Tiles);
    if (r.Exit.size() == 2) {
      sawPlain = true;
      // The two-cell exits sit in rows 1 and 2 of the short walls, columns 0 and 8.
      EXPECT_EQ(r.Exit, (std::vector<Rect>{{{0, 1}, {0, 2}}, {{8, 1}, {8, 2}}}));
      EXPECT_EQ(objects, (Rows{"---------", "L-------R", "L-------R", "---------", "---------"}));
      EXPECT_EQ(Ground(r.Tiles),
                (Rows{"#########", ".........", ".........", "#.......#", "#########"}));
    } else {
      sawOptional = true;
      ASSERT_EQ(r.Exit.size(), 3u);
      // When present, the optional exit is first in the list.
      const Rect optional = r.Exit[0];
      // It sits at column 9/2 = 4 of either the top or the bottom wall.
      EXPECT_TRUE(optional == (Rect{{4, 0}, {4, 0}}) || optional == (Rect{{4, 4}, {4, 4}}));
      EXPECT_EQ(r.Tiles[1][4][static_cast<std::size_t>(optional.Min.Y)], TallDoorTileID);
      EXPECT_EQ(ground(r, 4, optional.Min.Y), FloorTileID);
    }
  }
  EXPECT_TRUE(sawPlain);
  EXPECT_TRUE(sawOptional);
}

TEST(SupplyCloset, TallClosetTurnsTheLayout) {
  SeedGeneration(2);
  const Room r = supplyCloset(5, 9, doodad::CrateDoodadType);
  // The 5 by 9 closet puts its short walls on top and bottom, so the two-cell exits span columns 1
  // and 2. IsSupersetOf still passes when the seed adds an optional third exit.
  EXPECT_THAT(r.Exit, testing::IsSupersetOf({Rect{{1, 0}, {2, 0}}, Rect{{1, 8}, {2, 8}}}));
  EXPECT_EQ(r.Tiles[1][1][0], TallDoorTileID);
  EXPECT_EQ(r.Tiles[1][2][8], TallDoorTileID);
  const bool left = r.DoodadRects[0].Rect == Rect{{1, 1}, {2, 8}};
  // The doodads take the left or the right half, and the patrol route's first node goes to the
  // other side, (3, 4) or (1, 4).
  EXPECT_TRUE(left || r.DoodadRects[0].Rect == (Rect{{2, 1}, {4, 8}}));
  EXPECT_EQ(r.PathNodes, left ? (std::vector<Point>{{3, 4}, {2, 6}, {2, 3}})
                              : (std::vector<Point>{{1, 4}, {2, 6}, {2, 3}}));
}

}  // namespace
}  // namespace trelo::structure::room
