// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/mods.h"
#include "vorn/render/primitives.h"

namespace vorn::render {
namespace {

// Game tasks add, move, re-layer, modify and undraw renderables while the
// draw task takes additions in and draws frames.
TEST(DrawStackConcurrencyTest, GameTasksAndTheDrawTask) {
  auto floor = NewCompositeR();
  auto world = NewHeap(false);
  auto screen = NewHeap(true);
  SetDrawStack({floor, world, screen});

  constexpr int kTasks = 4, kPerTask = 200;
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0};
  task::WaitGroup drawer;
  drawer.Add();
  task::Spawn([&] {
    Image buff(64, 48);
    while (!stop.load()) {
      PreDraw();
      GlobalDrawStack()->Draw(buff, {0, 0}, 64, 48);
      frames.fetch_add(1);
    }
    drawer.Done();
  });

  // Failed additions are counted and asserted here: an assertion on a game
  // task would skip its Done and hang the test.
  std::atomic<int> failedDraws{0};
  task::WaitGroup game;
  game.Add(kTasks);
  for (int t = 0; t < kTasks; ++t) {
    task::Spawn([&, t] {
      for (int i = 0; i < kPerTask; ++i) {
        auto s = NewColorBox(4, 4, Color::RGBA(255, 0, 0, 255));
        s->SetPos(i % 60, t * 10);
        if (!Draw(s, i % 3).has_value()) failedDraws.fetch_add(1);
        s->SetLayer(i % 7);
        s->ShiftX(1);
        s->Modify({FlipX});
        if (i % 2 == 0) s->SetVec(s->Detach());
        if (i % 3 == 0) s->UnDraw();
        if (i % 50 == 0) floor->UnDraw();  // renderable use of a level
      }
      game.Done();
    });
  }
  game.Wait();
  while (frames.load() < 3) std::this_thread::yield();
  stop.store(true);
  drawer.Wait();
  EXPECT_EQ(failedDraws.load(), 0);

  // One more frame takes in and drops what is left: the heaps hold every
  // renderable of their level that was not undrawn (levels 1 and 2), and
  // the floor none (every renderable of level 0 was undrawn).
  PreDraw();
  Image buff(64, 48);
  GlobalDrawStack()->Draw(buff, {0, 0}, 64, 48);
  std::size_t onWorld = 0, onScreen = 0;
  for (int i = 0; i < kPerTask; ++i) {
    onWorld += i % 3 == 1;
    onScreen += i % 3 == 2;
  }
  EXPECT_EQ(world->Len(), kTasks * onWorld);
  EXPECT_EQ(screen->Len(), kTasks * onScreen);
  EXPECT_TRUE(floor->Members().empty());
}

}  // namespace
}  // namespace vorn::render
