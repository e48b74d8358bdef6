// The evolution library on a toy problem (guess 24 numbers): one fitness
// evaluation, the rating of a deme, a deme's and a three-deme group's
// generation step, and a whole run of 1000 generations (the goal is never
// reached). Each is measured against the literal form of the rating, one
// spawned task and one unbuffered channel per individual, received in slot
// order; the rest of the step is the same code. A heavy fitness (about 10 us)
// shows the rating shared over a few pool tasks.
// bench-deps: ulvar ulvar_selection ulvar_pairing ulvar_cross ulvar_env task
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "literal_evolution.h"
#include "task/chan.h"
#include "task/spawn.h"
#include "ulvar/toy_test.h"

namespace {

using ulvar::pop::DemeGroup;
using ulvar::pop::Population;
using ulvar::pop::WorstFitness;

// A guess whose fitness also does about 10 us of arithmetic.
class HeavyGuess : public ulvar::toy::Guess {
 public:
  explicit HeavyGuess(const Guess& g) : Guess(g) {}
  std::int64_t Fitness(const ulvar::pop::TestData& in,
                       const ulvar::pop::TestData& want) const override {
    std::uint64_t h = 1;
    for (int i = 0; i < 10000; ++i) h = h * 6364136223846793005u + 1442695040888963407u;
    benchmark::DoNotOptimize(h);
    return Guess::Fitness(in, want);
  }
};

// An individual that costs next to nothing, to show what the library itself
// spends on a step.
class Bare : public ulvar::pop::Individual {
 public:
  explicit Bare(std::int64_t v) : v_(v) {}
  bool CanCrossover(const Individual&) const override { return true; }
  ulvar::pop::IndividualPtr Crossover(const Individual& other, vorn::alg::Rand&) const override {
    return std::make_shared<Bare>((v_ + static_cast<const Bare&>(other).v_) / 2);
  }
  std::int64_t Fitness(const ulvar::pop::TestData&, const ulvar::pop::TestData&) const override {
    return v_;
  }
  void Mutate(vorn::alg::Rand& rng) override {
    if (rng.Uniform() < 0.5) v_ = rng.Below(1000);
  }
  void Print() const override {}

 private:
  std::int64_t v_;
};

Population toyDeme(vorn::alg::Rand& rng, bool heavy = false) {
  DemeGroup g = ulvar::toy::Group(1, 70, -1, rng);
  Population p = std::move(g.Demes[0]);
  if (heavy) {
    for (auto& m : p.Members)
      m = std::make_shared<HeavyGuess>(dynamic_cast<const ulvar::toy::Guess&>(*m));
  }
  return p;
}

void BM_ToyFitness(benchmark::State& state) {
  vorn::alg::Rand rng(1);
  const auto g = ulvar::toy::Guess::Random(rng);
  for (auto _ : state) benchmark::DoNotOptimize(g->Fitness({}, {}));
}
BENCHMARK(BM_ToyFitness);

void BM_RateDeme(benchmark::State& state) {
  warmPool();
  vorn::alg::Rand rng(1);
  Population p = toyDeme(rng, state.range(1) != 0);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      p.GenerateFitness(rng);
    } else {
      literalGenerateFitness(p);
    }
  }
  state.SetLabel(std::string(state.range(0) == 0 ? "ours" : "literal") +
                 (state.range(1) != 0 ? ", heavy fitness" : ""));
}
BENCHMARK(BM_RateDeme)->ArgsProduct({{0, 1}, {0, 1}})->UseRealTime();

void BM_DemeStep(benchmark::State& state) {
  warmPool();
  vorn::alg::Rand rng(1);
  Population p = toyDeme(rng);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      p.NextGeneration(rng);
    } else {
      literalStep(p, rng);
    }
  }
  state.SetLabel(state.range(0) == 0 ? "ours" : "literal");
}
BENCHMARK(BM_DemeStep)->Arg(0)->Arg(1)->UseRealTime();

void BM_DemeStepBare(benchmark::State& state) {
  vorn::alg::Rand rng(1);
  Population p = toyDeme(rng);
  for (auto& m : p.Members) m = std::make_shared<Bare>(rng.Below(1000) + 1);
  for (auto _ : state) p.NextGeneration(rng);
  state.SetLabel("ours, individuals that cost nothing");
}
BENCHMARK(BM_DemeStepBare)->UseRealTime();

void BM_GroupStep(benchmark::State& state) {
  warmPool();
  vorn::alg::Rand rng(1);
  DemeGroup g = ulvar::toy::Group(3, 70, -1, rng);
  for (auto _ : state) {
    if (state.range(0) == 0) {
      g.NextGeneration(rng);
    } else {
      literalGroupStep(g, rng);
    }
  }
  state.SetLabel(state.range(0) == 0 ? "ours, 3 demes of 70" : "literal, 3 demes of 70");
}
BENCHMARK(BM_GroupStep)->Arg(0)->Arg(1)->UseRealTime();

void BM_Run1000(benchmark::State& state) {
  warmPool();
  vorn::alg::Rand rng(1);
  for (auto _ : state) {
    state.PauseTiming();
    DemeGroup g = ulvar::toy::Group(3, 70, -1, rng);
    state.ResumeTiming();
    if (state.range(0) == 0) {
      benchmark::DoNotOptimize(ulvar::SilentRunDemeGroup(g, 1000, rng));
    } else {
      for (int gen = 0; gen < 1000 && !literalGroupStep(g, rng); ++gen) {
      }
      benchmark::DoNotOptimize(g.BestMember());
    }
  }
  state.SetLabel(state.range(0) == 0 ? "ours, 1000 generations" : "literal, 1000 generations");
}
BENCHMARK(BM_Run1000)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
