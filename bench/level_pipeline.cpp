// bench-deps: trelo_structure_pipeline trelo_tools_firearms trelo_packaged vorn_fileutil
//
// Whole levels: the campaign's largest level (large type, 10 rooms,
// difficulty 2, forest) from blocks to the drawn level with its evolved
// pickups, over many seeds, without a keycard and with the ones a campaign
// carries; and the level-select hub. Each reports the
// median and the 99th percentile of one generation in milliseconds (targets:
// level median <= 100 ms and p99 <= 200 ms; hub <= 5 ms). A fresh scene for
// every level is made outside the timing. Logging is off: the pipeline's
// error-level progress lines would otherwise fill the output.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "fresh_scene.h"
#include "tile_catalogue.h"
#include "trelo/packaged/packaged.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/pipeline/pipeline.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/loader.h"

namespace structure = trelo::structure;
namespace pipeline = trelo::structure::pipeline;

namespace {

void loadCatalogue() {
  loadTileCatalogue(vorn::dlog::NONE);
}

void report(benchmark::State& state, std::vector<double>& ms) {
  if (ms.empty()) return;
  std::sort(ms.begin(), ms.end());
  state.counters["median_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}

template <class F>
void timed(benchmark::State& state, F&& once) {
  loadCatalogue();
  std::vector<double> ms;
  std::int64_t seed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshScene(seed);
    trelo::tools::firearms::InitFirearms();
    structure::SeedGeneration(seed++);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    once();
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
  }
  report(state, ms);
}

void BM_LargestLevel(benchmark::State& state) {
  timed(state, [] {
    auto [mix, size] = pipeline::levelMix(pipeline::LargeLevelType, 10, structure::ForestClimate);
    auto g = pipeline::Generate(structure::ForestClimate, 2, 0, size, mix);
    benchmark::DoNotOptimize(g.PathWeights.data());
  });
}
BENCHMARK(BM_LargestLevel)->Iterations(200)->Unit(benchmark::kMillisecond);

// The same level with the keycards a campaign carries into it (none, then
// each colour in turn): locked rooms that the keycard opens ask for no
// encoders, and the walk that checks the exit can be reached runs with it.
void BM_LargestLevelCarriedKeycards(benchmark::State& state) {
  std::int64_t keycard = 0;
  timed(state, [&keycard] {
    auto [mix, size] = pipeline::levelMix(pipeline::LargeLevelType, 10, structure::ForestClimate);
    auto g = pipeline::Generate(structure::ForestClimate, 2, keycard++ % 5, size, mix);
    benchmark::DoNotOptimize(g.PathWeights.data());
  });
}
BENCHMARK(BM_LargestLevelCarriedKeycards)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_Hub(benchmark::State& state) {
  timed(state, [] {
    auto lv = pipeline::GenerateLevelSelectRoom(structure::ForestClimate);
    benchmark::DoNotOptimize(lv[0].data());
  });
}
BENCHMARK(BM_Hub)->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
