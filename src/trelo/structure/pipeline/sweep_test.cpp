// test-label: slow
// The invariants over 200 seeds per level type 1 to 3 and climate 0 to 2,
// difficulties spread over 0 to 12; and every level the campaign offers
// walked to its exit (finishable_test.h). Each type and climate (zone and
// type) is a test of its own, so that the test runner spreads them over the
// machine's cores in separate processes: generation works on process-wide
// state (the scene, the world tree, the node pools) and runs one level at a
// time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <tuple>

#include "trelo/structure/pipeline/finishable_test.h"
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

// Every level the campaign offers can be finished: 150 seeds per zone and
// level type. TRELO_FINISH_SEEDS=from,to sweeps other seeds, and
// TRELO_FINISH_LOG=file appends one line per level (zone, type, seed, digest,
// broken rules) to the file, for comparing levels across changes.
class FinishableSweep
    : public PipelineTest,
      public ::testing::WithParamInterface<std::tuple<std::int64_t, std::int64_t>> {};

TEST_P(FinishableSweep, CampaignLevels) {
  const auto [zone, type] = GetParam();
  std::int64_t from = 0, to = 150;
  if (const char* seeds = std::getenv("TRELO_FINISH_SEEDS")) {
    const std::string text = seeds;
    from = std::atoll(text.c_str());
    to = std::atoll(text.substr(text.find(',') + 1).c_str());
  }
  std::ofstream log;
  if (const char* file = std::getenv("TRELO_FINISH_LOG")) log.open(file, std::ios::app);
  std::map<std::string, std::int64_t> broken;
  for (std::int64_t seed = from; seed < to; ++seed) {
    freshScene();
    const CampaignLevel c{zone, type, seed};
    const Generated g = c.generate();
    const auto faults = finishableFaults(g, c.climate(), c.keycard());
    if (log.is_open()) {
      log << zone << " " << type << " " << seed << " " << std::hex << levelDigest(g) << std::dec;
      for (const auto& f : faults) log << " | " << f;
      log << "\n";
    }
    for (const auto& f : faults) {
      ++broken[f.substr(0, f.find(':'))];
      ADD_FAILURE() << c.name() << ": " << f;
    }
  }
  for (const auto& [rule, n] : broken) std::cerr << rule << ": " << n << " levels\n";
}

INSTANTIATE_TEST_SUITE_P(ZonesAndTypes, FinishableSweep,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(StandardLevelType, LargeLevelType,
                                                              CellarLevelType)),
                         [](const auto& info) {
                           return "Zone" + std::to_string(std::get<0>(info.param)) + "Type" +
                                  std::to_string(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace trelo::structure::pipeline
