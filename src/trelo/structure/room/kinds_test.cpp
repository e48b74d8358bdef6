// test-label: unit
#include "trelo/structure/room/kinds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/picture_test.h"
#include "trelo/structure/room/quiet_test.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {
namespace {

using Rows = std::vector<std::string>;
using Rects = std::vector<Rect>;
using Points = std::vector<Point>;

// Builds an exit rectangle from two corner cells.
Rect ex(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2) {
  return {{x1, y1}, {x2, y2}};
}

// Builds a doodad rectangle in the same field order as the builders use.
doodad::Rect dd(Rect area, std::int64_t count, doodad::Type t, bool hung) {
  return {area, count, t, hung};
}

std::int64_t object(const Room& r, std::int64_t x, std::int64_t y) {
  // Reads the object layer (index 1) at column x and row y, where doors are placed.
  return r.Tiles[1][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
}

// Builders print their door cells and log; keep the test output short.
class Kinds : public QuietTest {
 protected:
  // Builds with seeds 1, 2, ... until accept holds for the room (at most 2000
  // tries); fails the test when none does.
  template <class Build, class Accept>
  static Room findRoom(Build build, Accept accept) {
    // Each seed resets the generator, so an accepted room can be rebuilt from its seed alone.
    for (std::int64_t seed = 1; seed <= 2000; ++seed) {
      SeedGeneration(seed);
      Room r = build();
      if (accept(r)) return r;
    }
    ADD_FAILURE() << "no seed gave the wanted room";
    // After the failure is recorded this returns some room anyway, built from the generator state
    // seed 2000 left, so the caller's checks still run.
    return build();
  }
};

TEST_F(Kinds, GoodyBaseOfEachSide) {
  struct Case {
    std::int64_t side;
    Rect exit;
    Point node;
  };
  const Case cases[] = {{0, ex(2, 0, 3, 0), {2, 1}},
                        {1, ex(2, 6, 3, 6), {2, 3}},
                        {2, ex(0, 2, 0, 3), {1, 2}},
                        {3, ex(6, 2, 6, 3), {3, 2}}};
  for (const Case& c : cases) {
    // Seeding fixes only the lock draw; the layout depends on the side alone.
    SeedGeneration(c.side);
    const Room r = goodyBase(c.side);
    EXPECT_EQ(r.Exit, Rects{c.exit}) << c.side;
    EXPECT_EQ(r.PathNodes, Points{c.node}) << c.side;
    EXPECT_EQ(r.DoodadPoints.at(doodad::NeededGoodyLocation), (Points{{1, 3}}));
    EXPECT_EQ(r.DoodadPoints.at(doodad::WantedGoodyLocation), (Points{{5, 3}}));
    // 7*7*7/6 rounds down to 57 flag spots over the whole 7 by 7 room.
    EXPECT_EQ(r.DoodadRects,
              std::vector<doodad::Rect>{dd({{0, 0}, {7, 7}}, 57, doodad::FlagDoodadType, true)});
    EXPECT_EQ(r.DoodadRemove, (std::map<doodad::Type, bool>{{doodad::FlagDoodadType, true}}));
    EXPECT_GE(r.Lock, 0);
    EXPECT_LE(r.Lock, 4);
    // A nonzero object at the exit cell shows a door was placed there.
    EXPECT_EQ(object(r, c.exit.Min.X, c.exit.Min.Y) != 0, true);
  }
}

TEST_F(Kinds, SmallRoomsWithFixedLayouts) {
  // One seed for all four builders, whose layouts do not depend on the draws.
  SeedGeneration(3);
  const Room closet = getGoodyClosetRoom();
  EXPECT_EQ(closet.Exit, (Rects{ex(2, 4, 3, 4)}));
  EXPECT_EQ(closet.PathNodes, (Points{{2, 3}}));
  EXPECT_EQ(closet.DoodadPoints.at(doodad::WantedGoodyLocation), (Points{{2, 1}}));
  // The builder's crate rectangle comes first, then the flag reserve: 7*5*5/6 = 29.
  EXPECT_EQ(closet.DoodadRects,
            (std::vector<doodad::Rect>{dd({{2, 2}, {3, 3}}, 12, doodad::CrateDoodadType, false),
                                       dd({{0, 0}, {5, 5}}, 29, doodad::FlagDoodadType, true)}));

  const Room square = getEncoderSquare();
  EXPECT_EQ(square.Exit, (Rects{ex(0, 3, 0, 4), ex(8, 3, 8, 4)}));
  // The exit (0,3) gives ((0+9)/4, (3+7)/4) = (2, 2).
  EXPECT_EQ(square.PathNodes, (Points{{2, 2}}));
  EXPECT_EQ(square.DoodadPoints.at(doodad::EncoderLocation), (Points{{3, 0}, {4, 0}, {5, 0}}));
  // This builder sets no lock, so Lock keeps the value the base room gives it.
  EXPECT_EQ(square.Lock, 0);
  EXPECT_TRUE(square.DoodadRects.empty());

  const Room link = getLockedDoubleLink();
  EXPECT_EQ(link.PathNodes, (Points{{2, 5}}));
  // The flag count is 7*9*7/6 = 73.
  EXPECT_EQ(link.DoodadRects,
            (std::vector<doodad::Rect>{dd({{2, 2}, {7, 5}}, 31, doodad::CrateDoodadType, false),
                                       dd({{0, 0}, {9, 7}}, 73, doodad::FlagDoodadType, true)}));

  const Room placement = getPlacementRoom();
  EXPECT_EQ(placement.Exit, (Rects{ex(3, 8, 4, 8), ex(0, 3, 0, 4)}));
  // No node is set by the builder, so (4, 4) comes from singlePatrolRoom.
  EXPECT_EQ(placement.PathNodes, (Points{{4, 4}}));
  EXPECT_EQ(placement.PatrolWeight, 1);
  EXPECT_EQ(object(placement, 0, 3), LeftDoorTileID);
}

TEST_F(Kinds, EncoderRoomKeepsBothBottomExitsAndItsSpot) {
  std::set<std::size_t> sideCounts;
  for (std::int64_t seed = 1; seed <= 60; ++seed) {
    SeedGeneration(seed);
    const Room r = getEncoderRoom();
    ASSERT_GE(r.Exit.size(), 2u);
    ASSERT_LE(r.Exit.size(), 4u);
    // The first two exits are the bottom pair in either order.
    const std::set<std::int64_t> bottomX = {r.Exit[0].Min.X, r.Exit[1].Min.X};
    EXPECT_EQ(bottomX, (std::set<std::int64_t>{2, 9}));
    EXPECT_EQ(r.Exit[0].Min.Y, 5);
    // The node follows whichever bottom exit came first: (9,5) gives x 5, (2,5) gives x 3.
    EXPECT_EQ(r.PathNodes, (Points{{r.Exit[0].Min.X == 9 ? 5 : 3, 3}}));
    EXPECT_EQ(r.DoodadPoints.at(doodad::EncoderLocation), (Points{{6, 0}}));
    for (std::size_t i = 2; i < r.Exit.size(); ++i) {
      EXPECT_EQ(r.Exit[i].Min, r.Exit[i].Max);
      EXPECT_EQ(r.Exit[i].Min.Y, 3);
    }
    sideCounts.insert(r.Exit.size() - 2);
  }
  // Sixty seeds must cover all three side-exit counts drawn by Below(3).
  EXPECT_EQ(sideCounts, (std::set<std::size_t>{0, 1, 2}));
}

TEST_F(Kinds, TRoomOfWidth18) {
  bool sawFour = false;
  for (std::int64_t seed = 1; seed <= 80; ++seed) {
    SeedGeneration(seed);
    const Room r = getTRoom();
    // Only the width-18 form (a = 1) is checked, since its weight 27 = 3*18/2 and centre x 9
    // follow from it.
    if (width(r) != 18) continue;
    EXPECT_EQ(r.PatrolWeight, 27);
    ASSERT_TRUE(r.Exit.size() == 3 || r.Exit.size() == 4);
    EXPECT_EQ(r.PathNodes[0], (Point{9, height(r) / 2}));
    if (r.Exit.size() == 4) {
      sawFour = true;
      EXPECT_EQ(r.Exit[0].Min, r.Exit[0].Max);
      // Side exits are pushed before the main ones, so with four exits the first is the
      // single-cell side door on row 5.
      EXPECT_EQ(r.Exit[0].Min.Y, 5);
    }
  }
  EXPECT_TRUE(sawFour);
}

TEST_F(Kinds, LRoomMissingTheTopLeftQuadrant) {
  const Room r = findRoom(getLRoom, [](const Room& l) {
    // Width 10 means k = 0, no floor at (2,2) means the top-left quadrant is the missing one, and
    // three exits means the third-exit draw succeeded.
    return width(l) == 10 && ground(l, 2, 2) == NoTileID && l.Exit.size() == 3;
  });
  EXPECT_EQ(r.Exit, (Rects{ex(0, 6, 0, 7), ex(6, 0, 7, 0), ex(6, 8, 6, 8)}));
  // 3 * 10 / 2 = 15.
  EXPECT_EQ(r.PatrolWeight, 15);
  EXPECT_EQ(Ground(r.Tiles),
            (Rows{"######..##", "#####...##", "#####...##", "#####...##", "#####...##",
                  "#.......##", "........##", "........##", "######.###", "##########"}));
}

TEST_F(Kinds, ParallelRoomInBothForms) {
  const Room upright =
      findRoom(getParallelRoom, [](const Room& r) { return r.Exit[0].Min.Y == 0; });
  EXPECT_EQ(upright.Exit,
            (Rects{ex(2, 0, 3, 0), ex(2, 15, 3, 15), ex(13, 0, 14, 0), ex(13, 15, 14, 15)}));
  EXPECT_EQ(ground(upright, 3, 5), NoTileID);
  const Room lying = findRoom(getParallelRoom, [](const Room& r) { return r.Exit[0].Min.X == 0; });
  EXPECT_EQ(lying.Exit,
            (Rects{ex(0, 2, 0, 3), ex(15, 2, 15, 3), ex(0, 13, 0, 14), ex(15, 13, 15, 14)}));
  EXPECT_EQ(ground(lying, 5, 3), NoTileID);
  for (const Room* r : {&upright, &lying}) {
    EXPECT_EQ(r->PathNodes, (Points{{2, 2}, {2, 13}, {13, 13}, {13, 2}, {5, 5}, {10, 10}}));
    // The crate count comes from Below(10).
    EXPECT_LT(r->DoodadRects.at(0).Count, 10);
  }
}

TEST_F(Kinds, ProvingFloorIsTheSameEveryTime) {
  // Two different seeds must give the same room, since the builder draws nothing.
  SeedGeneration(5);
  Room a = getProvingFloor();
  SeedGeneration(6);
  Room b = getProvingFloor();
  EXPECT_EQ(a.PatrolWeight, 30);
  EXPECT_EQ(a.PathNodes[0], (Point{10, 10}));
  EXPECT_EQ(a.Tiles, b.Tiles);
  EXPECT_EQ(a.Exit, b.Exit);
  EXPECT_EQ(a.Exit,
            (Rects{ex(2, 0, 3, 0), ex(16, 0, 17, 0), ex(2, 18, 3, 18), ex(16, 18, 17, 18)}));
  const Rows g = Ground(a.Tiles);
  // Each string is one row of the ground layer, with # for wall and . for floor.
  EXPECT_EQ(g[1], "#.................##");
  EXPECT_EQ(g[3], "#..#####..######..##");
  EXPECT_EQ(g[6], "#..###.......###..##");
  EXPECT_EQ(g[8], "#.................##");
  EXPECT_EQ(g[18], "##..############..##");
  EXPECT_EQ(g[19], "####################");
}

TEST_F(Kinds, WarehouseHasOneBigRectangleOrFourShelves) {
  std::set<std::size_t> forms;
  for (std::int64_t seed = 1; seed <= 40; ++seed) {
    SeedGeneration(seed);
    const Room r = getWarehouse();
    EXPECT_GE(r.Exit.size(), 2u);
    EXPECT_LE(r.Exit.size(), 4u);
    // One rectangle marks the block form; anything else must be the four shelves.
    if (r.DoodadRects.size() == 1) {
      EXPECT_EQ(r.DoodadRects[0], dd({{4, 4}, {16, 8}}, 240, doodad::CrateDoodadType, false));
    } else {
      ASSERT_EQ(r.DoodadRects.size(), 4u);
      for (std::int64_t i = 0; i < 4; ++i) {
        EXPECT_EQ(r.DoodadRects[static_cast<std::size_t>(i)],
                  dd({{4 * i + 3, 2}, {4 * i + 5, 10}}, 36, doodad::CrateDoodadType, false));
      }
    }
    forms.insert(r.DoodadRects.size());
  }
  // Forty seeds must produce both forms.
  EXPECT_EQ(forms, (std::set<std::size_t>{1, 4}));
}

TEST_F(Kinds, CenterlessRoomOfSide22) {
  const Room r = findRoom(getCenterless,
                          [](const Room& c) { return width(c) == 22 && isExit(c.Exit, 10, 21); });
  EXPECT_TRUE(isExit(r.Exit, 11, 21));
  EXPECT_EQ(object(r, 10, 21), TallDoorTileID);
  // The shape of size 14 from (4, 4): its middle is gone, the floor around
  // it stays.
  EXPECT_EQ(ground(r, 10, 10), NoTileID);
  for (const Point p : Points{{3, 10}, {18, 10}, {10, 3}, {10, 18}, {3, 3}}) {
    EXPECT_EQ(ground(r, p.X, p.Y), FloorTileID) << p.X << " " << p.Y;
  }
  EXPECT_EQ(r.PatrolWeight, 1);
}

TEST_F(Kinds, OiledTroughsAreIdentical) {
  // Seeds 1 and 99 must agree, as the builder draws nothing.
  SeedGeneration(1);
  const Room a = getOiledTroughRoom();
  SeedGeneration(99);
  const Room b = getOiledTroughRoom();
  EXPECT_EQ(a.Tiles, b.Tiles);
  EXPECT_EQ(a.Exit, b.Exit);
  EXPECT_EQ(a.Exit.size(), 4u);
  EXPECT_EQ(a.PathNodes, (Points{{3, 4}, {7, 4}, {2, 7}}));
  ASSERT_EQ(a.Producers.size(), 1u);
  EXPECT_EQ(a.Producers[0].Product, tile::OilTileID);
  EXPECT_EQ(a.Producers[0].Angle, 180);
  EXPECT_EQ(a.Producers[0].Start, (Point{7, 2}));
  EXPECT_EQ(a.Producers[0].End, (Points{{1, 1}}));
}

TEST_F(Kinds, SmelterEndsWithItsRightExitAndSharesAnEnd) {
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    SeedGeneration(seed);
    const Room r = getSmelterRoom();
    ASSERT_TRUE(r.Exit.size() == 4 || r.Exit.size() == 5);
    // The fixed right exit is pushed after the shuffle, so it is always last.
    EXPECT_EQ(r.Exit.back(), ex(19, 4, 19, 4));
    ASSERT_EQ(r.Producers.size(), 3u);
    EXPECT_EQ(r.Producers[1].End, (Points{{16, 8}}));
    EXPECT_EQ(r.Producers[2].End, (Points{{16, 8}}));
    // The shared end of the second and third producers is a sink tile.
    EXPECT_EQ(ground(r, 16, 8), SinkTileID);
  }
}

TEST_F(Kinds, DistillRoomExits) {
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    SeedGeneration(seed);
    const Room r = getDistillRoom();
    EXPECT_TRUE(r.Exit.size() == 8 || r.Exit.size() == 9);
    ASSERT_EQ(r.Producers.size(), 2u);
    EXPECT_EQ(r.DoodadRects.size(), 4u);
    // 34 / 3 in integer division is 11.
    EXPECT_EQ(r.DoodadRects[2].Count, 11);
  }
}

TEST_F(Kinds, EntranceRoomOfNineBySeven) {
  const Room r =
      findRoom(getEntranceRoom, [](const Room& e) { return width(e) == 11 && height(e) == 9; });
  EXPECT_EQ(r.Exit.size(), 2u);
  EXPECT_EQ(r.PathNodes, (Points{{5, 4}}));
  EXPECT_EQ(r.PatrolWeight, 0);
  EXPECT_TRUE(r.LevelStart);
  EXPECT_FALSE(r.Outline.empty());
  EXPECT_EQ(r.DoodadRects,
            std::vector<doodad::Rect>{dd({{0, 0}, {9, 7}}, 2, doodad::SupplyDoodadType, true)});
  for (const Rect& e : r.Exit) {
    EXPECT_EQ(object(r, e.Min.X, e.Min.Y), TallDoorTileID);
    EXPECT_EQ(ground(r, e.Max.X, e.Max.Y), FloorTileID);
  }
}

TEST_F(Kinds, ExitRoomOfWidth13) {
  // Width 13 gives exits at x 2-3 and 9-10, and goody spots at x 3 and 9.
  const Room r = findRoom(getExitRoom, [](const Room& e) { return width(e) == 13; });
  const std::int64_t h = height(r);
  EXPECT_EQ(r.Exit, (Rects{ex(2, h - 1, 3, h - 1), ex(9, h - 1, 10, h - 1)}));
  EXPECT_EQ(r.DoodadPoints.at(doodad::NeededGoodyLocation), (Points{{3, h - 4}}));
  EXPECT_EQ(r.DoodadPoints.at(doodad::WantedGoodyLocation), (Points{{9, h - 4}}));
  // The crate reserve covers the whole room, with 7*13*h/6 spots.
  EXPECT_EQ(r.DoodadRects, std::vector<doodad::Rect>{dd({{0, 0}, {13, h}}, 7 * 13 * h / 6,
                                                        doodad::CrateDoodadType, false)});
  EXPECT_EQ(r.DoodadRemove, (std::map<doodad::Type, bool>{{doodad::CrateDoodadType, true}}));
  EXPECT_TRUE(r.LevelEnd);
}

// The boss screen room is padded with 4 void rows on top and 8 below; its
// exits, node and doodad rectangles move down with the room.
TEST_F(Kinds, BossScreenRoomAfterItsPadding) {
  const Room r = getBossScreenRoom();
  EXPECT_EQ(width(r), 14);
  // 30 rows of room plus 4 void rows above and 8 below.
  EXPECT_EQ(height(r), 42);
  // The builder's exit rows 1, 5 and 9 each move down by 4.
  EXPECT_EQ(r.Exit, (Rects{ex(0, 5, 0, 6), ex(13, 5, 13, 6), ex(0, 9, 0, 10), ex(13, 9, 13, 10),
                           ex(0, 13, 0, 14), ex(13, 13, 13, 14)}));
  for (const Rect& e : r.Exit) {
    for (std::int64_t y = e.Min.Y; y <= e.Max.Y; ++y) {
      EXPECT_EQ(object(r, e.Min.X, y), e.Min.X == 0 ? LeftDoorTileID : RightDoorTileID);
      EXPECT_EQ(ground(r, e.Min.X, y), FloorTileID);
    }
  }
  EXPECT_EQ(r.PathNodes, (Points{{7, 19}}));
  EXPECT_EQ(ground(r, 7, 19), FloorTileID);
  EXPECT_EQ(r.DoodadRects, (std::vector<doodad::Rect>{
                               dd({{5, 5}, {6, 6}}, 1, doodad::BossScreenDoodadType, true),
                               dd({{0, 4}, {14, 34}}, 490, doodad::CrateDoodadType, false)}));
  // The screen hangs on the top wall above the cut row.
  EXPECT_EQ(ground(r, 5, 4), NoTileID);
  EXPECT_EQ(ground(r, 5, 5), NoTileID);
  EXPECT_EQ(ground(r, 5, 6), FloorTileID);
  // Row 0 is padding above the room and row 41 is the last padding row below.
  EXPECT_EQ(ground(r, 5, 0), VoidTileID);
  EXPECT_EQ(ground(r, 5, 41), VoidTileID);
  EXPECT_TRUE(r.LevelStart);
  EXPECT_EQ(r.PatrolWeight, 0);
}

TEST_F(Kinds, TerminalRoomHasTwoExitsOneOnTop) {
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    SeedGeneration(seed);
    const Room r = getTerminalRoom();
    ASSERT_EQ(r.Exit.size(), 2u);
    // Any two of the three exits include one on row 0.
    EXPECT_TRUE(r.Exit[0].Min.Y == 0 || r.Exit[1].Min.Y == 0);
    EXPECT_EQ(r.DoodadRects, std::vector<doodad::Rect>{
                                 dd({{0, 0}, {8, 8}}, 1, doodad::BossTerminalDoodadType, false)});
    EXPECT_EQ(r.PatrolWeight, 15);
    EXPECT_EQ(r.PathNodes, (Points{{5, 5}}));
  }
}

TEST_F(Kinds, BottomWideRoomsKeepTwoOrThreeExits) {
  for (std::int64_t seed = 1; seed <= 30; ++seed) {
    SeedGeneration(seed);
    const Room oil = getOilFlowRoom();
    const Room water = getWaterFontRoom();
    // Both exit lists hold three entries, so two or three exits remain.
    EXPECT_TRUE(oil.Exit.size() == 2 || oil.Exit.size() == 3);
    EXPECT_TRUE(water.Exit.size() == 2 || water.Exit.size() == 3);
    EXPECT_EQ(oil.Producers.size(), 2u);
    EXPECT_EQ(water.Producers.size(), 1u);
  }
}

}  // namespace
}  // namespace trelo::structure::room
