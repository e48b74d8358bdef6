// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/structure/path/astar.h"
#include "trelo/structure/path/nodes.h"

namespace trelo::structure::path {
namespace {

// Stations add supply nodes while fleeing enemies draw and remove them.
TEST(SupplyTest, ConcurrentAddDrawRemove) {
  ClearSupply();
  constexpr int adders = 4, takers = 4, perAdder = 200;
  task::WaitGroup wg;
  wg.Add(adders + takers);
  for (int a = 0; a < adders; ++a) {
    task::Spawn([a, &wg] {
      for (int i = 0; i < perAdder; ++i) AddSupply(Point{a, i});
      wg.Done();
    });
  }
  for (int t = 0; t < takers; ++t) {
    task::Spawn([&wg] {
      for (int i = 0; i < perAdder; ++i) {
        if (auto p = RandomSupply()) RemoveSupply(*p);
      }
      wg.Done();
    });
  }
  wg.Wait();

  // What is left holds no cell twice and only cells that were added.
  auto left = SupplyNodes();
  std::set<std::pair<std::int64_t, std::int64_t>> unique;
  for (const Point& p : left) {
    EXPECT_TRUE(p.X >= 0 && p.X < adders && p.Y >= 0 && p.Y < perAdder);
    unique.insert({p.X, p.Y});
  }
  EXPECT_EQ(unique.size(), left.size());

  while (auto p = RandomSupply()) RemoveSupply(*p);
  EXPECT_TRUE(SupplyNodes().empty());
}

// Searches on their own tasks at the same time, on grids of different sizes,
// each give the path a lone search gives.
TEST(AStarConcurrencyTest, SearchesRunSideBySide) {
  auto grid = [](std::int64_t n) {
    Weights w(n, std::vector<std::int64_t>(n, 0));
    for (std::int64_t y = 0; y + 1 < n; ++y) w[n / 2][y] = 50;  // a wall with a gap at the bottom
    return w;
  };
  const std::vector<std::int64_t> sizes = {5, 17, 40, 9};
  std::vector<std::vector<Point>> want;
  for (auto n : sizes) want.push_back(AStar({0, 0}, {n - 1, 0}, grid(n)));

  constexpr int rounds = 25;
  std::vector<std::vector<std::vector<Point>>> got(sizes.size(),
                                                   std::vector<std::vector<Point>>(rounds));
  task::WaitGroup wg;
  wg.Add(static_cast<int>(sizes.size()));
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    task::Spawn([&, s] {
      const Weights w = grid(sizes[s]);
      for (int r = 0; r < rounds; ++r) got[s][r] = AStar({0, 0}, {sizes[s] - 1, 0}, w);
      wg.Done();
    });
  }
  wg.Wait();
  for (std::size_t s = 0; s < sizes.size(); ++s) {
    ASSERT_FALSE(want[s].empty());
    for (const auto& path : got[s]) EXPECT_EQ(path, want[s]);
  }
}

// One search and one round of supply changes: what enemy tasks do.
void searchAndSupply() {
  const Weights w(6, std::vector<std::int64_t>(6, 0));
  if (AStar({0, 0}, {5, 5}, w).empty()) std::abort();
  AddSupply(Point{1, 2});
  (void)SupplyNodes();
  RemoveSupply(Point{1, 2});
}

// Tasks may still search and change the supply list while the process exits:
// the workspace pool and the supply list must still be there for them, also
// after the statics made during the run have been destroyed.
TEST(ExitTest, SearchesAndSupplyOutliveTheExit) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Registered first, so it runs after every static made from here on
        // has been destroyed.
        std::atexit(searchAndSupply);
        searchAndSupply();
        static std::atomic<int> rounds{0};
        for (int t = 0; t < 2; ++t) {
          task::Spawn([] {
            for (;;) {
              searchAndSupply();
              rounds.fetch_add(1);
            }
          });
        }
        while (rounds.load() < 20) std::this_thread::yield();
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace trelo::structure::path
