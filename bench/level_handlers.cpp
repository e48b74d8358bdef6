// bench-deps: trelo_scenes trelo_characters_guard trelo_packaged vorn_fileutil
//
// The game level's event handlers.
//
// BM_NoiseDetector64: one "Noise" against 64 guards, none of which hears it,
// so every record is taken, measured and left (no path search). Target: at
// most 10 µs.
// BM_TilePlace120: water laid on a free floor cell of a 120 by 120 level (the
// cell freed again outside the timing). Target: at most 20 µs.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "fresh_scene.h"
#include "trelo/characters/guard/goon.h"
#include "trelo/packaged/packaged.h"
#include "trelo/scenes/level.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tile/kinds.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/loader.h"

namespace scenes = trelo::scenes;
namespace tile = trelo::tile;

namespace {

void setUp() {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  vorn::fileutil::BindataFn = trelo::packaged::Asset;
  vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
  freshScene(7);
}

void BM_NoiseDetector64(benchmark::State& state) {
  setUp();
  std::vector<scenes::EnemyPtr> guards;
  for (int i = 0; i < 64; ++i) {
    auto g = trelo::characters::guard::NewGoon();
    g->SetPos(1000 + 20.0 * i, 1000);
    g->HearingRadius = 64;
    guards.push_back(g);
  }
  scenes::enemies.Replace(scenes::SceneNumber(), guards);
  const std::any noise = scenes::NoisePayload{0, 0, 5};
  for (auto _ : state) scenes::noiseDetector(0, noise);
  scenes::enemies.Replace(scenes::SceneNumber(), {});
}

void BM_TilePlace120(benchmark::State& state) {
  setUp();
  (void)vorn::render::BatchLoad(vorn::render::ImageDir());
  tile::InitTiles();
  auto lv = trelo::structure::level::NewLevel<tile::Tile>(120, 120, [] {
    auto t = std::make_shared<tile::Basic>();
    t->AssignRenderable(tile::BaseClimate, tile::FloorTileID);
    return t;
  });
  scenes::curLevel.store(std::make_shared<scenes::TileLevel>(lv));
  auto& cell = lv[trelo::structure::level::ObjectLayer][60][60];
  const std::any water = scenes::TilePlacePayload{26, 60 * 16 + 3, 60 * 16 + 3};
  for (auto _ : state) {
    scenes::tilePlace(0, water);
    state.PauseTiming();
    if (cell) cell->Delete();
    cell = nullptr;
    state.ResumeTiming();
  }
  scenes::curLevel.store(nullptr);
}

}  // namespace

BENCHMARK(BM_NoiseDetector64);
BENCHMARK(BM_TilePlace120);
BENCHMARK_MAIN();
