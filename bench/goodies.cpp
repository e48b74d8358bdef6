// bench-deps: trelo_structure_goody trelo_packaged vorn_fileutil task
// Goody assignment: one fitness evaluation (over a population of assignments
// of 3 to 5 goodies), and a whole GenerateGoodies(3, 6, 2), which runs all
// 1000 generations since fewer than eight goodies never reach fitness 0,
// measured against the same run with the literal rating (one spawned task
// and one channel per individual). The last benchmark reports how much the
// evolution gains: the mean fitness of the chosen sets over 200 seeds beside
// that of random assignments of the same lengths.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "fresh_scene.h"
#include "literal_evolution.h"
#include "trelo/packaged/packaged.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/goody/goody.h"
#include "trelo/tools/firearms/kinds.h"
#include "ulvar/pairing/pairing.h"
#include "ulvar/selection/selection.h"
#include "ulvar/ulvar.h"
#include "vorn/collision/tree.h"
#include "vorn/fileutil/fileutil.h"

namespace {

namespace goody = trelo::structure::goody;
namespace structure = trelo::structure;

void goodyScene() {
  vorn::fileutil::BindataFn = trelo::packaged::Asset;
  vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
  freshScene(5);
  trelo::tools::firearms::InitFirearms();
}

void BM_GoodyFitness(benchmark::State& state) {
  structure::SeedGeneration(1);
  const auto members = goody::GeneratePopulation(goody::goodyOptions(3, 6, 2), 210);
  std::vector<const goody::GoodyAssignment*> as;
  for (const auto& m : members) as.push_back(static_cast<const goody::GoodyAssignment*>(m.get()));
  for (auto _ : state) {
    for (const auto* a : as) benchmark::DoNotOptimize(goody::GoodyFitness(*a));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(as.size()));
  state.SetLabel("per evaluation: 1 / items_per_second");
}
BENCHMARK(BM_GoodyFitness);

void destroyAll(const std::vector<std::shared_ptr<trelo::effects::Pickup>>& ps) {
  for (const auto& p : ps) {
    if (p) p->Destroy();
  }
}

void BM_GenerateGoodies(benchmark::State& state) {
  goodyScene();
  warmPool();
  std::int64_t seed = 1;
  for (auto _ : state) {
    structure::SeedGeneration(seed++);
    const auto pickups = goody::GenerateGoodies(3, 6, 2);
    state.PauseTiming();
    destroyAll(pickups);
    state.ResumeTiming();
  }
  state.SetLabel("ours, 1000 generations");
}
BENCHMARK(BM_GenerateGoodies)->Unit(benchmark::kMillisecond)->UseRealTime();

// GenerateGoodies with the literal rating; the rest as GenerateGoodies does it.
void BM_GenerateGoodiesLiteral(benchmark::State& state) {
  goodyScene();
  warmPool();
  std::int64_t seed = 1;
  for (auto _ : state) {
    structure::SeedGeneration(seed++);
    vorn::alg::Rand& rng = structure::Generator();
    const auto members = goody::GeneratePopulation(goody::goodyOptions(3, 6, 2), 210, rng);
    const auto elites = structure::NewLinear(2, 4);
    auto group = ulvar::MakeDemes(
        3, members, {std::make_shared<ulvar::selection::DeterministicTournament>(2, 3)},
        {std::make_shared<ulvar::pairing::Random>()}, {{0}}, {{0}}, 1, 0, *elites, 0.05);
    for (int g = 0; g < 1000 && !literalGroupStep(group, rng); ++g) {
    }
    const auto best = std::dynamic_pointer_cast<goody::GoodyAssignment>(group.BestMember().Member);
    std::vector<std::shared_ptr<trelo::effects::Pickup>> pickups;
    for (const auto& g : best->goodies) pickups.push_back(goody::ConvertGoody(g, rng));
    state.PauseTiming();
    destroyAll(pickups);
    state.ResumeTiming();
  }
  state.SetLabel("literal, 1000 generations");
}
BENCHMARK(BM_GenerateGoodiesLiteral)->Unit(benchmark::kMillisecond)->UseRealTime();

// Over 200 seeds: the mean fitness of the set GenerateGoodies(3, 6, 2) would
// convert, and of a random assignment of the same length.
void BM_EvolutionGain(benchmark::State& state) {
  double evolved = 0, random = 0;
  constexpr int seeds = 200;
  for (auto _ : state) {
    evolved = random = 0;
    const goody::GoodyOptions opt = goody::goodyOptions(3, 6, 2);
    const auto shared = std::make_shared<const goody::GoodyOptions>(opt);
    for (int seed = 1; seed <= seeds; ++seed) {
      structure::SeedGeneration(seed);
      const auto best = goody::evolveGoodies(opt);
      evolved += static_cast<double>(goody::GoodyFitness(*best));
      vorn::alg::Rand rng(seed + 100000);
      std::vector<goody::Goody> goodies;
      for (std::size_t i = 0; i < best->goodies.size(); ++i)
        goodies.push_back(goody::NewGoody(rng));
      random += static_cast<double>(goody::GoodyFitness(goody::GoodyAssignment(goodies, shared)));
    }
  }
  state.counters["evolved_mean"] = evolved / seeds;
  state.counters["random_mean"] = random / seeds;
  state.counters["evolved_over_random"] = evolved / random;
}
BENCHMARK(BM_EvolutionGain)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
