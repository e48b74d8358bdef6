// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/characters/ai.h"
#include "trelo/characters/ai_fixture_test.h"
#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/structure/path/nodes.h"
#include "vorn/alg/random.h"
#include "vorn/physics/vector.h"

namespace trelo::characters {
namespace {

using namespace std::chrono_literals;

// Twenty enemies on a level with walls and a supply zone: the frame
// handlers of all of them run together every frame while other tasks send
// alerts, cautions and all-clears, hit them, offer them statuses, push them
// and play the level's noise handler (search point, state and a new path).
TEST_F(AITest, TwentyEnemiesPatrolledAlertedHitAndPushed) {
  // Clearing the hook sends every invulnerability window that Hurt opens through StartDelay's
  // spawned timer instead of a custom delay.
  SetDelayFunc(nullptr);
  // For each x, row 6 of the weight grid gets 50, except x 5, which keeps the zero weight set in
  // SetUp. This leaves a single zero-weight gap in that row.
  for (int x = 0; x < 12; ++x) (*weights)[x][6] = x == 5 ? 0 : 50;
  for (int i = 0; i < 4; ++i) wall(32.0 + 48 * i, 96, 20, 8);
  vorn::collision::Add(vorn::collision::NewLabeledSpace(150, 150, 24, 24, class_::SupplyLabel));

  constexpr int kEnemies = 20;
  std::vector<std::shared_ptr<TestEnemy>> enemies;
  for (int i = 0; i < kEnemies; ++i) {
    // The enemies sit in two rows of ten. x runs from 16 to 88 in steps of 8, and y is 16 or 80.
    // For example, i 13 starts at (40, 80). Every enemy patrols the same four-corner square.
    auto e = newEnemy(16.0 + 8 * (i % 10), 16.0 + 64 * (i / 10), {{9, 1}, {9, 9}, {1, 9}, {1, 1}});
    e->SetMass(10);
    // Health this large keeps any enemy from dying mid-run, and the 1 ms window lets repeated hits
    // keep landing.
    e->SetHealth(1'000'000);
    e->SetInvulnMs(1);
    e->DefSwitchTime = 200;
    // Offsetting by i spreads the first switch of each enemy over twenty different frames.
    e->SwitchTime = 100 + i;
    e->DefWanderTime = 20;
    e->WanderTimeRand = 10;
    e->DefWaitTime = 5;
    e->WaitTimeRand = 3;
    e->SwitchTimeRand = 50;
    enemies.push_back(e);
  }

  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // One wall-clock deadline stops both the frame loop and every background task.
  const auto running = [&] { return std::chrono::steady_clock::now() < deadline; };
  std::atomic<std::int64_t> frames{0}, alerts{0}, hits{0}, pushes{0}, noises{0};
  task::WaitGroup others;
  // Add runs before the task starts, so others.Wait cannot pass a task that is not yet counted. fn
  // is copied into the task because the lambda passed in is a temporary.
  const auto spawn = [&](auto fn) {
    others.Add(1);
    task::Spawn([&, fn] {
      while (running()) fn();
      others.Done();
    });
  };
  spawn([&] {
    auto& e = *enemies[vorn::alg::Below(kEnemies)];
    switch (vorn::alg::Below(4)) {
      case 0:
        alert(e.id, std::vector<double>{static_cast<double>(vorn::alg::Below(192)),
                                        static_cast<double>(vorn::alg::Below(192))});
        break;
      case 1:
        caution(e.id, {});
        break;
      case 2:
        alertOff(e.id, {});
        break;
      default: {
        // State is written under the entity's own lock, the same one the noise handler takes.
        const auto lock = e.Lock();
        std::lock_guard g(*lock);
        e.State = FleeState;
      }
    }
    alerts.fetch_add(1);
  });
  spawn([&] {
    auto& e = *enemies[vorn::alg::Below(kEnemies)];
    onHitHealthy(e.id, effects::OnHitPayload{class_::NormalLabel, 1});
    e.ConsumeStatus(class_::BindLabel, 500);
    hits.fetch_add(1);
  });
  spawn([&] {
    auto& e = *enemies[vorn::alg::Below(kEnemies)];
    effects::PushBinding(e.id, vorn::physics::ForceVector(vorn::physics::NewVector(1, 0.5), 3));
    pushes.fetch_add(1);
  });
  spawn([&] {
    // The level's noise handler.
    auto& e = *enemies[vorn::alg::Below(kEnemies)];
    // Holding the lock makes the search point, the state and the new path change together with
    // respect to other locked writers.
    const auto lock = e.Lock();
    std::lock_guard g(*lock);
    e.PlayerX = static_cast<double>(vorn::alg::Below(192));
    e.PlayerY = static_cast<double>(vorn::alg::Below(192));
    e.State = AlertState;
    NewAStar(e);
    noises.fetch_add(1);
  });
  spawn([&] { structure::path::AddSupply({10, 10}); });

  while (running()) {
    // Each frame runs every enemy's handler at once. The frame is counted only after all twenty
    // finish, so frames never overlap.
    task::WaitGroup wg;
    wg.Add(kEnemies);
    for (auto& e : enemies) {
      // The id is copied, so the task does not touch the vector while it runs.
      task::Spawn([&wg, id = e->id] {
        enterAI(id, {});
        wg.Done();
      });
    }
    wg.Wait();
    frames.fetch_add(1);
  }
  // The background tasks leave their loops after the deadline, so this wait ends soon after the
  // frame loop does.
  others.Wait();

  EXPECT_GT(frames.load(), 0);
  EXPECT_GT(alerts.load(), 0);
  EXPECT_GT(hits.load(), 0);
  EXPECT_GT(pushes.load(), 0);
  EXPECT_GT(noises.load(), 0);
  for (auto& e : enemies) {
    EXPECT_TRUE(std::isfinite(e->X()) && std::isfinite(e->Y()));
    EXPECT_GE(e->State, IdleState);
    EXPECT_LE(e->State, HealState);
    // Every enemy must have looked at least once, so each one reached a frame handler that calls
    // Look.
    EXPECT_EQ(e->looks.load() > 0, true);
  }
}

}  // namespace
}  // namespace trelo::characters
