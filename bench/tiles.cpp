// bench-deps: trelo_tile trelo_packaged vorn_fileutil
//
// The tile world's hot paths, over the game's own images from the embedded
// archive: a tile taking its picture from the catalogue (a floor sprite and
// a door compound, beside a bare new sprite over the same image as the
// yardstick), building the catalogue, and a whole 150 by 150 level of four
// layers made, positioned and drawn as level generation does it.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <memory>
#include <vector>

#include "fresh_scene.h"
#include "tile_catalogue.h"
#include "trelo/packaged/packaged.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tile/door.h"
#include "trelo/tile/kinds.h"
#include "trelo/tile/types.h"
#include "vorn/alg/pool.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/loader.h"
#include "vorn/render/sprite.h"

namespace tile = trelo::tile;
namespace render = vorn::render;

namespace {

void loadCatalogue() {
  loadTileCatalogue();
}

void BM_ParseFloorSprite(benchmark::State& st) {
  loadCatalogue();
  for (auto _ : st) {
    benchmark::DoNotOptimize(tile::ParseTileRenderable(tile::BaseClimate, tile::FloorTileID));
  }
}
BENCHMARK(BM_ParseFloorSprite);

// Yardstick: a new sprite over the floor's image, with nothing looked up.
void BM_NewSpriteYardstick(benchmark::State& st) {
  loadCatalogue();
  const auto img = tile::tileRenderable(tile::BaseClimate, tile::FloorTileID)->GetRGBA();
  for (auto _ : st) benchmark::DoNotOptimize(render::NewSprite(0, 0, img));
}
BENCHMARK(BM_NewSpriteYardstick);

void BM_ParseDoorCompound(benchmark::State& st) {
  loadCatalogue();
  for (auto _ : st) {
    benchmark::DoNotOptimize(tile::ParseTileRenderable(tile::BaseClimate, tile::RightDoorTileID));
  }
}
BENCHMARK(BM_ParseDoorCompound);

void BM_InitTiles(benchmark::State& st) {
  loadCatalogue();
  for (auto _ : st) benchmark::DoNotOptimize(tile::buildTileRenderables());
}
BENCHMARK(BM_InitTiles)->Unit(benchmark::kMillisecond);

// A level of 15 by 15 rooms of 10 by 10 cells: floor variants inside,
// walls on every tenth row and column with tops above the horizontal ones,
// a door in the middle of every wall run, and per room a water and an oil
// tile and a rotator; a fire spout in every ninth room. As in a generated
// level, every ground cell holds a tile, while a cell of the object, wall-top
// or wall-hung layer with nothing on it holds none and is passed over when
// the tiles are positioned and drawn.
constexpr int kSide = 150, kLayers = 4;

tile::TilePtr prototype(tile::ID id) {
  return tile::TileTypes.at(id).T->Copy();
}

std::vector<tile::TilePtr> buildLevel(tile::Climate c) {
  std::vector<tile::TilePtr> level;
  level.reserve(kSide * kSide * kLayers);
  const tile::ID floors[] = {tile::FloorTileID, tile::FloorVariant1TileID,
                             tile::FloorVariant2TileID, tile::FloorVariant3TileID};
  for (int layer = 0; layer < kLayers; ++layer) {
    for (int x = 0; x < kSide; ++x) {
      for (int y = 0; y < kSide; ++y) {
        const bool hWall = y % 10 == 0, vWall = x % 10 == 0;
        const int room = (x / 10) * 15 + y / 10;
        tile::TilePtr t;
        tile::ID id = tile::NoTileID;
        if (layer == 0) {
          t = tile::NewBasic();
          id = hWall ? 32 : vWall ? 39 : floors[(x * 7 + y * 3) % 4];
        } else if (layer == 1 && hWall && !vWall && x % 10 == 5) {
          t = prototype(id = tile::TallDoorTileID);
        } else if (layer == 1 && vWall && !hWall && y % 10 == 5) {
          t = prototype(id = tile::RightDoorTileID);
        } else if (layer == 1 && x % 10 == 2 && y % 10 == 2) {
          t = prototype(id = tile::WaterTileID);
        } else if (layer == 1 && x % 10 == 3 && y % 10 == 2) {
          t = prototype(id = tile::OilTileID);
        } else if (layer == 1 && x % 10 == 7 && y % 10 == 7) {
          t = prototype(id = tile::RotatorTileID);
        } else if (layer == 1 && room % 9 == 0 && x % 10 == 4 && y % 10 == 8) {
          auto spout = std::make_shared<tile::Particle>();
          spout->Angle = 90;
          t = spout;
          id = tile::FireTileID;
        } else if (layer == 2 && y % 10 == 9 && y + 1 < kSide) {
          t = tile::NewBasic();
          id = 33;
        } else {
          level.push_back(nullptr);
          continue;
        }
        t->AssignRenderable(c, id).ShiftPos(16 * x, 16 * y).SetLayer(16 * y + 16 * layer + 16);
        if (layer == 0) {
          t->FloorDraw();
        } else {
          t->Draw();
        }
        level.push_back(std::move(t));
      }
    }
  }
  return level;
}

// Page faults the process has taken so far.
long minorFaults() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_minflt;
}

// Argument 0: the heap keeps the memory of the level freed before (as in a
// running game, whose heap holds other long-lived objects). Argument 1: the
// freed memory is handed back to the kernel before each build, so the build
// also pays for first touching its pages, as in a process whose allocator
// gave the last level's memory back (what the scene change does). The
// tiles, their picture copies and the copies' positions come from the kept
// pool, which the trim leaves alone: the next level reuses its pages. The
// counters tell the memory the level takes (heap and pool) and the page
// faults its build takes: where a fault is dear (a virtual machine that pages
// through its host), they are most of the cold figure.
void BM_Level150x150(benchmark::State& st) {
  loadCatalogue();
  // A build followed by a teardown that frees every tile would otherwise
  // let the allocator return the level's memory after each iteration.
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  long faults = 0;
  double heap = 0;
  for (auto _ : st) {
    st.PauseTiming();
    freshScene(1);
    if (st.range(0) == 1) malloc_trim(0);
    const long before = minorFaults();
    const std::size_t heapBefore = mallinfo2().uordblks + vorn::alg::KeptPoolInUse();
    st.ResumeTiming();
    auto level = buildLevel(tile::BaseClimate);
    st.PauseTiming();
    faults += minorFaults() - before;
    heap += static_cast<double>(mallinfo2().uordblks + vorn::alg::KeptPoolInUse() - heapBefore);
    level.clear();
    st.ResumeTiming();
  }
  st.counters["faults/build"] =
      benchmark::Counter(static_cast<double>(faults), benchmark::Counter::kAvgIterations);
  st.counters["heapMB/build"] =
      benchmark::Counter(heap / (1 << 20), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_Level150x150)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
