// test-label: concurrency
//
// Painting tasks, the fade pass, drawing and the world tree's readers all at
// once, as a level runs them: afterwards the dirty flags still tell exactly
// which cells hold paint.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/poll.h"
#include "trelo/class/labels.h"
#include "trelo/structure/overlay/fixture_test.h"
#include "trelo/tile/liquid.h"
#include "vorn/render/image.h"

namespace trelo::structure::overlay {
namespace {

namespace collision = vorn::collision;

using OverlayStressTest = OverlayTest;

TEST_F(OverlayStressTest, PaintFadeAndDrawTogetherKeepDirtyFlagsTrue) {
  // 20 by 15 cells in a 320 by 240 view, with a wall column at x 10.
  vorn::ScreenWidth = 320;
  vorn::ScreenHeight = 240;
  auto ov = made(makeGround(20, 15, [](std::int64_t x, std::int64_t) {
    return x == 10 ? tile::WallSheetTileID : tile::FloorTileID;
  }));
  // Every task runs for 4 s and on until each kind of work has been done a
  // few times: a loaded machine slows the tasks, it must not fail the test.
  // The last bound only keeps a starved task from hanging the run.
  std::atomic<std::int64_t> paints{0}, passes{0}, draws{0}, queries{0};
  const auto start = std::chrono::steady_clock::now();
  const auto running = [&] {
    const auto ran = std::chrono::steady_clock::now() - start;
    if (ran > std::chrono::seconds(120)) return false;
    return ran < std::chrono::seconds(4) || paints.load() <= 100 || passes.load() <= 4 ||
           draws.load() <= 10 || queries.load() <= 10;
  };
  const std::int64_t labels[] = {
      0, class_::WaterLabel, class_::OilLabel, class_::FireLabel, class_::TreloLabel, 99};
  std::vector<std::thread> tasks;
  for (int i = 0; i < 8; ++i) {
    tasks.emplace_back([&, i] {
      std::int64_t n = i;
      while (running()) {
        n = (n * 1103515245 + 12345) % 2147483648;
        const std::int64_t x = n % 380 - 30, y = (n / 380) % 300 - 30;
        ov->update(ov->CID, std::vector<std::int64_t>{x, y, 8, labels[(n / 7) % 6]});
        paints.fetch_add(1, std::memory_order_relaxed);
        // Particles end in bursts, not back to back: without a pause the
        // painters would keep the lock between most of the pass's cells.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  tasks.emplace_back([&] {
    while (running()) {
      ov->enter(ov->CID, {});
      passes.fetch_add(1, std::memory_order_relaxed);
    }
  });
  tasks.emplace_back([&] {
    vorn::render::Image target(320, 240);
    while (running()) {
      ov->DrawOffset(target, 0, 0);
      draws.fetch_add(1, std::memory_order_relaxed);
    }
  });
  // Liquids placed on random cells read the labels the paint writes.
  tasks.emplace_back([&] {
    std::int64_t n = 7;
    while (running()) {
      n = (n * 1103515245 + 12345) % 2147483648;
      auto probe = collision::NewUnassignedSpace(static_cast<double>(n % 320),
                                                 static_cast<double>((n / 320) % 240), 2, 2);
      (void)collision::HitLabel(probe, class_::WaterLabel, class_::FireLabel, class_::OilLabel);
      (void)tile::NewWaterTile(n % 20, (n / 20) % 15, nullptr);
      if (n % 64 == 0) (void)ov->String();
      queries.fetch_add(1, std::memory_order_relaxed);
    }
  });
  for (auto& t : tasks) t.join();
  EXPECT_GT(paints.load(), 100);
  EXPECT_GT(passes.load(), 4);
  EXPECT_GT(draws.load(), 10);
  EXPECT_GT(queries.load(), 10);

  int dirty = 0;
  for (std::int64_t cx = 0; cx < 20; ++cx) {
    for (std::int64_t cy = 0; cy < 15; ++cy) {
      if (ov->CellAt(cx, cy).r == nullptr) continue;
      bool live = false, any = false;
      for (std::int64_t x = 16 * cx; x < 16 * cx + 16; ++x) {
        for (std::int64_t y = 16 * cy; y < 16 * cy + 16; ++y) {
          const auto p = ov->PixelAt(x, y);
          const bool coloured = p[0] != 0 || p[1] != 0 || p[2] != 0;
          any = any || coloured;
          live = live || (coloured && p[3] >= 2);
        }
      }
      const bool d = ov->DirtyAt(cx, cy);
      dirty += d;
      if (!d) {
        EXPECT_FALSE(any) << cx << "," << cy;
      }
      if (live) {
        EXPECT_TRUE(d) << cx << "," << cy;
      }
    }
  }
  EXPECT_GT(dirty, 0);
  // The tree agrees with the leaves.
  EXPECT_EQ(static_cast<int>(ov->DirtyCells().size()), dirty);
}

// Level generation binds the overlay's events before it fills the cells:
// frames and paint may already arrive meanwhile.
TEST_F(OverlayStressTest, FramesAndPaintWhileTheCellsAreAssigned) {
  auto ov = New(40, 30);
  std::atomic<bool> stop{false};
  std::vector<std::thread> tasks;
  tasks.emplace_back([&] {
    while (!stop.load()) ov->fade({0, 0, 640, 480});
  });
  tasks.emplace_back([&] {
    while (!stop.load()) {
      ov->update(ov->CID, std::vector<std::int64_t>{100, 100, 8, class_::WaterLabel});
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ov->AssignActive(floorGround(40, 30));
  ASSERT_TRUE(testing_support::Eventually([&] { return ov->DirtyAt(6, 6); }));
  stop.store(true);
  for (auto& t : tasks) t.join();
  EXPECT_EQ(ov->groupCount, 1200);
}

}  // namespace
}  // namespace trelo::structure::overlay
