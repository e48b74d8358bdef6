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

  task::WaitGroup game;
  game.Add(kTasks);
  for (int t = 0; t < kTasks; ++t) {
    task::Spawn([&, t] {
      for (int i = 0; i < kPerTask; ++i) {
        auto s = NewColorBox(4, 4, Color::RGBA(255, 0, 0, 255));
        s->SetPos(i % 60, t * 10);
        ASSERT_TRUE(Draw(s, i % 3).has_value());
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
}

}  // namespace
}  // namespace vorn::render
