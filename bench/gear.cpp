// bench-deps: trelo_effects trelo_tools_ammo trelo_tools_firearms trelo_packaged vorn_fileutil
// vorn_mouse
//
// The carried gear: a thrown object's frame (thrownEnter) flying over a floor
// of 5,000 spaces inside a ring of walls, against the one world query it
// makes (HitLabel) as the yardstick; an ammunition bar's draw (DrawOffset,
// with the heap allocations it makes counted) against a plain sprite of the
// same size, and its Update; and a firearm's clickable inventory panel
// (BindRender) with two upgrades, against its plain panel (ActiveRender).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>

#include "fresh_scene.h"
#include "trelo/class/labels.h"
#include "trelo/effects/thrown.h"
#include "trelo/packaged/packaged.h"
#include "trelo/tools/ammo/ammo.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/panel.h"
#include "trelo/tools/firearms/upgrade.h"
#include "vorn/collision/space.h"
#include "vorn/collision/tree.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/font.h"
#include "vorn/render/primitives.h"
#include "vorn/render/sprite.h"

namespace c = trelo::class_;
namespace collision = vorn::collision;
namespace render = vorn::render;
namespace ammo = trelo::tools::ammo;
namespace firearms = trelo::tools::firearms;

// Heap allocations made by this program, counted for the draw benchmark.
namespace {
std::atomic<std::int64_t> allocations{0};
}  // namespace

void* operator new(std::size_t n) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

constexpr int kColumns = 100, kRows = 50;

// A floor of 100 by 50 tiles inside a ring of walls.
void room() {
  freshScene(5);
  for (int x = 0; x < kColumns; ++x) {
    for (int y = 0; y < kRows; ++y) {
      const bool edge = x == 0 || y == 0 || x == kColumns - 1 || y == kRows - 1;
      collision::Add(collision::NewLabeledSpace(x * 16.0, y * 16.0, 16, 16,
                                                edge ? c::WallLabel : c::FloorLabel));
    }
  }
}

void BM_thrownEnter(benchmark::State& state) {
  room();
  auto t = trelo::effects::NewThrown(400, 400, 1000, 700, render::NewColorBox(8, 8, {}), nullptr,
                                     1 << 30);
  const double dx = t->dx, dy = t->dy;
  for (auto _ : state) {
    trelo::effects::thrownEnter(t->CID, {});
    if (std::abs(t->dx) < trelo::effects::ThrownRest ||
        std::abs(t->dy) < trelo::effects::ThrownRest) {
      t->x = 400;
      t->y = 400;
      t->dx = dx;
      t->dy = dy;
    }
  }
}
BENCHMARK(BM_thrownEnter)->Unit(benchmark::kMicrosecond);

void BM_HitLabelOnly(benchmark::State& state) {
  room();
  auto s = collision::NewLabeledSpace(400, 400, 10, 10, c::ThrownLabel);
  collision::Add(s);
  for (auto _ : state) {
    auto hit = collision::HitLabel(s, c::WallLabel, c::DoorLabel);
    benchmark::DoNotOptimize(hit);
  }
}
BENCHMARK(BM_HitLabelOnly)->Unit(benchmark::kMicrosecond);

void BM_BarDrawOffset(benchmark::State& state) {
  ammo::AmmoBar bar(600, 250, 250);
  auto rounds = std::make_shared<std::atomic<std::int64_t>>(125);
  bar.Update(render::Color::RGBA(200, 200, 200, 255), 10, rounds);
  render::Image screen(640, 480);
  const std::int64_t before = allocations.load();
  for (auto _ : state) bar.DrawOffset(screen, 0, 0);
  state.counters["allocs/draw"] = benchmark::Counter(
      static_cast<double>(allocations.load() - before), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_BarDrawOffset)->Unit(benchmark::kMicrosecond);

void BM_SpriteDrawOffset(benchmark::State& state) {
  auto s = render::NewColorBox(13, 90, render::Color::RGBA(200, 200, 200, 255));
  s->SetPos(600, 340);
  render::Image screen(640, 480);
  for (auto _ : state) s->DrawOffset(screen, 0, 0);
}
BENCHMARK(BM_SpriteDrawOffset)->Unit(benchmark::kMicrosecond);

void BM_BarUpdate(benchmark::State& state) {
  ammo::AmmoBar bar(600, 250, 250);
  auto rounds = std::make_shared<std::atomic<std::int64_t>>(125);
  std::int64_t rate = 10;
  for (auto _ : state) {
    bar.Update(render::Color::RGBA(200, 200, 200, 255), rate, rounds);
    rate = rate == 10 ? 20 : 10;
  }
}
BENCHMARK(BM_BarUpdate)->Unit(benchmark::kMicrosecond);

// A fresh screen scene for the panels: a static top level and an empty
// mouse tree.
void panelScene() {
  freshScene(6);
  vorn::mouse::DefTree()->Clear();
  render::SetDrawStack({render::NewHeap(false), render::NewHeap(false), render::NewHeap(false),
                        render::NewHeap(true)});
}

firearms::Firearm upgradedPistol() {
  auto f = firearms::NewPistol();
  f.AddUpgrade(*firearms::Upgrades()[firearms::ScopeUpgrade]);
  f.AddUpgrade(*firearms::Upgrades()[firearms::StockUpgrade]);
  return f;
}

std::vector<std::shared_ptr<render::Font>> panelFonts() {
  vorn::fileutil::BindataFn = trelo::packaged::Asset;
  vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
  render::SetFontDefaults(std::filesystem::current_path().string(), "assets", "font", "none",
                          "black", "luxisr.ttf", 10, 72);
  auto green = render::DefFontGenerator();
  green.Color = render::Color::RGBA(0, 160, 0, 255);
  return {render::DefFontGenerator().Generate(), green.Generate()};
}

template <bool bind>
void panel(benchmark::State& state) {
  const auto fonts = panelFonts();
  panelScene();
  firearms::InitFirearms();
  auto f = upgradedPistol();
  std::int64_t n = 0;
  for (auto _ : state) {
    auto d = bind ? f.BindRender(20, 30, 1, fonts) : f.ActiveRender(20, 30, 1, fonts);
    benchmark::DoNotOptimize(d);
    if (++n % 256 == 0) {
      state.PauseTiming();
      panelScene();
      state.ResumeTiming();
    }
  }
}

void BM_BindRender(benchmark::State& state) {
  panel<true>(state);
}
BENCHMARK(BM_BindRender)->Unit(benchmark::kMicrosecond);

void BM_ActiveRender(benchmark::State& state) {
  panel<false>(state);
}
BENCHMARK(BM_ActiveRender)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
