// Building a shaped room: shapeToRoom of a 40 by 40 winding shape, its
// candidate exits, four of them chosen, and the wall ring with their doors.
// bench-deps: trelo_structure_room
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <iostream>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/floors.h"
#include "trelo/structure/room/room.h"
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
