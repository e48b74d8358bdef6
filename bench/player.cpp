// bench-deps: trelo_characters_player trelo_packaged vorn_fileutil
//
// The player's hot paths.
//
// BM_NewPlayer: a whole new player (its 43 drawings, the sight overlay, the
// body, the foot table, the bindings and the drawing) in a fresh scene, as
// a scene's start makes it. The overlay's four gradient boxes are built on
// the first call of the process and shared afterwards; the counter
// firstCallMs gives that first call.
//
// BM_EnterWithFootHits: one frame of the frame handler in a populated level
// (about 6000 wall tiles, 300 crates and 40 pickups in the world tree), the
// player walking into a wall corner beside a crate, so every frame stops,
// pushes and pushes back through three foot reactions run on tasks of
// their own.
//
// BM_SightBox: building one 644 by 484 sight box (four of them make the
// first player's overlay).
//
// BM_SightDraw: drawing the sight overlay (644 by 484, "basic") into a 640
// by 480 frame, as the draw loop does every frame.
#include "trelo/characters/player/player.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <mutex>

#include "fresh_scene.h"
#include "trelo/characters/character.h"
#include "trelo/class/labels.h"
#include "trelo/packaged/packaged.h"
#include "vorn/collision/tree.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/input.h"
#include "vorn/render/image.h"
#include "vorn/render/loader.h"

namespace player = trelo::characters::player;
namespace collision = vorn::collision;
namespace class_ = trelo::class_;

namespace {

void loadImages() {
  static std::once_flag once;
  std::call_once(once, [] {
    vorn::fileutil::BindataFn = trelo::packaged::Asset;
    vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
    (void)vorn::render::BatchLoad(vorn::render::ImageDir());
    player::SetScreenFunc([](std::int64_t, std::int64_t) {});
  });
}

void BM_NewPlayer(benchmark::State& state) {
  loadImages();
  freshScene(1);
  static double firstMs = [] {
    const auto t0 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(player::NewPlayer());
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }();
  std::int64_t made = 0;
  for (auto _ : state) {
    auto p = player::NewPlayer();
    benchmark::DoNotOptimize(p);
    if (++made % 256 == 0) {
      state.PauseTiming();
      freshScene(1);
      state.ResumeTiming();
    }
  }
  state.counters["firstCallMs"] = firstMs;
}
BENCHMARK(BM_NewPlayer)->Unit(benchmark::kMillisecond);

// A level's worth of spaces: wall rings of 12 by 12 tile rooms over 80 by 80
// tiles, crates and pickups on the floors.
void populate() {
  std::vector<collision::SpacePtr> spaces;
  for (int ty = 0; ty < 80; ++ty) {
    for (int tx = 0; tx < 80; ++tx) {
      const bool wall = tx % 12 == 0 || ty % 12 == 0;
      const double x = tx * 16.0, y = ty * 16.0;
      if (wall) {
        spaces.push_back(collision::NewLabeledSpace(x, y, 16, 16, class_::WallLabel));
      } else if ((tx * 7 + ty * 13) % 19 == 0) {
        spaces.push_back(collision::NewLabeledSpace(x, y, 16, 16, class_::CrateLabel));
      } else if ((tx * 5 + ty * 3) % 151 == 0) {
        spaces.push_back(collision::NewLabeledSpace(x, y, 16, 16, class_::FloorLabel));
      }
    }
  }
  collision::DefTree()->Add(std::span<const collision::SpacePtr>(spaces));
}

void BM_EnterWithFootHits(benchmark::State& state) {
  loadImages();
  freshScene(2);
  populate();
  auto p = player::NewPlayer();
  p->footSoundCh = nullptr;
  p->SetPosition(12 * 16 + 4, 12 * 16 + 4);
  p->rappelStep.store(-1);
  p->SetAnimation("standRT");
  // Into the room's top-left corner, beside a crate.
  collision::DefTree()->Add(
      collision::NewLabeledSpace(12 * 16 + 20, 12 * 16 + 14, 16, 16, class_::CrateLabel));
  vorn::setDown("W");
  vorn::setDown("A");
  const vorn::event::CID id = p->id;
  std::int64_t frame = 0;
  for (int i = 0; i < 50; ++i) player::enter(id, frame++);
  for (auto _ : state) player::enter(id, frame++);
  vorn::setUp("W");
  vorn::setUp("A");
  state.counters["hitsPerFrame"] =
      static_cast<double>(collision::Hits(p->FootSpace->GetSpace()).size());
}
BENCHMARK(BM_EnterWithFootHits)->Unit(benchmark::kMicrosecond);

void BM_SightBox(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(player::SightBox(player::SightWidth, player::SightHeight,
                                              vorn::render::Color::RGBA(0, 0, 0, 0),
                                              vorn::render::Color::RGBA(0, 0, 0, 255), 300));
  }
}
BENCHMARK(BM_SightBox)->Unit(benchmark::kMillisecond);

void BM_SightDraw(benchmark::State& state) {
  loadImages();
  freshScene(3);
  auto p = player::NewPlayer();
  static_cast<vorn::physics::Vector&>(*p).SetPos(320, 240);
  vorn::render::Image frame(640, 480);
  for (auto _ : state) {
    p->sight->Draw(frame);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SightDraw)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
