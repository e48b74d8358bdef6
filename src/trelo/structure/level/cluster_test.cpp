// test-label: unit
#include "trelo/structure/level/cluster.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <vector>

#include "trelo/structure/level/fixture_test.h"

namespace trelo::structure::level {
namespace {

using ClusterTest = LevelTest;

// A level of w by h cells with a block of bw by bh plain floor at (2, 2),
// a grate and a sink beside it.
TileLevel floorBlock(std::int64_t bw, std::int64_t bh) {
  TileLevel lv = newTileLevel(bw + 6, bh + 6);
  for (std::int64_t x = 2; x < 2 + bw; ++x) {
    for (std::int64_t y = 2; y < 2 + bh; ++y) setGround(lv, x, y, FloorTileID);
  }
  setGround(lv, 1, 2, tile::GrateTileID);
  setGround(lv, 2, 1, SinkTileID);
  return lv;
}

std::map<tile::ID, std::int64_t> counts(const TileLevel& lv) {
  std::map<tile::ID, std::int64_t> out;
  for (const auto& column : lv[GroundLayer]) {
    for (const auto& t : column) ++out[tile::Id(t)];
  }
  return out;
}

// 100 cells, four kinds of 0.25: kinds 1 to 3 aim at 25 cells each; a patch
// (at most 8 by 8) never takes a kind past its share by more than one patch,
// the passes stop once a whole pass finds no plain floor, and other tiles
// are never touched. Over many seeds each kind lands near its share (the
// first kind painted of a pass overshoots most: about 37, 29 and 21).
TEST_F(ClusterTest, KindsReachTheirShares) {
  double sum[4] = {0, 0, 0, 0};
  const int seeds = 40;
  for (int seed = 0; seed < seeds; ++seed) {
    SeedGeneration(seed);
    TileLevel lv = floorBlock(10, 10);
    ClusterFloors(lv, BaseClimate, {0.25, 0.25, 0.25, 0.25});
    auto c = counts(lv);
    EXPECT_EQ(c[6] + c[8] + c[9] + c[10], 100);
    EXPECT_EQ(c[tile::GrateTileID], 1);
    EXPECT_EQ(c[SinkTileID], 1);
    for (const tile::ID id : {8, 9, 10}) {
      EXPECT_LT(c[id], 25 + 64) << "seed " << seed;
    }
    sum[0] += static_cast<double>(c[6]);
    sum[1] += static_cast<double>(c[8]);
    sum[2] += static_cast<double>(c[9]);
    sum[3] += static_cast<double>(c[10]);
  }
  for (int k = 1; k < 4; ++k) {
    EXPECT_GT(sum[k] / seeds, 15) << k;
    EXPECT_LT(sum[k] / seeds, 45) << k;
  }
}

TEST_F(ClusterTest, TheForestPaintsOnlyItsTwoVariants) {
  for (int seed = 0; seed < 20; ++seed) {
    SeedGeneration(seed);
    TileLevel lv = floorBlock(12, 12);
    ClusterFloors(lv, ForestClimate, {1.0 / 3, 1.0 / 3, 1.0 / 3});
    auto c = counts(lv);
    EXPECT_EQ(c[10], 0);
    EXPECT_GT(c[8], 0);
    EXPECT_GT(c[9], 0);
  }
}

// One kind, no kinds (the boss climate has no floor kinds) and a level
// without plain floor paint nothing.
TEST_F(ClusterTest, NothingToPaint) {
  for (const auto& shares : {std::vector<double>{1.0}, std::vector<double>{}}) {
    TileLevel lv = floorBlock(5, 5);
    ClusterFloors(lv, BossClimate, shares);
    EXPECT_EQ(counts(lv)[6], 25);
  }
  TileLevel bare = newTileLevel(5, 5);
  setGround(bare, 2, 2, tile::GrateTileID);
  ClusterFloors(bare, BaseClimate, {0.25, 0.25, 0.25, 0.25});
  EXPECT_EQ(counts(bare)[tile::GrateTileID], 1);
  EXPECT_EQ(validFloors.count(BossClimate), 0u);
  EXPECT_EQ(validFloors.at(BaseClimate), 4);
  EXPECT_EQ(validFloors.at(ForestClimate), 3);
}

// A level repeats from its seed.
TEST_F(ClusterTest, RepeatsFromTheSeed) {
  auto paint = [] {
    SeedGeneration(11);
    TileLevel lv = floorBlock(15, 9);
    ClusterFloors(lv, BaseClimate, {0.25, 0.25, 0.25, 0.25});
    std::vector<tile::ID> ids;
    for (const auto& column : lv[GroundLayer]) {
      for (const auto& t : column) ids.push_back(tile::Id(t));
    }
    return ids;
  };
  EXPECT_EQ(paint(), paint());
}

}  // namespace
}  // namespace trelo::structure::level
