// bench-deps: trelo_hud trelo_packaged vorn_fileutil
//
// The heads-up display's battery redraw: one "DeviceBatteryChange" handled
// (a new 51 by 3 bar made and swapped in on the screen-fixed level under the
// HUD lock), the target being 5 µs. Every 1024 redraws the level takes in and
// drops the replaced bars as a frame would, outside the timing.
#include "trelo/hud/hud.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

#include "fresh_scene.h"
#include "trelo/packaged/packaged.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/physics/vector.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"

namespace hud = trelo::hud;
namespace render = vorn::render;

namespace {

class benchPlayer : public hud::Player {
 public:
  std::int64_t HudHealth() const override { return 100; }
  std::int64_t HudBattery(std::size_t) const override { return 10000; }
  std::shared_ptr<render::Renderable> GetFirearmIcon() const override { return nullptr; }
  std::shared_ptr<render::Renderable> GetGrenadeIcon() const override { return nullptr; }
  std::shared_ptr<render::Renderable> GetKeycardRenderable() const override { return nullptr; }
  vorn::collision::Label HudAmmoType() const override { return 24; }
  std::int64_t HudAmmoPerShot() const override { return 1; }
  trelo::tools::ammo::Counter HudAmmo(std::size_t) const override { return count; }
  vorn::collision::Label HudGrenadeType() const override { return 16; }
  trelo::tools::ammo::Counter HudGrenadeAmmo() const override { return count; }
  vorn::physics::Vector HudPosition() const override { return pos; }

  trelo::tools::ammo::Counter count = std::make_shared<std::atomic<std::int64_t>>(10);
  vorn::physics::Vector pos = vorn::physics::NewVector(0, 0);
};

void BM_BatteryRedraw(benchmark::State& state) {
  vorn::fileutil::BindataFn = trelo::packaged::Asset;
  vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
  freshScene(1);
  render::SetDrawStack({render::NewHeap(false), render::NewHeap(false), render::NewHeap(false),
                        render::NewHeap(true)});
  hud::InitUI(std::make_shared<benchPlayer>());
  render::Image frame(640, 480);
  std::int64_t b = 0;
  std::int64_t n = 0;
  for (auto _ : state) {
    hud::deviceBatteryChange(0, std::any(b));
    b = (b + 37) % 10001;
    if (++n % 1024 == 0) {
      state.PauseTiming();
      render::PreDraw();
      render::GlobalDrawStack()->Draw(frame, {0, 0}, 640, 480);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_BatteryRedraw);

}  // namespace

BENCHMARK_MAIN();
