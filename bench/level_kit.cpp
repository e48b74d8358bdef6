// The level kit. Building a shaped room: shapeToRoom of a 40 by 40 winding
// shape, its candidate exits, four of them chosen, and the wall ring with
// their doors. Spawning a level's doodads: 300 crates and 20 health pickups
// into a fresh scene.
// bench-deps: trelo_structure_room trelo_structure_doodad
#include <benchmark/benchmark.h>
#include <stb_image_write.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

#include "fresh_scene.h"
#include "trelo/structure/doodad/spawners.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/room/floors.h"
#include "trelo/structure/room/room.h"
#include "vorn/render/loader.h"
#include "vorn/shape/shape.h"

namespace {

namespace room = trelo::structure::room;

// The floor of the winding builder as a shape: walls hang from the top and
// stand on the bottom every eight columns.
const vorn::shape::JustIn windingShape([](std::int64_t x, std::int64_t y,
                                          vorn::shape::Sizes sizes) {
  const std::int64_t w = sizes.empty() ? 0 : sizes[0];
  const std::int64_t h = sizes.size() >= 2 ? sizes[1] : w;
  if (x < 0 || y < 0 || x >= w || y >= h) return false;
  const std::int64_t m = x % 8;
  return !(((m == 0 || m == 7) && y >= 3) || ((m == 3 || m == 4) && y < h - 3));
});

void BM_ShapeToRoomWinding40(benchmark::State& state) {
  trelo::structure::SeedGeneration(1);
  std::size_t outline = 0;
  for (auto _ : state) {
    room::Room r = room::shapeToRoom(windingShape, {40});
    std::vector<room::Rect> candidates = room::getPossibleHorizontalExits(r.Tiles, 2);
    const std::vector<room::Rect> side = room::getPossibleVerticalExits(r.Tiles, 2);
    candidates.insert(candidates.end(), side.begin(), side.end());
    r.Exit = room::shuffleExits(candidates, 4);
    room::surroundWithWalls(r.Tiles, r.Exit);
    outline = r.Outline.size();
    benchmark::DoNotOptimize(r);
  }
  state.counters["outline"] = static_cast<double>(outline);
}
BENCHMARK(BM_ShapeToRoomWinding40)->Unit(benchmark::kMicrosecond);

// Puts a plain 16 by 16 picture under name into the image cache.
void cacheImage(const std::string& name) {
  const auto dir = std::filesystem::temp_directory_path() / "bench_level_kit";
  std::filesystem::create_directories((dir / name).parent_path());
  std::vector<unsigned char> px(16 * 16 * 4, 200);
  stbi_write_png((dir / name).string().c_str(), 16, 16, 4, px.data(), 16 * 4);
  (void)vorn::render::loadImage(dir.string(), name);
}

void BM_SpawnLevelDoodads(benchmark::State& state) {
  namespace doodad = trelo::structure::doodad;
  cacheImage("16x16/crate.png");
  cacheImage("16x16/crate2.png");
  cacheImage("16x16/health_pickup.png");
  const auto& functions = doodad::Functions();
  const auto& crate = functions.at(trelo::structure::CrateTileID);
  const auto& crate2 = functions.at(trelo::structure::Crate2TileID);
  const auto& health = functions.at(trelo::structure::HealthPickupTileID);
  for (auto _ : state) {
    state.PauseTiming();
    freshScene(1);
    state.ResumeTiming();
    // A 100 by 80 level: crates in rows, pickups along one column.
    for (std::int64_t i = 0; i < 300; ++i)
      (i % 2 == 0 ? crate : crate2)(1 + i % 96, 1 + 2 * (i / 96));
    for (std::int64_t i = 0; i < 20; ++i) health(50, 20 + 2 * i);
  }
  freshScene(1);
}
BENCHMARK(BM_SpawnLevelDoodads)->Unit(benchmark::kMillisecond);

}  // namespace

// shapeToRoom prints a line on standard output per room: the figures go to
// standard error and standard output is dropped.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
