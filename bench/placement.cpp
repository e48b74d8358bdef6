// bench-deps: trelo_characters_placement trelo_structure_pipeline trelo_packaged vorn_fileutil
//
// Enemy placement: PlaceStartingEnemies of 30 enemies with the weights
// {1, 1, 1, 1} on a generated standard level (target: <= 20 ms). Each
// iteration starts from a fresh scene (outside the timing), so every enemy is
// made, drawn and bound as at a level's start.
#include "trelo/characters/placement/placement.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "fresh_scene.h"
#include "tile_catalogue.h"
#include "trelo/packaged/packaged.h"
#include "trelo/structure/pipeline/pipeline.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/loader.h"

namespace placement = trelo::characters::placement;
namespace pipeline = trelo::structure::pipeline;

namespace {

void BM_PlaceStartingEnemiesThirty(benchmark::State& state) {
  loadTileCatalogue(vorn::dlog::NONE);
  static std::once_flag once;
  std::call_once(once, [] { trelo::tools::firearms::InitFirearms(); });
  freshScene(7);
  auto level = pipeline::Info(pipeline::StandardLevelType, 1, 5, trelo::tile::BaseClimate, 0);
  const auto weights =
      std::make_shared<const trelo::characters::Weights>(std::move(level.PathWeights));
  const std::vector<double> freq{1, 1, 1, 1};
  std::int64_t seed = 0;
  for (auto _ : state) {
    state.PauseTiming();
    freshScene(seed++);
    auto radar = std::make_shared<trelo::effects::RadarPoints>();
    state.ResumeTiming();
    auto enemies = placement::PlaceStartingEnemies(30, freq, weights, radar);
    benchmark::DoNotOptimize(enemies);
    state.PauseTiming();
    enemies.clear();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(BM_PlaceStartingEnemiesThirty)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
