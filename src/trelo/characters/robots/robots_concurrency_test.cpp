// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "testing/poll.h"
#include "trelo/characters/robots/fixture_test.h"
#include "vorn/alg/random.h"

namespace trelo::characters::robots {
namespace {

using tools::firearms::FiringCh;
using tools::firearms::testing::TestChannel;

// Orbs, trashcans and roombas in a walled room run their frames through the
// bus as the logic loop does, while other tasks hit them, alert and calm
// them, offer them statuses, stun and wake the roombas (whose spark
// handlers then race each other), move the player about, and destroy one
// robot of each kind half-way.
TEST_F(RobotTest, RobotsHitAlertedAndMovingTogether) {
  SetDelayFunc(nullptr);
  TestChannel channel;
  FiringCh.store(channel.Chan());
  box(-16, -16, 224, 16, class_::WallLabel);
  box(-16, 192, 224, 16, class_::WallLabel);
  box(-16, 0, 16, 192, class_::WallLabel);
  box(192, 0, 16, 192, class_::WallLabel);
  box(96, 64, 16, 64, class_::WallLabel);
  auto weights = std::make_shared<Weights>(12, std::vector<std::int64_t>(12, 0));
  auto player = newTarget(40, 40, 16, 16);
  player->SetHealth(1'000'000);
  player->SetInvulnMs(1);

  std::vector<std::shared_ptr<AI>> brains;
  std::vector<std::shared_ptr<Orb>> orbs;
  std::vector<std::shared_ptr<Trashcan>> cans;
  std::vector<std::shared_ptr<Roomba>> roombas;
  for (int i = 0; i < 3; ++i) {
    auto o = NewOrb();
    o->SetPos(16.0 + 48 * i, 32);
    o->PatrolPoints = {{1 + i, 2}, {9, 2}, {9, 9}, {1, 9}};
    o->LevelWeights = weights;
    o->State = PatrollingState;
    orbs.push_back(o);
    brains.push_back(o);
    auto t = NewTrashcan();
    t->SetPos(32.0 + 40 * i, 160);
    t->PatrolPoints = {{2 + i, 10}, {8, 10}};
    t->LevelWeights = weights;
    brains.push_back(t);
    cans.push_back(t);
  }
  for (int i = 0; i < 4; ++i) {
    auto r = NewRoomba();
    r->SetPos(20.0 + 40 * i, 90);
    roombas.push_back(r);
  }
  // No cap, so that trelo's healing keeps them alive.
  for (auto& b : brains) {
    b->SetMaxHealth(0);
    b->SetHealth(1'000'000);
    b->SetInvulnMs(1);
  }
  for (auto& r : roombas) {
    r->SetMaxHealth(0);
    r->SetHealth(1'000'000);
    r->SetInvulnMs(1);
  }
  rec.Listen(0, "EnemyKilled");
  vorn::event::Settle();

  std::atomic<bool> stop{false};
  std::atomic<std::int64_t> frame{0};
  std::atomic<std::int64_t> hits{0}, calls{0}, statuses{0}, sparks{0}, moves{0};
  task::WaitGroup others;
  // Each worker acts once per logic frame, at any moment during it, as the
  // game's own events do; effects they start then end at the pace of frames.
  const auto spawn = [&](auto fn) {
    others.Add(1);
    task::Spawn([&, fn] {
      std::int64_t last = -1;
      while (!stop.load()) {
        const auto now = frame.load();
        if (now == last) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
          continue;
        }
        last = now;
        fn();
      }
      others.Done();
    });
  };
  const auto anyID = [&]() -> vorn::event::CID {
    const auto n = static_cast<std::int64_t>(brains.size() + roombas.size());
    const auto i = vorn::alg::Below(n);
    if (i < static_cast<std::int64_t>(brains.size()))
      return brains[static_cast<std::size_t>(i)]->id;
    return roombas[static_cast<std::size_t>(i) - brains.size()]->id;
  };
  spawn([&] {
    anyID().Trigger("onHit", effects::OnHitPayload{
                                 vorn::alg::Below(2) ? class_::NormalLabel : class_::BindLabel, 3});
    hits.fetch_add(1);
  });
  spawn([&] {
    switch (vorn::alg::Below(3)) {
      case 0:
        vorn::event::Trigger("Alert",
                             std::vector<double>{static_cast<double>(vorn::alg::Below(192)),
                                                 static_cast<double>(vorn::alg::Below(192))});
        break;
      case 1:
        vorn::event::Trigger("Caution");
        break;
      default:
        vorn::event::Trigger("AlertOff");
    }
    calls.fetch_add(1);
  });
  spawn([&] {
    static const char* kinds[] = {"WaterHit", "TreloHit", "OilHit", "FireHit", "EMPHit"};
    anyID().Trigger(kinds[vorn::alg::Below(5)], std::int64_t{200});
    statuses.fetch_add(1);
  });
  spawn([&] {
    static const char* events[] = {"StunStart", "StunStop",   "SleepStart", "SleepStop",
                                   "OilStart",  "TreloStart", "TreloStop"};
    const auto& r = roombas[static_cast<std::size_t>(vorn::alg::Below(4))];
    vorn::event::CID(r->id).Trigger(events[vorn::alg::Below(7)]);
    vorn::event::Trigger("IRGoggles", vorn::alg::Below(2) == 0);
    sparks.fetch_add(1);
  });
  spawn([&] {
    (void)vorn::collision::UpdateSpace(static_cast<double>(vorn::alg::Below(176)),
                                       static_cast<double>(vorn::alg::Below(176)), 16, 16,
                                       player->space);
    moves.fetch_add(1);
  });

  const auto enough = [&] {
    return hits.load() > 50 && calls.load() > 50 && statuses.load() > 50 && sparks.load() > 50 &&
           moves.load() > 50;
  };
  // A generous cap instead of a hang should a robot never die.
  while ((frame < 200 || !enough() || vorn::event::CID(orbs[0]->id).E() ||
          vorn::event::CID(cans[0]->id).E() || vorn::event::CID(roombas[0]->id).E()) &&
         frame < 20'000) {
    // From frame 100 on, one robot of each kind is shot until it is gone (a
    // shot that comes while another hit's invulnerability lasts is lost).
    if (frame >= 100) {
      for (const vorn::event::CID id :
           {vorn::event::CID(orbs[0]->id), vorn::event::CID(cans[0]->id),
            vorn::event::CID(roombas[0]->id)}) {
        if (id.E()) id.Trigger("onHit", effects::OnHitPayload{class_::PierceLabel, 2'000'000});
      }
    }
    (void)vorn::event::CurrentBus()->TriggerBack("EnterFrame", frame.load())->Recv();
    frame.fetch_add(1);
  }
  stop.store(true);
  others.Wait();
  FiringCh.store(nullptr);

  EXPECT_TRUE(testing_support::Eventually([&] {
    return vorn::event::CID(orbs[0]->id).E() == nullptr &&
           vorn::event::CID(cans[0]->id).E() == nullptr &&
           vorn::event::CID(roombas[0]->id).E() == nullptr;
  }));
  for (std::size_t i = 1; i < roombas.size(); ++i) {
    const double x = roombas[i]->X(), y = roombas[i]->Y() + 16;
    EXPECT_TRUE(x >= 0 && x + 16 <= 192 && y >= 0 && y + 16 <= 192) << i << ": " << x << ", " << y;
  }
  for (auto& b : brains) EXPECT_TRUE(std::isfinite(b->X()) && std::isfinite(b->Y()));
  EXPECT_GT(player->hurts.load(), 0);
  // Each destroyed robot was counted once, however many hits found it dead.
  EXPECT_TRUE(testing_support::Eventually([&] { return rec.Of(0, "EnemyKilled").size() >= 3; }));
  EXPECT_EQ(rec.Of(0, "EnemyKilled").size(), 3u);
}

}  // namespace
}  // namespace trelo::characters::robots
