// bench-deps: trelo_structure_overlay
//
// The effect overlay's hot paths: the fade pass over a 640 by 480 view
// fully painted (fresh paint, which creeps, and older paint, which only
// fades) and unpainted, 1,000 8 by 8 paint events, drawing 1,200 dirty
// cells, and finding 10 dirty cells of a 200 by 200 level through the
// quadtree beside scanning every cell's flag as the yardstick.
#include "trelo/structure/overlay/overlay.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <memory>
#include <vector>

#include "fresh_scene.h"
#include "trelo/class/labels.h"
#include "trelo/tile/kinds.h"
#include "vorn/render/image.h"
#include "vorn/render/primitives.h"

namespace overlay = trelo::structure::overlay;
namespace tile = trelo::tile;
namespace class_ = trelo::class_;

namespace {

class floorTile : public tile::Basic {
 public:
  floorTile() {
    setID(tile::FloorTileID);
    setR(vorn::render::EmptyRenderable());
  }
};

std::shared_ptr<overlay::Overlay> floorOverlay(std::int64_t w, std::int64_t h) {
  freshScene(1);
  std::vector<std::vector<tile::TilePtr>> g(static_cast<std::size_t>(w));
  for (auto& col : g) {
    for (std::int64_t y = 0; y < h; ++y) col.push_back(std::make_shared<floorTile>());
  }
  auto ov = overlay::New(w, h);
  ov->AssignActive(g);
  return ov;
}

// Every pixel of the w by h cells written with colour c (no creeping, no
// fire offsets), and every cell dirty.
void paintAll(overlay::Overlay& ov, overlay::RGBA c) {
  for (std::int64_t x = 0; x < ov.W; ++x) {
    for (std::int64_t y = 0; y < ov.H; ++y) ov.updatePixel(x, y, c);
  }
}

constexpr overlay::Region view{0, 0, 640, 480};

void fadePainted(benchmark::State& state, overlay::RGBA c) {
  auto ov = floorOverlay(40, 30);
  paintAll(*ov, c);
  // Each pass starts from the same paint: the pixels are copied back while
  // the clock is stopped (every cell stays dirty, as no paint runs out).
  std::vector<std::vector<std::uint8_t>> saved;
  for (std::int64_t x = 0; x < 40; ++x) {
    for (std::int64_t y = 0; y < 30; ++y) {
      const auto* p = ov->CellAt(x, y).r->Pix();
      saved.emplace_back(p, p + 16 * 16 * 4);
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::size_t i = 0;
    for (std::int64_t x = 0; x < 40; ++x) {
      for (std::int64_t y = 0; y < 30; ++y) {
        std::copy(saved[i].begin(), saved[i].end(), ov->CellAt(x, y).r->Pix());
        ++i;
      }
    }
    state.ResumeTiming();
    ov->fade(view);
  }
}

// Fresh water: every pixel fades and, at alpha 255, creeps to a neighbour.
void BM_EnterPaintedFresh(benchmark::State& state) {
  fadePainted(state, {0, 0, 255, 255});
}
BENCHMARK(BM_EnterPaintedFresh)->Unit(benchmark::kMicrosecond);

// Older water, below the creeping alpha: every pixel fades.
void BM_EnterPaintedFading(benchmark::State& state) {
  fadePainted(state, {0, 0, 255, 150});
}
BENCHMARK(BM_EnterPaintedFading)->Unit(benchmark::kMicrosecond);

void BM_EnterUnpainted(benchmark::State& state) {
  auto ov = floorOverlay(40, 30);
  for (auto _ : state) ov->fade(view);
}
BENCHMARK(BM_EnterUnpainted)->Unit(benchmark::kMicrosecond);

// 1,000 "ParticleStop" paints of 8 by 8 water squares spread over the view.
void BM_ParticleStop1000(benchmark::State& state) {
  auto ov = floorOverlay(40, 30);
  std::vector<std::any> payloads;
  for (std::int64_t i = 0; i < 1000; ++i) {
    payloads.emplace_back(
        std::vector<std::int64_t>{(i * 37) % 632, (i * 53) % 472, 8, class_::WaterLabel});
  }
  for (auto _ : state) {
    for (const auto& p : payloads) ov->update(ov->CID, p);
  }
}
BENCHMARK(BM_ParticleStop1000)->Unit(benchmark::kMicrosecond);

void BM_DrawOffset1200Dirty(benchmark::State& state) {
  auto ov = floorOverlay(40, 30);
  paintAll(*ov, {0, 0, 255, 150});
  vorn::render::Image target(640, 480);
  for (auto _ : state) ov->DrawOffset(target, 0, 0);
}
BENCHMARK(BM_DrawOffset1200Dirty)->Unit(benchmark::kMicrosecond);

std::shared_ptr<overlay::Overlay> tenDirtyOf200() {
  auto ov = floorOverlay(200, 200);
  for (std::int64_t i = 0; i < 10; ++i)
    ov->updatePixel(16 * (i * 19 + 3), 16 * (i * 17 + 5), {0, 0, 255, 255});
  return ov;
}

void BM_GetDirtyLeaves10Of200x200(benchmark::State& state) {
  auto ov = tenDirtyOf200();
  std::vector<overlay::Point> buf(static_cast<std::size_t>(ov->groupCount));
  for (auto _ : state) {
    benchmark::DoNotOptimize(ov->quadRoot->GetDirtyLeavesInto(buf));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GetDirtyLeaves10Of200x200)->Unit(benchmark::kMicrosecond);

// The yardstick: every cell's flag, column by column.
void BM_ScanEveryFlag200x200(benchmark::State& state) {
  auto ov = tenDirtyOf200();
  std::vector<overlay::Point> buf(static_cast<std::size_t>(ov->groupCount));
  for (auto _ : state) {
    std::size_t n = 0;
    for (std::int64_t x = 0; x < ov->Columns(); ++x) {
      for (std::int64_t y = 0; y < ov->Rows(); ++y) {
        const auto* q = ov->CellAt(x, y).quadLocation;
        if (q != nullptr && q->isDirty()) buf[n++] = {x, y};
      }
    }
    benchmark::DoNotOptimize(n);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ScanEveryFlag200x200)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
