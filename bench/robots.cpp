// bench-deps: trelo_characters_robots trelo_packaged vorn_fileutil
//
// The robots' hot paths.
//
// BM_OrbConeHit: one laser cone of an engaged orb whose player stands in
// reach: ten rays of 300 pixels through a level of walls, the alert, the
// line, the blood effect and the hit. The line goes straight onto the floor
// level (its 150 ms timer is the draw stack's, measured there), and the
// scene is renewed every 10 cones, as many as a level holds at once while
// blood lasts, so that lines and blood do not pile up.
// BM_OrbConeMiss: the same cone when smoke hides the player: the rays and
// the switch to a sweep.
//
// BM_OrbConeCast: the cone's ten rays alone (the engine's cast), and
// BM_BloodEffect: the game kit's blood effect a hit starts, for scale.
//
// BM_RoombaStep: one frame of a roomba following the walls of a room,
// probe, move, hit checks and its label handlers included.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>

#include "fresh_scene.h"
#include "trelo/characters/robots/orb.h"
#include "trelo/characters/robots/roomba.h"
#include "trelo/class/labels.h"
#include "trelo/effects/recipes.h"
#include "trelo/packaged/packaged.h"
#include "trelo/ui/ui.h"
#include "vorn/collision/ray.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/drawstack.h"

namespace robots = trelo::characters::robots;
namespace class_ = trelo::class_;

namespace {

void archive() {
  vorn::fileutil::BindataFn = trelo::packaged::Asset;
  vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  robots::SetLaserDraw([](const robots::LaserLine& l) { (void)vorn::render::Draw(l.Line, 0); });
}

// Walls scattered over a 1000 by 1000 level, away from the orb's corner.
void walls() {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 200; ++i) {
    const auto x = static_cast<double>(rng() % 1000);
    const auto y = static_cast<double>(rng() % 1000);
    if (x < 500 && y < 300) continue;
    vorn::collision::Add(vorn::collision::NewLabeledSpace(x, y, 16, 16, class_::WallLabel));
  }
}

// An orb at (100, 100) engaged with a player 200 pixels to its right.
std::shared_ptr<robots::Orb> engagedOrb(bool smoke) {
  freshScene(7);
  walls();
  auto player = vorn::collision::NewFullSpace(300, 84, 16, 32, class_::PlayerLabel, 0);
  vorn::collision::Add(player);
  if (smoke) {
    vorn::collision::Add(vorn::collision::NewLabeledSpace(200, 0, 16, 300, class_::SmokeLabel));
  }
  auto o = robots::NewOrb();
  o->SetPos(100, 100);
  o->PlayerX = 308;
  o->PlayerY = 100;
  o->State = trelo::characters::EngageState;
  return o;
}

void BM_OrbConeHit(benchmark::State& state) {
  archive();
  auto o = engagedOrb(false);
  std::int64_t n = 0;
  for (auto _ : state) {
    o->ReactToPlayer();
    if (++n % 10 == 0) {
      state.PauseTiming();
      o = engagedOrb(false);
      state.ResumeTiming();
    }
  }
  if (o->State != trelo::characters::EngageState) state.SkipWithError("the cone missed");
}
BENCHMARK(BM_OrbConeHit);

void BM_OrbConeMiss(benchmark::State& state) {
  archive();
  auto o = engagedOrb(true);
  for (auto _ : state) {
    o->ReactToPlayer();
    o->State = trelo::characters::EngageState;
  }
}
BENCHMARK(BM_OrbConeMiss);

void BM_OrbConeCast(benchmark::State& state) {
  archive();
  auto o = engagedOrb(false);
  static const trelo::characters::Label labels[] = {class_::WallLabel, class_::PlayerLabel,
                                                    class_::FireLabel, class_::SmokeLabel};
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        vorn::collision::ConeCastSingleLabels(108, 91, 350, 40, 10, 300, labels));
  }
}
BENCHMARK(BM_OrbConeCast);

void BM_BloodEffect(benchmark::State& state) {
  archive();
  freshScene(7);
  std::int64_t n = 0;
  for (auto _ : state) {
    trelo::effects::Blood(308, 100, 350)->Generate(trelo::ui::WorldStackLevel);
    if (++n % 10 == 0) {
      state.PauseTiming();
      freshScene(7);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_BloodEffect);

void BM_RoombaStep(benchmark::State& state) {
  archive();
  freshScene(7);
  const auto wall = [](double x, double y, double w, double h) {
    vorn::collision::Add(vorn::collision::NewLabeledSpace(x, y, w, h, class_::WallLabel));
  };
  wall(-16, -16, 160, 16);
  wall(-16, 96, 160, 16);
  wall(-16, 0, 16, 96);
  wall(128, 0, 16, 96);
  walls();
  auto r = robots::NewRoomba();
  r->SetPos(56, 24);
  for (int i = 0; i < 100; ++i) r->Step();  // on the wall
  for (auto _ : state) r->Step();
}
BENCHMARK(BM_RoombaStep);

}  // namespace

BENCHMARK_MAIN();
