// test-label: unit
#include "trelo/structure/generation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "vorn/alg/random.h"

namespace trelo::structure {
namespace {

// Makes n draws below 1000 from level generation's generator, in order, so that two runs can be
// compared as whole vectors: equal vectors mean the stream repeated draw for draw.
std::vector<std::int64_t> draws(int n) {
  std::vector<std::int64_t> out;
  for (int i = 0; i < n; ++i) out.push_back(Below(1000));
  return out;
}

TEST(Generation, ASeedRepeatsItsDrawsAndAnotherDiffers) {
  SeedGeneration(7);
  const auto a = draws(20);
  SeedGeneration(7);
  EXPECT_EQ(draws(20), a);
  SeedGeneration(8);
  EXPECT_NE(draws(20), a);
}

// Generation keeps a stream of its own: after reseeding with 3, a hundred process-wide Uniform
// draws must leave generation's next Below exactly where it was.
TEST(Generation, ProcessWideDrawsLeaveTheStreamAlone) {
  SeedGeneration(3);
  const std::int64_t first = Below(1 << 30);
  SeedGeneration(3);
  for (int i = 0; i < 100; ++i) vorn::alg::Uniform();
  EXPECT_EQ(Below(1 << 30), first);
}

TEST(Generation, StartSeedsFromOneProcessWideDraw) {
  vorn::alg::Seed(11);
  StartGeneration();
  const auto a = draws(10);
  // The ten draws came from generation's stream, so this process-wide draw is placed only by what
  // StartGeneration took from the process-wide generator.
  const std::uint64_t next = vorn::alg::Global().Next();

  vorn::alg::Seed(11);
  StartGeneration();
  EXPECT_EQ(draws(10), a);
  // The start took exactly one draw from the process-wide generator.
  EXPECT_EQ(vorn::alg::Global().Next(), next);
}

TEST(Generation, RangesRepeatWithTheLevelSeed) {
  auto polls = [] {
    // The bounds are handed over high first, yet every poll below must lie between 3 and 9
    // inclusive.
    auto r = NewLinear(9, 3);
    std::vector<std::int64_t> out;
    for (int i = 0; i < 30; ++i) out.push_back(r->Poll());
    return out;
  };
  SeedGeneration(5);
  const auto a = polls();
  for (const std::int64_t v : a) {
    EXPECT_GE(v, 3);
    EXPECT_LE(v, 9);
  }
  SeedGeneration(5);
  EXPECT_EQ(polls(), a);
  SeedGeneration(6);
  EXPECT_NE(polls(), a);
}

// The seed source is asked once by RangeSeed and once by each of the two wide ranges, so three in
// all; the range with equal bounds 4 and 4 asks for none.
TEST(Generation, AnInstalledSeedSourceFeedsTheRangesAndEqualBoundsTakeNone) {
  int asked = 0;
  SetSeedSource([&asked] {
    ++asked;
    return std::int64_t{1234};
  });
  EXPECT_EQ(RangeSeed(), 1234);
  auto a = NewLinear(0, 1000000);
  auto b = NewLinear(0, 1000000);
  EXPECT_EQ(a->Poll(), b->Poll());
  EXPECT_EQ(NewLinear(4, 4)->Poll(), 4);
  EXPECT_EQ(asked, 3);

  // With the source removed, RangeSeed draws from generation's generator: its value equals that
  // generator's first Next after the same seed.
  SetSeedSource(nullptr);
  SeedGeneration(2);
  const std::int64_t fromStream = RangeSeed();
  SeedGeneration(2);
  EXPECT_EQ(static_cast<std::uint64_t>(fromStream), Generator().Next());
}

}  // namespace
}  // namespace trelo::structure
