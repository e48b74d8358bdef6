// test-label: slow
// The invariants over 200 seeds per level type 1 to 3 and climate 0 to 2,
// difficulties spread over 0 to 12. Each type and climate is a test of its
// own, so that the test runner spreads the nine over the machine's cores in
// separate processes: generation works on process-wide state (the scene, the
// world tree, the node pools) and runs one level at a time.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <tuple>

#include "trelo/structure/pipeline/fixture_test.h"

namespace trelo::structure::pipeline {
namespace {

class PipelineSweep : public PipelineTest,
                      public ::testing::WithParamInterface<std::tuple<std::int64_t, Climate>> {};

TEST_P(PipelineSweep, TwoHundredSeeds) {
  const auto [type, climate] = GetParam();
  Measured m;
  for (std::int64_t seed = 0; seed < 200; ++seed) {
    freshScene();
    SeedGeneration(100000 * type + 1000 * climate + seed);
    const std::int64_t difficulty = seed % 13;
    const doodad::Type keycard = seed % 5;
    auto [mix, size] = levelMix(type, 4 + seed % 7, climate);
    const Generated g = Generate(climate, difficulty, keycard, size, mix);
    checkLevel(g, climate, keycard, m,
               "type " + std::to_string(type) + " climate " + std::to_string(climate) + " seed " +
                   std::to_string(seed));
    if (HasFatalFailure()) return;
  }
  EXPECT_EQ(m.levels, 200);
  std::cerr << "type " << type << " climate " << climate << ": levels " << m.levels
            << ", wall spaces over passable cells " << m.wallSpacesOverPassable
            << ", pickups sharing a picture " << m.sharedPickupPictures
            << ", end room reachable through the locks " << m.locksSolvable << "\n";
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndClimates, PipelineSweep,
    ::testing::Combine(::testing::Values(StandardLevelType, LargeLevelType, CellarLevelType),
                       ::testing::Values(BaseClimate, ForestClimate, BossClimate)),
    [](const auto& info) {
      return "Type" + std::to_string(std::get<0>(info.param)) + "Climate" +
             std::to_string(std::get<1>(info.param));
    });

}  // namespace
}  // namespace trelo::structure::pipeline
