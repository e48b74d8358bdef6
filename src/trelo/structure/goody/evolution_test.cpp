// test-label: slow
// The evolution really evolves: over 200 seeds, the sets GenerateGoodies
// would convert are at least 30 % better (lower) in mean fitness than random
// assignments of the same lengths.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/goody/goody.h"

namespace trelo::structure::goody {
namespace {

TEST(GoodyEvolution, ChosenSetsBeatRandomOnesOfTheSameLengths) {
  const GoodyOptions opt = goodyOptions(3, 6, 2);
  const auto shared = std::make_shared<const GoodyOptions>(opt);
  constexpr int seeds = 200;
  double evolved = 0, random = 0;
  for (int seed = 1; seed <= seeds; ++seed) {
    SeedGeneration(seed);
    const auto best = evolveGoodies(opt);
    ASSERT_NE(best, nullptr);
    ASSERT_GE(best->goodies.size(), 3u);
    ASSERT_LE(best->goodies.size(), 6u);
    evolved += static_cast<double>(GoodyFitness(*best));
    vorn::alg::Rand rng(seed + 100000);
    std::vector<Goody> goodies;
    for (std::size_t i = 0; i < best->goodies.size(); ++i) goodies.push_back(NewGoody(rng));
    random += static_cast<double>(GoodyFitness(GoodyAssignment(goodies, shared)));
  }
  evolved /= seeds;
  random /= seeds;
  std::printf("mean fitness over %d seeds: chosen %.2f, random %.2f\n", seeds, evolved, random);
  RecordProperty("evolved_mean", std::to_string(evolved));
  RecordProperty("random_mean", std::to_string(random));
  EXPECT_LE(evolved, 0.7 * random);
}

}  // namespace
}  // namespace trelo::structure::goody
