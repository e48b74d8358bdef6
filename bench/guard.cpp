// bench-deps: trelo_characters_guard trelo_packaged vorn_fileutil
//
// The guard's sight: Look (pose, grunt draw, flee test, the two cones of 7
// rays of 110 px, the incendiary check) on a level of walls.
//
// BM_Look: one patrolling guard whose cones meet nothing but floor, so every
// ray runs its whole length: the worst case of a frame.
// BM_LookThirty: the Look of 30 guards spread over the level, one after
// another, some with walls or the player in sight.
// BM_EnterAIFiftyGuards: one logic frame of 50 patrolling guards, their
// frame handlers (the machine, Look, the foot's hits) run together on tasks
// as the bus runs them.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "fresh_scene.h"
#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/characters/guard/goon.h"
#include "trelo/class/labels.h"
#include "trelo/packaged/packaged.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"

namespace guard = trelo::characters::guard;

namespace {

std::shared_ptr<guard::Goon> newGuard(double x, double y) {
  auto g = guard::NewGoon();
  g->SetPos(x, y);
  g->State = trelo::characters::PatrollingState;
  return g;
}

void setUp() {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  vorn::fileutil::BindataFn = trelo::packaged::Asset;
  vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
  freshScene(7);
}

void BM_Look(benchmark::State& state) {
  setUp();
  auto g = newGuard(500, 500);
  for (auto _ : state) g->Look();
}

void BM_LookThirty(benchmark::State& state) {
  setUp();
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200; ++i) {
    const auto x = static_cast<double>(rng() % 1000);
    const auto y = static_cast<double>(rng() % 1000);
    vorn::collision::Add(vorn::collision::NewLabeledSpace(x, y, 16, 16, trelo::class_::WallLabel));
  }
  vorn::collision::Add(
      vorn::collision::NewLabeledSpace(520, 480, 16, 32, trelo::class_::PlayerLabel));
  std::vector<std::shared_ptr<guard::Goon>> guards;
  const char* dirs[] = {"RT", "DN", "UP", "LT"};
  for (int i = 0; i < 30; ++i) {
    auto g = newGuard(static_cast<double>(rng() % 1000), static_cast<double>(rng() % 1000));
    g->SetDir(dirs[i % 4]);
    guards.push_back(g);
  }
  for (auto _ : state) {
    for (auto& g : guards) {
      // A guard that saw the player goes back to patrolling, so that every
      // iteration casts.
      g->State = trelo::characters::PatrollingState;
      g->Look();
    }
  }
}

void BM_EnterAIFiftyGuards(benchmark::State& state) {
  setUp();
  constexpr int kGuards = 50;
  auto w = std::make_shared<trelo::characters::Weights>(64, std::vector<std::int64_t>(64, 0));
  std::mt19937_64 rng(7);
  for (int i = 0; i < 40; ++i) {
    const auto x = static_cast<double>(rng() % 1000);
    const auto y = static_cast<double>(rng() % 1000);
    vorn::collision::Add(vorn::collision::NewLabeledSpace(x, y, 16, 16, trelo::class_::WallLabel));
  }
  std::vector<std::shared_ptr<guard::Goon>> guards;
  for (int i = 0; i < kGuards; ++i) {
    const std::int64_t tx = 2 + i % 10 * 6;
    const std::int64_t ty = 2 + i / 10 * 12;
    guards.push_back(
        guard::PlaceGoonOn({{tx, ty}, {tx + 4, ty}, {tx + 4, ty + 6}, {tx, ty + 6}}, w));
  }
  for (auto _ : state) {
    task::WaitGroup wg;
    wg.Add(kGuards);
    for (auto& g : guards) {
      task::Spawn([&wg, id = g->Status->ID()] {
        trelo::characters::enterAI(id, {});
        wg.Done();
      });
    }
    wg.Wait();
  }
}

}  // namespace

BENCHMARK(BM_EnterAIFiftyGuards)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Look)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LookThirty)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
