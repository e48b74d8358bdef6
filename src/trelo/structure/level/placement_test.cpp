// test-label: unit
#include "trelo/structure/level/placement.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "trelo/structure/level/fixture_test.h"

namespace trelo::structure::level {
namespace {

using PlacementTest = LevelTest;

doodad::Rect request(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1,
                     std::int64_t count, doodad::Type type, bool upper = false) {
  return {{{x0, y0}, {x1, y1}}, count, type, upper};
}

// A w by h level with plain floor on every cell off the edge ring.
TileLevel floored(std::int64_t w, std::int64_t h) {
  TileLevel lv = newTileLevel(w, h);
  for (std::int64_t x = 1; x < w - 1; ++x) {
    for (std::int64_t y = 1; y < h - 1; ++y) setGround(lv, x, y, FloorTileID);
  }
  return lv;
}

IntGrid grid(std::int64_t w, std::int64_t h, std::int64_t v = 0) {
  return IntGrid(static_cast<std::size_t>(w),
                 std::vector<std::int64_t>(static_cast<std::size_t>(h), v));
}

std::map<std::pair<std::int64_t, std::int64_t>, tile::ID> objects(const TileLevel& lv,
                                                                  std::size_t l = ObjectLayer) {
  std::map<std::pair<std::int64_t, std::int64_t>, tile::ID> out;
  for (std::size_t x = 0; x < lv[l].size(); ++x) {
    for (std::size_t y = 0; y < lv[l][x].size(); ++y) {
      if (lv[l][x][y] != nullptr) {
        out[{static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)}] = lv[l][x][y]->Id();
      }
    }
  }
  return out;
}

TEST_F(PlacementTest, UsableGrounds) {
  struct Case {
    tile::ID ground;
    bool usable;
  };
  for (const Case c :
       {Case{6, true}, Case{8, true}, Case{12, true}, Case{9, false}, Case{10, false},
        Case{SinkTileID, false}, Case{13, false}, Case{32, false}}) {
    TileLevel lv = newTileLevel(3, 3);
    setGround(lv, 1, 1, c.ground);
    EXPECT_EQ(!InvalidCollisionTile(lv, 1, 1), c.usable) << c.ground;
  }
  TileLevel lv = floored(4, 4);
  EXPECT_TRUE(InvalidCollisionTile(lv, 0, 0));              // empty ground
  lv[ObjectLayer][1][1] = std::make_shared<tile::Basic>();  // any tile, even an empty one
  EXPECT_TRUE(InvalidCollisionTile(lv, 1, 1));
  lv[GroundLayer][2][2]->SetPatrolNode(true);
  EXPECT_TRUE(InvalidCollisionTile(lv, 2, 2));
  EXPECT_FALSE(InvalidCollisionTile(lv, 1, 2));
  // Outside the level nothing is usable.
  for (const auto& [x, y] : {std::pair{-1, 1}, {1, -1}, {4, 1}, {1, 4}}) {
    EXPECT_TRUE(InvalidCollisionTile(lv, x, y)) << x << ", " << y;
  }
}

// Standing crates take distinct free cells, never a patrol node, write the
// path weight on solid doodads (assigned, so 0 clears), and a request for
// more than there is room for places what fits.
TEST_F(PlacementTest, StandingSingleCells) {
  for (const std::int64_t pathWeight : {1000, 0}) {
    TileLevel lv = floored(6, 6);
    lv[GroundLayer][2][2]->SetPatrolNode(true);
    lv[GroundLayer][3][3]->SetPatrolNode(true);
    IntGrid weights = grid(6, 6, 7);
    // Frame: the level cells (1, 1) to (4, 4); the request all of it.
    PlaceDoodads(lv, request(0, 0, 4, 4, 20, doodad::CrateDoodadType), 1, 1, 4, 4, BaseClimate,
                 weights, pathWeight, flagWalls(lv));
    const auto placed = objects(lv);
    EXPECT_EQ(placed.size(), 14u);
    for (const auto& [cell, id] : placed) {
      EXPECT_EQ(id, CrateTileID);
      EXPECT_FALSE(cell.first == 2 && cell.second == 2);
      EXPECT_FALSE(cell.first == 3 && cell.second == 3);
      EXPECT_EQ(
          weights[static_cast<std::size_t>(cell.first)][static_cast<std::size_t>(cell.second)],
          pathWeight);
    }
    EXPECT_EQ(weights[2][2], 7);
  }
}

TEST_F(PlacementTest, ZeroRequestsChangeNothing) {
  TileLevel lv = floored(6, 6);
  IntGrid weights = grid(6, 6, 3);
  const WallGrid walls = flagWalls(lv);
  PlaceDoodads(lv, request(0, 0, 6, 6, 0, doodad::CrateDoodadType), 0, 0, 6, 6, BaseClimate,
               weights, 1000, walls);
  PlaceDoodads(lv, request(0, 0, 6, 6, 0, doodad::SupplyDoodadType, true), 0, 0, 6, 6, BaseClimate,
               weights, 1000, walls);
  EXPECT_TRUE(objects(lv).empty());
  EXPECT_TRUE(objects(lv, WallHungLayer).empty());
  EXPECT_EQ(weights, grid(6, 6, 3));
}

// Wall-hung doodads go on the wall face above a ground tile with a picture:
// never on row 0, never above a door, never on the last row (no cell below).
TEST_F(PlacementTest, WallHungCandidates) {
  TileLevel lv = newTileLevel(8, 6);
  // Floor on row 1 below row 0; a door below (4, 2); floor on row 3 under
  // (5, 2), (6, 2).
  setGround(lv, 1, 1, FloorTileID);
  setGround(lv, 4, 3, FloorTileID);
  lv[ObjectLayer][4][3] = makeTile(BaseClimate, TallDoorTileID);
  setGround(lv, 5, 3, FloorTileID);
  setGround(lv, 6, 3, FloorTileID);
  WallGrid walls = flagWalls(lv);
  walls[2][5][1] = true;  // a flag on the last row: its cell below is outside
  IntGrid weights = grid(8, 6);
  PlaceDoodads(lv, request(0, 0, 8, 6, 10, doodad::SupplyDoodadType, true), 0, 0, 8, 6, BaseClimate,
               weights, 1000, walls);
  const auto hung = objects(lv, WallHungLayer);
  const std::map<std::pair<std::int64_t, std::int64_t>, tile::ID> want = {{{5, 1}, SupplyTileID},
                                                                          {{6, 1}, SupplyTileID}};
  EXPECT_EQ(hung, want);
  EXPECT_TRUE(objects(lv).size() == 1u);  // only the door
  EXPECT_EQ(weights, grid(8, 6));
}

// Encoders and supply stations have no picture on a basic tile, yet a later
// wall-hung request never replaces them: a draw that lands on a hung doodad
// is drawn again among the free cells, and with none free nothing is placed.
// A blank tile (id 0) holds nothing and may be replaced.
TEST_F(PlacementTest, WallHungKeepsWhatHangsThere) {
  for (const tile::ID held : {SupplyTileID, tile::GreenEncoderTileID, tile::CrateTileID}) {
    for (int seed = 0; seed < 20; ++seed) {
      SeedGeneration(seed);
      // Floor on row 2 under the wall cells (1..4, 1); their faces hang on row 0.
      TileLevel lv = newTileLevel(6, 4);
      for (std::int64_t x = 1; x <= 4; ++x) setGround(lv, x, 2, FloorTileID);
      const WallGrid walls = flagWalls(lv);
      IntGrid weights = grid(6, 4);
      lv[WallHungLayer][2][0] = makeTile(BaseClimate, held);
      lv[WallHungLayer][3][0] = makeTile(BaseClimate, held);
      PlaceDoodads(lv, request(0, 0, 6, 4, 2, doodad::BlueEncoderDoodadType, true), 0, 0, 6, 4,
                   BaseClimate, weights, 0, walls);
      const std::map<std::pair<std::int64_t, std::int64_t>, tile::ID> want = {
          {{1, 0}, tile::BlueEncoderTileID},
          {{2, 0}, held},
          {{3, 0}, held},
          {{4, 0}, tile::BlueEncoderTileID}};
      EXPECT_EQ(objects(lv, WallHungLayer), want) << held << " seed " << seed;
      // No free face left: the next request hangs nothing.
      PlaceDoodads(lv, request(0, 0, 6, 4, 1, doodad::PurpleEncoderDoodadType, true), 0, 0, 6, 4,
                   BaseClimate, weights, 0, walls);
      EXPECT_EQ(objects(lv, WallHungLayer), want) << held << " seed " << seed;
    }
  }
  TileLevel lv = newTileLevel(3, 4);
  setGround(lv, 1, 2, FloorTileID);
  lv[WallHungLayer][1][0] = makeTile(BaseClimate, tile::NoTileID);
  IntGrid weights = grid(3, 4);
  PlaceDoodads(lv, request(0, 0, 3, 4, 1, doodad::BlueEncoderDoodadType, true), 0, 0, 3, 4,
               BaseClimate, weights, 0, flagWalls(lv));
  ASSERT_NE(lv[WallHungLayer][1][0], nullptr);
  EXPECT_EQ(lv[WallHungLayer][1][0]->Id(), tile::BlueEncoderTileID);
}

// Doodads of several cells: the mask's cells must be usable; fake parts of
// id + 57 go on the mask's other cells, the doodad's own tile on the anchor,
// its picture moved up to the top row, and the path weight times its height
// on every mask cell.
TEST_F(PlacementTest, MultiCellDoodads) {
  struct Case {
    doodad::Type type;
    std::vector<std::pair<std::int64_t, std::int64_t>> fakes;  // relative to the anchor
    tile::ID id, fake;
    bool weighted;
    double up;
  };
  const std::vector<Case> cases = {
      {doodad::DistillerDoodadType, {{1, 0}}, 18, 75, true, 48},
      {doodad::BossTerminalDoodadType, {{0, -1}, {1, -1}, {1, 0}}, 22, 79, true, 16},
      {doodad::BossScreenDoodadType, {}, 19, 0, false, 16},
  };
  for (const Case& c : cases) {
    const doodad::Desc d = doodad::DescriptionOf(BaseClimate, c.type);
    TileLevel lv = floored(8, 8);
    IntGrid weights = grid(8, 8);
    // The request is one anchor cell: (3, 5).
    PlaceDoodads(lv, request(3, 5, 4, 6, 1, c.type), 0, 0, 8, 8, BaseClimate, weights, 10,
                 flagWalls(lv));
    std::map<std::pair<std::int64_t, std::int64_t>, tile::ID> want = {{{3, 5}, c.id}};
    for (const auto& [dx, dy] : c.fakes) want[{3 + dx, 5 + dy}] = c.fake;
    EXPECT_EQ(objects(lv), want) << c.id;
    for (const auto& [cell, id] : want) {
      EXPECT_EQ(
          weights[static_cast<std::size_t>(cell.first)][static_cast<std::size_t>(cell.second)],
          c.weighted ? d.H * 10 : 0)
          << c.id;
    }
    const auto r = lv[ObjectLayer][3][5]->GetR();
    ASSERT_NE(r, nullptr) << c.id;
    EXPECT_EQ(r->GetY(), -c.up) << c.id;
  }
}

// A mask cell outside the level, or taken, or not floor, makes the anchor
// unusable; a second distiller never overlaps the first.
TEST_F(PlacementTest, MultiCellMasksNeedEveryCell) {
  {
    TileLevel lv = floored(8, 8);
    IntGrid weights = grid(8, 8);
    // Anchors on column 6 reach column 7, the empty edge; the terminal's
    // top row above row 0 is outside.
    PlaceDoodads(lv, request(6, 1, 7, 7, 5, doodad::DistillerDoodadType), 0, 0, 8, 8, BaseClimate,
                 weights, 10, flagWalls(lv));
    EXPECT_TRUE(objects(lv).empty());
    TileLevel top = newTileLevel(4, 3);
    setGround(top, 1, 0, FloorTileID);
    setGround(top, 2, 0, FloorTileID);
    PlaceDoodads(top, request(1, 0, 2, 1, 1, doodad::BossTerminalDoodadType), 0, 0, 4, 3,
                 BaseClimate, weights, 10, flagWalls(top));
    EXPECT_TRUE(objects(top).empty());
  }
  for (int seed = 0; seed < 10; ++seed) {
    SeedGeneration(seed);
    TileLevel lv = newTileLevel(6, 3);
    for (std::int64_t x = 1; x <= 3; ++x) setGround(lv, x, 1, FloorTileID);
    IntGrid weights = grid(6, 3);
    PlaceDoodads(lv, request(1, 1, 4, 2, 2, doodad::DistillerDoodadType), 0, 0, 6, 3, BaseClimate,
                 weights, 10, flagWalls(lv));
    EXPECT_EQ(objects(lv).size(), 2u) << seed;  // one distiller: anchor and fake part
  }
}

}  // namespace
}  // namespace trelo::structure::level
