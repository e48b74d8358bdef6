// bench-deps: trelo_tools_firearms trelo_packaged vorn_fileutil
//
// Firearms: one pistol shot (Fire) through a world of 5,000 spaces, whose
// firing channel takes every request at once, and the making of a rifle
// (NewRifle) with its icon from the image cache. The shot's own ray cast
// alone (RayOnly) is the yardstick: on a loaded machine the ratio holds
// better than the figures. The world is a floor of
// 100 by 50 tiles that bullets pass through; argument 0 shoots along it
// into nothing, argument 1 into a guard 600 pixels away (the scene is
// cleared, untimed, every 256 shots so that the hit effects do not pile up).
#include <benchmark/benchmark.h>

#include <memory>

#include "fresh_scene.h"
#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/packaged/packaged.h"
#include "trelo/tools/firearms/firearm.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/collision/space.h"
#include "vorn/collision/tree.h"
#include "vorn/fileutil/fileutil.h"

namespace firearms = trelo::tools::firearms;
namespace collision = vorn::collision;
namespace c = trelo::class_;

namespace {

constexpr int kColumns = 100, kRows = 50;

void world(bool withTarget) {
  freshScene(3);
  for (int x = 0; x < kColumns; ++x) {
    for (int y = 0; y < kRows; ++y) {
      collision::Add(collision::NewLabeledSpace(x * 16.0, y * 16.0, 16, 16, c::FloorLabel));
    }
  }
  if (withTarget) collision::Add(collision::NewFullSpace(608, 384, 16, 32, c::GoonLabel, 2));
}

// A firing channel whose task takes every request as it comes.
std::shared_ptr<vorn::audio::SoundChannel> drainedChannel() {
  auto ch = std::make_shared<vorn::audio::SoundChannel>();
  task::Spawn([ch] {
    while (ch->Recv()) {
    }
  });
  return ch;
}

void BM_Fire(benchmark::State& state) {
  const bool hit = state.range(0) == 1;
  world(hit);
  auto ch = drainedChannel();
  firearms::FiringCh.store(ch);
  firearms::Firearm gun = firearms::NewPistol();
  gun.Spread = 0;
  std::int64_t shots = 0, hits = 0;
  for (auto _ : state) {
    auto p = gun.Fire(8, 392, 0, 1);
    hits += p.IsNil() ? 0 : 1;
    benchmark::DoNotOptimize(p);
    if (hit && ++shots % 256 == 0) {
      state.PauseTiming();
      world(true);
      state.ResumeTiming();
    }
  }
  state.counters["spaces"] = static_cast<double>(collision::DefTree()->Size());
  state.counters["hits"] =
      benchmark::Counter(static_cast<double>(hits), benchmark::Counter::kAvgIterations);
  firearms::FiringCh.store(nullptr);
  ch->Close();
}
BENCHMARK(BM_Fire)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RayOnly(benchmark::State& state) {
  world(false);
  const vorn::event::CID ids[] = {1};
  const collision::Label ignored[] = {c::PickupLabel, c::TreloLabel, c::WaterLabel,
                                      c::FireLabel,   c::OilLabel,   c::FloorLabel};
  for (auto _ : state) {
    auto p = collision::RayCastSingleIgnore(8, 392, 0, firearms::ShotLength, ids, ignored);
    benchmark::DoNotOptimize(p);
  }
}
BENCHMARK(BM_RayOnly)->Unit(benchmark::kMicrosecond);

void BM_NewRifle(benchmark::State& state) {
  vorn::fileutil::BindataFn = trelo::packaged::Asset;
  vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
  freshScene(4);
  for (auto _ : state) {
    auto f = firearms::NewRifle();
    benchmark::DoNotOptimize(f);
  }
}
BENCHMARK(BM_NewRifle)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
