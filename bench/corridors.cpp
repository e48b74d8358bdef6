// bench-deps: trelo_structure_level trelo_packaged vorn_fileutil
//
// The level's last stages over sample levels built from the room templates:
// joining 12 rooms on a 150 by 100 level with corridors; walls and their
// collision rectangles, and floor clusters, on a 200 by 150 level (beside
// the bare repaints of as many cells, which copy a picture each); a
// warehouse's 240 crates placed. Logging is at WARN, as in a release game.
#include "trelo/structure/level/corridors.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "fresh_scene.h"
#include "tile_catalogue.h"
#include "trelo/packaged/packaged.h"
#include "trelo/structure/level/cluster.h"
#include "trelo/structure/level/placement.h"
#include "trelo/structure/level/sample_test.h"
#include "trelo/structure/level/walls.h"
#include "trelo/tile/catalogue.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/loader.h"

namespace structure = trelo::structure;
namespace level = trelo::structure::level;

namespace {

void loadCatalogue() {
  loadTileCatalogue(vorn::dlog::WARN);
}

struct sample {
  level::TileLevel lv;
  std::vector<structure::room::Room> rooms;
  level::Corridors corridors;
};

// count rooms stamped on a w by h level; with floored corridors when asked.
sample makeLevel(std::int64_t count, std::int64_t w, std::int64_t h, bool carve) {
  structure::SeedGeneration(5);
  sample s{level::newTileLevel(w, h), level::sampleRooms(count, w, h), {}};
  for (const auto& r : s.rooms) level::stampRoom(s.lv, r);
  if (carve) {
    s.corridors = level::ConnectRooms(s.lv, structure::BaseClimate, s.rooms);
    level::stampRoom(s.lv, s.rooms[0]);
    level::floorCorridors(s.lv, s.corridors.connectionStage);
  }
  return s;
}

void BM_ConnectRooms12(benchmark::State& state) {
  loadCatalogue();
  freshScene(1);
  const sample s = makeLevel(12, 150, 100, false);
  std::int64_t claimed = 0;
  std::vector<structure::room::Room> rooms;
  for (auto _ : state) {
    state.PauseTiming();
    rooms = s.rooms;
    structure::SeedGeneration(9);
    state.ResumeTiming();
    level::Corridors c = level::ConnectRooms(s.lv, structure::BaseClimate, rooms);
    benchmark::DoNotOptimize(c);
    state.PauseTiming();
    claimed = 0;
    for (const auto& column : c.connectionStage) {
      for (const auto v : column) claimed += v != 0 ? 1 : 0;
    }
    state.ResumeTiming();
  }
  state.counters["corridor_cells"] = static_cast<double>(claimed);
}
BENCHMARK(BM_ConnectRooms12)->Unit(benchmark::kMillisecond);

void BM_AssignWallsWithCollision200x150(benchmark::State& state) {
  loadCatalogue();
  std::size_t corners = 0;
  sample s;
  for (auto _ : state) {
    // The last level is dropped here, untimed.
    state.PauseTiming();
    freshScene(1);
    s = makeLevel(16, 200, 150, true);
    const level::WallGrid walls = level::flagWalls(s.lv);
    state.ResumeTiming();
    auto points = level::AssignWalls(s.lv, structure::BaseClimate, walls);
    level::AddWallCollision(points, s.lv);
    corners = points.size();
  }
  state.counters["corners"] = static_cast<double>(corners);
}
BENCHMARK(BM_AssignWallsWithCollision200x150)->Unit(benchmark::kMillisecond);

std::int64_t countGround(const level::TileLevel& lv, structure::ID id) {
  std::int64_t n = 0;
  for (const auto& column : lv[level::GroundLayer]) {
    for (const auto& t : column) n += trelo::tile::Id(t) == id ? 1 : 0;
  }
  return n;
}

void BM_ClusterFloors200x150(benchmark::State& state) {
  loadCatalogue();
  sample s;
  std::int64_t floor = 0, repainted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s = sample{};
    s = makeLevel(16, 200, 150, true);
    floor = countGround(s.lv, structure::FloorTileID);
    state.ResumeTiming();
    level::ClusterFloors(s.lv, structure::BaseClimate, {0.25, 0.25, 0.25, 0.25});
    state.PauseTiming();
    repainted = floor - countGround(s.lv, structure::FloorTileID);
    state.ResumeTiming();
  }
  state.counters["floor"] = static_cast<double>(floor);
  state.counters["repainted"] = static_cast<double>(repainted);
}
BENCHMARK(BM_ClusterFloors200x150)->Unit(benchmark::kMillisecond);

// Yardstick: the repaints alone, the same number of floor cells taking a
// variant's picture with nothing chosen or tested.
void BM_RepaintYardstick200x150(benchmark::State& state) {
  loadCatalogue();
  sample s;
  std::vector<trelo::tile::TilePtr> floor;
  for (auto _ : state) {
    state.PauseTiming();
    s = makeLevel(16, 200, 150, true);
    floor.clear();
    for (const auto& column : s.lv[level::GroundLayer]) {
      for (const auto& t : column) {
        if (trelo::tile::Id(t) == structure::FloorTileID) floor.push_back(t);
      }
    }
    floor.resize(floor.size() * 3 / 4);
    state.ResumeTiming();
    for (std::size_t i = 0; i < floor.size(); ++i) {
      floor[i]->AssignRenderable(structure::BaseClimate, 8 + static_cast<structure::ID>(i % 3));
    }
  }
  state.counters["repainted"] = static_cast<double>(floor.size());
}
BENCHMARK(BM_RepaintYardstick200x150)->Unit(benchmark::kMillisecond);

// A 22 by 20 warehouse floor (360 free cells among 40 patrol nodes), 240
// crates asked for over all of it.
void BM_PlaceWarehouseCrates240(benchmark::State& state) {
  loadCatalogue();
  constexpr std::int64_t W = 24, H = 22;
  level::TileLevel lv;
  for (auto _ : state) {
    state.PauseTiming();
    lv = level::newTileLevel(W, H);
    for (std::int64_t x = 1; x < W - 1; ++x) {
      for (std::int64_t y = 1; y < H - 1; ++y) {
        level::setGround(lv, x, y, structure::FloorTileID);
        if ((x * 7 + y * 3) % 11 == 0) lv[level::GroundLayer][x][y]->SetPatrolNode(true);
      }
    }
    level::IntGrid weights(W, std::vector<std::int64_t>(H, 0));
    const level::WallGrid walls = level::flagWalls(lv);
    structure::SeedGeneration(3);
    state.ResumeTiming();
    level::PlaceDoodads(lv, {{{0, 0}, {W, H}}, 240, structure::doodad::CrateDoodadType, false}, 0,
                        0, W, H, structure::BaseClimate, weights, 1000, walls);
  }
}
BENCHMARK(BM_PlaceWarehouseCrates240)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
