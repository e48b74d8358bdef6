// test-label: slow
// The invariants over 200 seeds per level type 1 to 3 and climate 0 to 2,
// difficulties spread over 0 to 12.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "trelo/structure/pipeline/fixture_test.h"

namespace trelo::structure::pipeline {
namespace {

using PipelineSweep = PipelineTest;

TEST_F(PipelineSweep, TwoHundredSeedsPerTypeAndClimate) {
  Measured m;
  for (Climate climate : {BaseClimate, ForestClimate, BossClimate}) {
    for (std::int64_t type : {1, 2, 3}) {
      for (std::int64_t seed = 0; seed < 200; ++seed) {
        freshScene();
        SeedGeneration(100000 * type + 1000 * climate + seed);
        const std::int64_t difficulty = seed % 13;
        const doodad::Type keycard = seed % 5;
        auto [mix, size] = levelMix(type, 4 + seed % 7, climate);
        const Generated g = Generate(climate, difficulty, keycard, size, mix);
        checkLevel(g, climate, keycard, m,
                   "type " + std::to_string(type) + " climate " + std::to_string(climate) +
                       " seed " + std::to_string(seed));
        if (HasFatalFailure()) return;
      }
    }
  }
  std::cerr << "levels " << m.levels << ", wall spaces over passable cells "
            << m.wallSpacesOverPassable << ", pickups sharing a picture " << m.sharedPickupPictures
            << "\n";
}

}  // namespace
}  // namespace trelo::structure::pipeline
