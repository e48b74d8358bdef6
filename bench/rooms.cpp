// Room catalogue and block separation. SeparateRoomBlocks of 15 blocks at
// difficulty 5 over 1,000 seeds, timed one call at a time (the blocks are
// built outside the timing) with its median, 99th percentile and worst case;
// GetRoomOfType over every room number 0 to 40 in every climate, per room.
// Logging is off and the door lines the builders print go to /dev/null, so
// the figures are the work itself.
// bench-deps: trelo_structure_room
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/catalogue.h"
#include "vorn/dlog/dlog.h"

namespace {

namespace room = trelo::structure::room;
namespace structure = trelo::structure;

// Sends standard output to /dev/null while it lives.
class quietStdout {
 public:
  quietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~quietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }
  quietStdout(const quietStdout&) = delete;
  quietStdout& operator=(const quietStdout&) = delete;

 private:
  int saved_ = -1;
};

// The blocks of a level of 15: start, end and 13 of the mix.
std::vector<room::Block> levelBlocks(std::int64_t seed) {
  structure::SeedGeneration(seed);
  std::vector<room::Block> blocks;
  blocks.push_back(room::GetRoomOfType(room::StartRoomID, structure::BaseClimate));
  blocks.push_back(room::GetRoomOfType(room::EndRoomID, structure::BaseClimate));
  for (int i = 0; i < 13; ++i) {
    blocks.push_back(room::GetLevelChunks(structure::Below(41), structure::BaseClimate));
  }
  return blocks;
}

void BM_SeparateRoomBlocks15(benchmark::State& state) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  constexpr std::int64_t seeds = 1000;
  std::vector<double> ms;
  for (auto _ : state) {
    ms.clear();
    quietStdout quiet;
    for (std::int64_t seed = 1; seed <= seeds; ++seed) {
      std::vector<room::Block> blocks = levelBlocks(seed);
      const auto t0 = std::chrono::steady_clock::now();
      room::Separated s = room::SeparateRoomBlocks(blocks, 5);
      const auto t1 = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(s);
      ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
  }
  std::sort(ms.begin(), ms.end());
  state.counters["p50_ms"] = ms[ms.size() / 2];
  state.counters["p99_ms"] = ms[ms.size() * 99 / 100];
  state.counters["max_ms"] = ms.back();
}
BENCHMARK(BM_SeparateRoomBlocks15)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GetRoomOfTypeAllIdsAndClimates(benchmark::State& state) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  structure::SeedGeneration(1);
  std::int64_t rooms = 0;
  {
    quietStdout quiet;
    for (auto _ : state) {
      for (structure::Climate c = 0; c <= 2; ++c) {
        for (room::ID id = 0; id <= 40; ++id) {
          room::Block b = room::GetRoomOfType(id, c);
          benchmark::DoNotOptimize(b);
          ++rooms;
        }
      }
    }
  }
  // Seconds per room, shown with its prefix (u: microseconds).
  state.counters["per_room"] = benchmark::Counter(
      static_cast<double>(rooms), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GetRoomOfTypeAllIdsAndClimates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
