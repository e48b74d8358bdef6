// test-label: concurrency
#include "trelo/scenes/levelscenes.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <thread>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/scenes/scenes.h"
#include "trelo/tile/fixture_test.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"

namespace trelo::scenes {
namespace {

namespace collision = vorn::collision;

TEST(LevelInput, FourIntegersOrTheDefaults) {
  using List = std::vector<std::int64_t>;
  const struct {
    const char* name;
    std::any input;
    std::int64_t size, time, type, count;
  } cases[] = {
      {"a truck's offer", List{7, 6000, 2, 9}, 7, 6000, 2, 9},
      {"a level time of 0", List{5, 0, 1, 3}, 5, 0, 1, 3},
      {"no input", std::any{}, 4, 6000, 3, 1},
      {"a hub ended by the console", List{0, 6000, 3, 0}, 4, 6000, 3, 1},
      {"a negative size", List{-2, 6000, 1, 4}, 4, 6000, 3, 1},
      {"too short", List{7, 6000, 2}, 4, 6000, 3, 1},
      {"another shape", std::vector<double>{7, 6000, 2, 9}, 4, 6000, 3, 1},
  };
  for (const auto& c : cases) {
    const auto in = readLevelInput(c.input, 3, {2, 1, 1, 0});
    EXPECT_EQ(in.Size, c.size) << c.name;
    EXPECT_EQ(in.LevelTime, c.time) << c.name;
    EXPECT_EQ(in.LevelType, c.type) << c.name;
    EXPECT_EQ(in.EnemyCount, c.count) << c.name;
    EXPECT_EQ(in.EnemyFreq, (std::vector<double>{2, 1, 1, 0})) << c.name;
  }
  EXPECT_EQ(readLevelInput({}, 1, {}).EnemyFreq, (std::vector<double>{1, 1, 1, 1}));
}

TEST(LevelChoice, TrucksHitInOneFrameChooseTheFirstWholly) {
  for (int round = 0; round < 20; ++round) {
    nextSize = 0;
    std::vector<vorn::event::Bindable> trucks;
    for (std::int64_t i = 1; i <= 8; ++i) {
      // Every value of truck i carries i.
      trucks.push_back(SetLevelSelect(i, 10 + i, 20 + i, 30 + i,
                                      {static_cast<double>(i), 0, 0, static_cast<double>(i)}));
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> ts;
    for (auto& t : trucks) {
      ts.emplace_back([&] {
        while (!go) std::this_thread::yield();
        t(0, std::any{});
      });
    }
    go = true;
    for (auto& t : ts) t.join();
    std::lock_guard lock(levelChoiceMu);
    const std::int64_t i = nextSize.load();
    ASSERT_GE(i, 1);
    EXPECT_EQ(bonus, 10 + i);
    EXPECT_EQ(levelType, 20 + i);
    EXPECT_EQ(nextEnemyCount, 30 + i);
    EXPECT_EQ(enemyFreq,
              (std::vector<double>{static_cast<double>(i), 0, 0, static_cast<double>(i)}));
  }
  nextSize = 0;
}

class TruckTest : public tile::TileTest {};

TEST_F(TruckTest, ATruckIsFloorOnTopAndWallBelow) {
  const auto t = NewTruck(304);
  ASSERT_TRUE(t->R);
  EXPECT_EQ(t->R->GetLayer(), 304 + 16 + 32);
  const auto id = static_cast<const vorn::event::CID&>(*t);
  const auto top =
      collision::HitLabel(collision::NewUnassignedSpace(90, 306, 2, 2), class_::FloorLabel);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->GetCID(), id);
  EXPECT_FALSE(
      collision::HitLabel(collision::NewUnassignedSpace(90, 306, 2, 2), class_::WallLabel));
  const auto low =
      collision::HitLabel(collision::NewUnassignedSpace(90, 326, 2, 2), class_::WallLabel);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->GetCID(), id);
}

}  // namespace
}  // namespace trelo::scenes
