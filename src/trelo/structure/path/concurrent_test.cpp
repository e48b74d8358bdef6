// test-label: concurrency
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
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

}  // namespace
}  // namespace trelo::structure::path
