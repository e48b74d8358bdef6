// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/characters/guard/fixture_test.h"
#include "trelo/characters/guard/goon.h"
#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/structure/path/nodes.h"
#include "vorn/alg/random.h"
#include "vorn/event/bus.h"
#include "vorn/physics/vector.h"
#include "vorn/timing/timing.h"

namespace trelo::characters::guard {
namespace {

// Twenty guards on a level with walls, smoke, a grate, a cover crate, a
// supply zone and a player: every frame their frame handlers run together
// (sight, alarms, shots whose hits and alerts go through the bus) while
// other tasks alert them, hit them, flash them, offer them statuses, push
// them, heal them and play the level's noise handler.
TEST_F(GoonTest, TwentyGuardsPatrolledAlertedHitAndPushed) {
  SetDelayFunc(nullptr);
  SetNow(nullptr);
  for (int x = 0; x < 12; ++x) (*weights)[x][6] = x == 5 ? 0 : 50;
  for (int i = 0; i < 4; ++i) wall(32.0 + 48 * i, 96, 20, 8);
  zone(150, 150, 24, 24, class_::SupplyLabel);
  zone(80, 20, 10, 10, class_::SmokeLabel);
  zone(96, 160, 16, 16, class_::GrateLabel);
  zone(170, 40, 16, 16, class_::CoverLabel);
  player(100, 150);

  constexpr int kGuards = 20;
  constexpr int kFrames = 300;
  std::vector<std::shared_ptr<Goon>> guards;
  for (int i = 0; i < kGuards; ++i) {
    auto g = goon(16.0 + 8 * (i % 10), 16.0 + 64 * (i / 10), {{9, 1}, {9, 9}, {1, 9}, {1, 1}});
    g->SetHealth(1'000'000);
    g->SetMaxHealth(1'000'000);
    g->SetInvulnMs(1);
    g->DefSwitchTime = 200;
    g->SwitchTime = 100 + i;
    g->gruntChance = 0.1;
    g->SFXCh = std::make_shared<vorn::audio::SoundChannel>();
    guards.push_back(g);
  }
  // A voice that takes every grunt.
  std::atomic<bool> framesDone{false};
  std::vector<std::shared_ptr<vorn::audio::SoundChannel>> voices;
  for (auto& g : guards) voices.push_back(g->SFXCh);
  task::WaitGroup others;
  others.Add(1);
  task::Spawn([&] {
    while (!framesDone.load()) {
      for (auto& v : voices) (void)v->TryRecv();
      std::this_thread::yield();
    }
    others.Done();
  });

  std::atomic<std::int64_t> alerts{0}, hits{0}, pushes{0}, noises{0};
  // The other tasks' work: each kind runs a few times in every frame, at
  // the same time as the frame handlers.
  std::vector<std::function<void()>> work;
  const auto spawn = [&](std::function<void()> fn) { work.push_back(std::move(fn)); };
  const auto pick = [&]() -> Goon& { return *guards[vorn::alg::Below(kGuards)]; };
  spawn([&] {
    auto& g = pick();
    const auto id = g.Status->ID();
    switch (vorn::alg::Below(5)) {
      case 0:
        alert(id, std::vector<double>{static_cast<double>(vorn::alg::Below(192)),
                                      static_cast<double>(vorn::alg::Below(192))});
        break;
      case 1:
        caution(id, {});
        break;
      case 2:
        alertOff(id, {});
        break;
      case 3:
        flashGoon(id, {});
        break;
      default:
        vorn::event::Trigger("Alert", std::vector<double>{100, 150});
    }
    alerts.fetch_add(1);
  });
  spawn([&] {
    auto& g = pick();
    const auto id = g.Status->ID();
    onHitHealthy(id, effects::OnHitPayload{class_::NormalLabel, 1});
    onHitHealthy(id, effects::OnHitPayload{class_::BindLabel, 50});
    goonFragG(id, {});
    healGoon(id, 0);
    g.ConsumeStatus(class_::FireLabel, 500);
    hits.fetch_add(1);
  });
  spawn([&] {
    auto& g = pick();
    effects::PushBinding(g.Status->ID(),
                         vorn::physics::ForceVector(vorn::physics::NewVector(1, 0.5), 3));
    pushes.fetch_add(1);
  });
  spawn([&] {
    // The level's noise handler.
    auto& g = pick();
    const auto lock = g.Lock();
    std::lock_guard l(*lock);
    g.PlayerX = static_cast<double>(vorn::alg::Below(192));
    g.PlayerY = static_cast<double>(vorn::alg::Below(192));
    g.State = AlertState;
    NewAStar(g);
    noises.fetch_add(1);
  });

  for (int f = 0; f < kFrames; ++f) {
    task::WaitGroup wg;
    wg.Add(kGuards + 3 * static_cast<int>(work.size()));
    for (int k = 0; k < 3; ++k) {
      for (auto& fn : work) {
        task::Spawn([&wg, &fn] {
          fn();
          wg.Done();
        });
      }
    }
    for (auto& g : guards) {
      task::Spawn([&wg, id = g->Status->ID()] {
        enterAI(id, {});
        effectedEnterFrame(id, {});
        wg.Done();
      });
    }
    wg.Wait();
  }
  framesDone = true;
  others.Wait();
  // Flash recoveries and grunts still waiting end with the scene.
  vorn::timing::ClearDelayCh.Broadcast();

  EXPECT_GT(alerts.load(), 0);
  EXPECT_GT(hits.load(), 0);
  EXPECT_GT(pushes.load(), 0);
  EXPECT_GT(noises.load(), 0);
  for (auto& g : guards) {
    EXPECT_TRUE(std::isfinite(g->X()) && std::isfinite(g->Y()));
    EXPECT_GE(g->State, IdleState);
    EXPECT_LE(g->State, HealState);
  }
}

}  // namespace
}  // namespace trelo::characters::guard
