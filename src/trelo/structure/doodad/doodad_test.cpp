// test-label: unit
#include "trelo/structure/doodad/doodad.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "trelo/structure/generation.h"

namespace trelo::structure::doodad {
namespace {

// Checks each described type except the health pickup, whose solidity differs by climate, in all
// three climates, including the boss climate read through the base tables.
TEST(Descriptions, EveryTypeAsCatalogued) {
  struct Case {
    Type t;
    Desc d;
  };
  const Case cases[] = {
      {CrateDoodadType, {25, false, true, false, 1, 1}},
      {Crate2DoodadType, {26, false, true, false, 1, 1}},
      {DistillerDoodadType, {18, false, true, false, 2, 4}},
      {BossTerminalDoodadType, {22, false, true, false, 2, 2}},
      {BossScreenDoodadType, {19, false, false, false, 4, 2}},
      {FlagDoodadType, {20, false, false, false, 1, 1}},
      {GreenEncoderDoodadType, {27, false, true, false, 1, 1}},
      {BlueEncoderDoodadType, {28, false, true, false, 1, 1}},
      {YellowEncoderDoodadType, {29, false, true, false, 1, 1}},
      {PurpleEncoderDoodadType, {30, false, true, false, 1, 1}},
      {AmmoPickupDoodadType, {24, true, true, false, 1, 1}},
      {SupplyDoodadType, {31, false, false, false, 1, 1}},
  };
  for (const Climate c : {BaseClimate, ForestClimate, BossClimate}) {
    for (const Case& k : cases) EXPECT_EQ(DescriptionOf(c, k.t), k.d) << c << " " << k.t;
  }
  // Thirteen entries: the types 0 to 13 without 7.
  EXPECT_EQ(Descriptions.at(BaseClimate).size(), 13u);
  EXPECT_EQ(Descriptions.at(ForestClimate).size(), 13u);
}

TEST(Descriptions, HealthPickupBlocksOnlyInTheBaseClimate) {
  EXPECT_EQ(DescriptionOf(BaseClimate, HealthPickupDoodadType),
            (Desc{23, true, true, false, 1, 1}));
  EXPECT_EQ(DescriptionOf(ForestClimate, HealthPickupDoodadType),
            (Desc{23, true, false, false, 1, 1}));
  // The boss climate reads the base table, where the health pickup is solid.
  EXPECT_TRUE(DescriptionOf(BossClimate, HealthPickupDoodadType).Solid);
}

TEST(Descriptions, MissingEntriesGiveTheEmptyDescription) {
  EXPECT_EQ(DescriptionOf(BaseClimate, 7), Desc{});  // an unlocked exit's encoder type
  EXPECT_EQ(DescriptionOf(BaseClimate, 14), Desc{});
  // Climate 5 has no table, so even a catalogued type gives the empty description.
  EXPECT_EQ(DescriptionOf(5, CrateDoodadType), Desc{});
}

// Boss levels ask for terminals and the screen; without descriptions there
// no terminal would spawn and the mission could never end.
TEST(Descriptions, TheBossClimateHasTerminalsAndTheScreen) {
  EXPECT_EQ(DescriptionOf(BossClimate, BossTerminalDoodadType).Id, BossTerminalTileID);
  EXPECT_EQ(DescriptionOf(BossClimate, BossScreenDoodadType).Id, BossScreenTileID);
  EXPECT_EQ(TypeOf(BossClimate, BossTerminalTileID), BossTerminalDoodadType);
}

// The index holds nine tile-type pairs, the same in every climate, and leaves the encoder tiles 27
// to 30 out.
TEST(Index, NinePairsAndNoEncoders) {
  const std::array<std::pair<ID, Type>, 9> pairs = {
      {{25, 0}, {26, 1}, {18, 2}, {22, 3}, {19, 4}, {20, 5}, {23, 6}, {24, 12}, {31, 13}}};
  for (const Climate c : {BaseClimate, ForestClimate, BossClimate}) {
    for (const auto& [tile, t] : pairs) EXPECT_EQ(TypeOf(c, tile), t) << c << " " << tile;
    for (ID tile = 27; tile <= 30; ++tile) EXPECT_FALSE(TypeOf(c, tile).has_value());
    EXPECT_FALSE(TypeOf(c, 0).has_value());
    // A tile shifted by FakePartTileIDOffset is not indexed, so it has no type.
    EXPECT_FALSE(TypeOf(c, 25 + FakePartTileIDOffset).has_value());
  }
  EXPECT_EQ(Index.at(BaseClimate).size(), 9u);
  // Every indexed tile leads back to a type described with that tile.
  for (const auto& [tile, t] : Index.at(BaseClimate))
    EXPECT_EQ(DescriptionOf(BaseClimate, t).Id, tile);
}

// Each mask must have H rows of W flags, per the description found through the index; the
// distiller gives four rows of two.
TEST(Collision, MasksMatchTheDescriptions) {
  const Mask distiller = Collision.at(DistillerTileID);
  EXPECT_EQ(distiller, (Mask{{false, false}, {false, false}, {false, false}, {true, true}}));
  EXPECT_EQ(Collision.at(BossTerminalTileID), (Mask{{true, true}, {true, true}}));
  // The boss screen covers four by two cells but is not solid, so it has no mask.
  EXPECT_FALSE(Collision.contains(BossScreenTileID));
  for (const auto& [tile, mask] : Collision) {
    const Desc d = DescriptionOf(BaseClimate, *TypeOf(BaseClimate, tile));
    ASSERT_EQ(static_cast<std::int64_t>(mask.size()), d.H) << tile;
    for (const auto& row : mask) EXPECT_EQ(static_cast<std::int64_t>(row.size()), d.W) << tile;
  }
}

TEST(RandLock, EachLockAFifthOfTheTimeAndItsEncoderIsKPlusSeven) {
  // A fixed seed makes the draws repeat from run to run.
  SeedGeneration(26);
  std::array<int, 5> counts{};
  constexpr int draws = 50000;
  for (int i = 0; i < draws; ++i) {
    const Type k = RandLock();
    ASSERT_GE(k, 0);
    ASSERT_LE(k, 4);
    ++counts[static_cast<std::size_t>(k)];
  }
  // With 50000 draws one share has a standard deviation near sqrt(0.2 * 0.8 / 50000), about
  // 0.0018, so the 0.01 tolerance is over five deviations wide.
  for (int k = 0; k < 5; ++k) {
    EXPECT_NEAR(static_cast<double>(counts[static_cast<std::size_t>(k)]) / draws, 0.2, 0.01) << k;
  }
  // Keycards 1 and 4 map to the first and last encoder types, 8 and 11.
  EXPECT_EQ(EncoderTypeOf(1), GreenEncoderDoodadType);
  EXPECT_EQ(EncoderTypeOf(4), PurpleEncoderDoodadType);
}

}  // namespace
}  // namespace trelo::structure::doodad
