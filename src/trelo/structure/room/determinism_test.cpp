// test-label: concurrency
// Generation repeats exactly from a seed, whatever other tasks draw from the
// process-wide generator meanwhile.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/structure/doodad/doodad.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/room/floors.h"
#include "trelo/structure/room/templates.h"
#include "vorn/alg/random.h"

namespace trelo::structure::room {
namespace {

// Layers and columns are flattened with a comma after each ID and a bar after each column, so
// equal text means equal shape and equal IDs.
std::string text(const tileSet& grid) {
  std::string out;
  for (const auto& layer : grid) {
    for (const auto& column : layer) {
      for (const auto id : column) out += fmt::format("{},", id);
      out += '|';
    }
  }
  return out;
}

std::string text(const std::vector<Point>& points) {
  std::string out;
  for (const Point p : points) out += fmt::format("({} {})", p.X, p.Y);
  return out;
}

std::string text(const std::vector<Rect>& rects) {
  std::string out;
  for (const Rect& r : rects)
    out += fmt::format("[{} {} {} {}]", r.Min.X, r.Min.Y, r.Max.X, r.Max.Y);
  return out;
}

// Joins the tiles, exits, path nodes, doodad rectangles with their count and type, patrol weight
// and lock. Room fields left out here are not compared.
std::string text(const Room& r) {
  std::string out = text(r.Tiles) + text(r.Exit) + text(r.PathNodes);
  for (const doodad::Rect& d : r.DoodadRects)
    out += text({d.Rect}) + fmt::format("{} {}", d.Count, d.DoodadType);
  return out + fmt::format(" {} {}", r.PatrolWeight, r.Lock);
}

// Every randomised builder, each as text.
const std::vector<std::pair<const char*, std::function<std::string()>>>& builders() {
  // Built once, on first call. Each entry runs one randomised builder on fixed arguments and
  // returns its output as text.
  static const std::vector<std::pair<const char*, std::function<std::string()>>> all = {
      {"setFloorsOutwards", [] { return text(setFloorsOutwards(10, 24, 18)); }},
      {"removeFloorShaped",
       [] {
         tileSet grid = setAllFloors(30, 30);
         for (std::int64_t i = 0; i < 6; ++i) removeFloorShaped(grid, 1 + 4 * i, 2 + 3 * i, 6);
         return text(grid);
       }},
      {"getPatrolNodes", [] { return text(getPatrolNodes(winding(30, 20), 0.1)); }},
      {"getPatrolNotWall", [] { return text(getPatrolNotWall(approxCircle(24, 24), 0.1)); }},
      {"shuffleExits",
       [] {
         std::vector<Rect> exits = getPossibleVerticalExits(setAllFloors(10, 30), 2);
         return text(shuffleExits(exits, 3));
       }},
      {"doodadedRandRoom",
       [] {
         return text(doodadedRandRoom(
             22, 18, {{2, 2}},
             {doodad::CrateDoodadType, doodad::HealthPickupDoodadType, doodad::FlagDoodadType}));
       }},
      {"supplyCloset",
       [] {
         std::string out;
         for (int i = 0; i < 4; ++i) out += text(supplyCloset(9, 5, doodad::SupplyDoodadType));
         return out;
       }},
      {"RandLock",
       [] {
         std::string out;
         for (int i = 0; i < 8; ++i) out += fmt::format("{}", doodad::RandLock());
         return out;
       }},
      {"NewLinear",
       [] {
         auto r = NewLinear(0, 99);
         std::string out;
         for (int i = 0; i < 8; ++i) out += fmt::format("{},", r->Poll());
         return out;
       }},
  };
  return all;
}

// Every builder's text, each one from a fresh seed.
std::vector<std::string> buildAll(std::int64_t seed) {
  std::vector<std::string> out;
  for (const auto& [name, build] : builders()) {
    // Reseeding before each builder makes each text depend on the seed alone, not on what the
    // earlier builders drew.
    SeedGeneration(seed);
    out.push_back(build());
  }
  return out;
}

class Determinism : public testing::Test {
 protected:
  // Whatever the builders print is captured and dropped.
  void SetUp() override { testing::internal::CaptureStdout(); }
  void TearDown() override { testing::internal::GetCapturedStdout(); }
};

TEST_F(Determinism, OneSeedRepeatsAndOtherSeedsDiffer) {
  const std::vector<std::string> first = buildAll(1);
  EXPECT_EQ(buildAll(1), first);
  const std::vector<std::string> second = buildAll(2);
  ASSERT_EQ(second.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) {
    // A builder with few outcomes may give one twice; over several seeds
    // every builder must vary.
    std::set<std::string> seen = {first[i], second[i]};
    // Gathers this builder's texts from seeds 1 to 8; at least two must differ.
    for (std::int64_t seed = 3; seed <= 8; ++seed) seen.insert(buildAll(seed)[i]);
    EXPECT_GT(seen.size(), 1u) << builders()[i].first;
  }
  // Across all builders, seeds 1 and 2 must not give the same texts.
  EXPECT_NE(second, first);
}

TEST_F(Determinism, ProcessWideDrawsOfOtherTasksChangeNothing) {
  const std::vector<std::string> quiet = buildAll(17);

  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> drawn{0};
  constexpr int tasks = 3;
  task::WaitGroup wg;
  // All three tasks are counted before any is spawned, and each calls Done once as it stops.
  wg.Add(tasks);
  for (int t = 0; t < tasks; ++t) {
    // Each task draws from vorn::alg's process-wide functions until stop is set. stop, drawn and
    // wg are taken by reference, and the test waits on wg before they go out of scope.
    task::Spawn([&] {
      while (!stop.load()) {
        vorn::alg::Below(1000);
        vorn::alg::Uniform();
        drawn.fetch_add(1);
      }
      wg.Done();
    });
  }
  // Let the other tasks get going, then build while they draw.
  while (drawn.load() < 1000) {
  }
  // The spin above holds until the tasks have made 1000 draws, so the builds below run while the
  // tasks are drawing.
  std::vector<std::string> busy;
  for (int round = 0; round < 3; ++round) {
    // Adds a process-wide draw from this thread before each build.
    vorn::alg::Uniform();
    busy = buildAll(17);
    // Any shift in the generation stream from the process-wide draws would show up here as
    // differing texts.
    EXPECT_EQ(busy, quiet) << round;
  }
  // Stops the tasks, then waits for all three before the variables they use go away.
  stop.store(true);
  wg.Wait();
  // Checks that the tasks kept drawing past the 1000 waited for.
  EXPECT_GT(drawn.load(), 1000);
}

}  // namespace
}  // namespace trelo::structure::room
