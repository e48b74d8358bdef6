// test-label: concurrency
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/characters/fixture_test.h"
#include "trelo/characters/placement/placement.h"
#include "trelo/packaged/packaged.h"
#include "trelo/structure/path/nodes.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/physics/vector.h"
#include "vorn/render/image.h"

namespace trelo::characters::placement {
namespace {

namespace path = structure::path;

// The tear-down empties both node pools and rebuilds the cumulative weights, so later tests cannot
// draw routes from this test's nodes.
class PlacementConcurrencyTest : public CharacterTest {
 protected:
  static void SetUpTestSuite() {
    CharacterTest::SetUpTestSuite();
    vorn::fileutil::BindataFn = packaged::Asset;
    vorn::fileutil::BindataDir = packaged::AssetDir;
    vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  }
  void TearDown() override {
    path::LevelNodes.clear();
    path::NodeIndexes.clear();
    path::SetCumulativeWeights();
    CharacterTest::TearDown();
  }
};

// The level's start places its enemies on the scene's start task; later the
// sweep adds guards on a task of its own while the enemies run their frames
// and the draw task plots the radar from the same point table.
TEST_F(PlacementConcurrencyTest, SweepPlacesGuardsWhileEnemiesRunAndTheRadarDraws) {
  // Each index pair's first entry picks a route's first node: indexes 1, 3 and 5, that is (3, 2),
  // (10, 3) and (9, 10). This is the route every sweep guard must end with.
  path::LevelNodes = {{2, 2}, {3, 2}, {10, 2}, {10, 3}, {10, 10}, {9, 10}};
  path::NodeIndexes = {{1, 1}, {3, 1}, {5, 1}};
  path::SetCumulativeWeights();
  // The weights are only compared by pointer at the end, so an all-zero 16 by 16 grid serves.
  const auto weights = std::make_shared<const Weights>(16, std::vector<std::int64_t>(16, 0));
  const auto radar = std::make_shared<effects::RadarPoints>();

  std::mutex enemiesLock;
  std::vector<std::shared_ptr<Enemy>> enemies;  // guarded by enemiesLock
  const auto snapshot = [&] {
    std::lock_guard g(enemiesLock);
    return enemies;
  };

  task::Done started;
  task::Spawn([&] {
    auto placed = PlaceStartingEnemies(8, {1, 1, 1, 1}, weights, radar);
    {
      std::lock_guard g(enemiesLock);
      enemies = std::move(placed);
    }
    started.Fire();
  });
  // Waiting on the signal orders the read of the radar after the start task's placement.
  started.Wait();
  const std::size_t startingPoints = radar->Len();
  // Roombas add radar points but are not listed, so the list may hold fewer than eight while the
  // radar holds eight.
  ASSERT_EQ(startingPoints, 8u);

  std::atomic<bool> swept{false};
  std::atomic<int> frames{0}, draws{0};
  task::WaitGroup wg;
  wg.Add(3);
  task::Spawn([&] {
    for (int i = 0; i < 6; ++i) {
      auto g = PlaceSweepGoon(weights, radar);
      std::lock_guard l(enemiesLock);
      enemies.push_back(std::move(g));
    }
    swept = true;
    wg.Done();
  });
  task::Spawn([&] {
    // Each loop runs until the sweep ends and at least 20 rounds have passed, so enemy frames and
    // radar draws overlap the sweep even if it finishes quickly.
    while (!swept || frames < 20) {
      // The snapshot copies the list under enemiesLock, so enterAI runs without that lock while
      // the sweep keeps pushing guards.
      for (const auto& e : snapshot()) enterAI(e->GetAI().id, {});
      ++frames;
    }
    wg.Done();
  });
  task::Spawn([&] {
    const auto centre = vorn::physics::NewVector(100, 100);
    auto r = effects::NewRadar(100, 100, radar, effects::RadarPoint::Of(centre));
    vorn::render::Image buf(102, 102);
    while (!swept || draws < 20) {
      r->Draw(buf);
      ++draws;
    }
    wg.Done();
  });
  wg.Wait();

  const auto all = snapshot();
  ASSERT_GE(all.size(), 6u);
  EXPECT_EQ(radar->Len(), startingPoints + 6);
  // The sweep pushes after the starting enemies were stored, so the last six entries are its
  // guards.
  for (std::size_t i = all.size() - 6; i < all.size(); ++i) {
    ASSERT_NE(all[i], nullptr);
    const AI& ai = all[i]->GetAI();
    // The AI record's own lock is held while its route and weights are read.
    std::lock_guard g(*ai.Lock());
    EXPECT_EQ(ai.PatrolPoints, (std::vector<Point>{{3, 2}, {10, 3}, {9, 10}}));
    EXPECT_EQ(ai.LevelWeights, weights);
  }
}

}  // namespace
}  // namespace trelo::characters::placement
