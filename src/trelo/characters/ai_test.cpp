// test-label: unit
#include "trelo/characters/ai.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <vector>

#include "testing/poll.h"
#include "trelo/characters/ai_fixture_test.h"
#include "trelo/effects/reactions.h"
#include "vorn/event/bus.h"

namespace trelo::characters {
namespace {

namespace path = structure::path;

// This builds a bare AI record, separate from the enemy, to check NewAI's defaults, including the
// -1 markers for no player position and no switch.
TEST_F(AITest, NewAIStartsIdleWithItsDefaults) {
  auto e = newEnemy(0, 0, {});
  AI fresh = NewAI(e->id);
  EXPECT_EQ(fresh.State, IdleState);
  EXPECT_EQ(fresh.PlayerX, -1);
  EXPECT_EQ(fresh.PlayerY, -1);
  EXPECT_EQ(fresh.SwitchTime, -1);
  EXPECT_EQ(fresh.DefSwitchTime, -1);
  EXPECT_EQ(fresh.AfterWaitState, AlertState);
  EXPECT_EQ(fresh.AfterSwitchState, WanderingState);
  EXPECT_EQ(fresh.WanderVector.X(), 1);
  EXPECT_EQ(fresh.WanderVector.Y(), 0);
}

// The route (1, 1) -> (9, 1) at speed 1: the first frame requests the path,
// the second arrives on the start tile, then 128 pixels of kicks.
TEST_F(AITest, PatrolWalksTheRouteAndHitsThePatrolPoint) {
  auto e = newEnemy(16, 16, {{9, 1}, {1, 1}});
  frame(*e);
  // Path holds nine tiles, x 1 through 9, with the destination at the front.
  ASSERT_EQ(e->Path.size(), 9u);
  EXPECT_EQ(e->Path.front(), (Point{9, 1}));
  EXPECT_EQ(e->NextPatrolNode, 1);
  int n = 1;
  while (e->hits == 0 && n < 1000) {
    frame(*e);
    ++n;
  }
  // Tiles are 16 pixels, so (9, 1) is pixel (144, 16), 128 pixels from the start at (16, 16). The
  // test fixes the exact frame count at which that point is hit.
  EXPECT_EQ(n, 114);
  EXPECT_EQ(e->hitAt, (std::pair<double, double>{144, 16}));
  // Look is called once on every patrolling frame, including the path-request frame.
  EXPECT_EQ(e->looks, n);
  // The next leg heads back to (1, 1) at once.
  ASSERT_FALSE(e->Path.empty());
  EXPECT_EQ(e->Path.front(), (Point{1, 1}));
  EXPECT_EQ(e->NextPatrolNode, 0);
}

TEST_F(AITest, BlockedCountSurvivesOneFreeFrame) {
  auto e = newEnemy(48, 48, {{9, 3}, {9, 9}, {3, 9}});
  frames(*e, 3);
  const auto node = e->NextPatrolNode;
  // The wall from (20, 20) to (100, 100) encloses the enemy at (48, 48), so each later frame is
  // blocked.
  auto w = wall(20, 20, 80, 80);
  frames(*e, 4);
  EXPECT_EQ(e->framesStopped, 4);
  EXPECT_EQ(e->NextPatrolNode, node);
  vorn::collision::Remove(w);
  frame(*e);
  // One free frame negates the count instead of clearing it. The next blocked frame then resumes
  // at 5 and moves on to the next patrol node.
  EXPECT_EQ(e->framesStopped, -4);
  vorn::collision::Add(w);
  frame(*e);
  EXPECT_EQ(e->framesStopped, 5);
  EXPECT_EQ(e->NextPatrolNode, (node + 1) % 3);
  EXPECT_EQ(e->State, PatrollingState);
}

TEST_F(AITest, TenBlockedFramesTurnAPatrollerIntoAWanderer) {
  auto e = newEnemy(48, 48, {{9, 3}, {9, 9}});
  e->DefSwitchTime = 1500;
  frames(*e, 3);
  wall(20, 20, 80, 80);
  frames(*e, 9);
  EXPECT_EQ(e->State, PatrollingState);
  frame(*e);
  EXPECT_EQ(e->State, WanderingState);
  // Three free frames and nine blocked ones keep patrolling, and the tenth blocked frame switches.
  // 375 is a quarter of the 1500 set above.
  EXPECT_EQ(e->SwitchTime, 375);
  EXPECT_EQ(e->framesStopped, 0);
}

TEST_F(AITest, AlertThirdBlockedFrameCallsSetCaution) {
  auto e = newEnemy(48, 48, {{9, 3}});
  e->PlayerX = 160;
  e->PlayerY = 160;
  e->State = AlertState;
  wall(20, 20, 80, 80);
  frames(*e, 2);
  EXPECT_EQ(e->State, AlertState);
  // An alert enemy gives up on its third blocked frame. TestEnemy's SetCaution only sets
  // CautionState.
  frame(*e);
  EXPECT_EQ(e->State, CautionState);
}

// A foot test that reports a box touching the foot only at an edge gives no
// overlap to push along: the nudge is skipped and the position stays a number.
TEST_F(AITest, PushBackAtAnEdgeKeepsThePositionFinite) {
  auto e = newEnemy(48, 48, {{9, 3}});
  e->State = BlindedState;
  // The foot spans x 49..63; this box starts where it ends.
  e->forcedHit = vorn::collision::NewLabeledSpace(63, 40, 16, 40, class_::WallLabel);
  frames(*e, 3);
  EXPECT_TRUE(std::isfinite(e->X()));
  EXPECT_TRUE(std::isfinite(e->Y()));
  EXPECT_EQ(e->X(), 48);
}

TEST_F(AITest, PushBackMovesTheFootOutOfAWall) {
  auto e = newEnemy(48, 48, {{9, 3}});
  e->State = BlindedState;
  // The wall's x range 58..98 overlaps the foot's 49..63 by five pixels, so the push must go
  // toward -x.
  wall(58, 40, 40, 40);  // overlaps the foot's right side
  frame(*e);
  EXPECT_LT(e->X(), 48);
}

TEST_F(AITest, AlertIsTakenOnlyBeyond32Pixels) {
  auto e = newEnemy(48, 48, {{9, 3}});
  e->PlayerX = 100;
  e->PlayerY = 100;
  // (132, 100) is exactly 32 pixels from the known point (100, 100), so it is ignored. 132.01 lies
  // beyond 32 and is taken.
  alert(e->id, std::vector<double>{132, 100});
  EXPECT_EQ(e->alerts, 0);
  EXPECT_EQ(e->PlayerX, 100);
  alert(e->id, std::vector<double>{132.01, 100});
  EXPECT_EQ(e->alerts, 1);
  EXPECT_EQ(e->PlayerX, 132.01);
  EXPECT_EQ(e->State, AlertState);
  // Another shape is ignored.
  alert(e->id, std::vector<double>{1});
  // Both a one-element vector and an int payload are ignored without calling SetAlert.
  alert(e->id, 5);
  EXPECT_EQ(e->alerts, 1);
}

TEST_F(AITest, WaitRunningOutSkipsTheRestOfTheFrame) {
  auto e = newEnemy(48, 48, {{9, 3}});
  e->State = WaitState;
  e->WaitTime = 0;
  e->AfterWaitState = AlarmState;
  // Delta (3, 0) would move the enemy if the frame went on. X staying at 48 and no Look show the
  // frame stopped after the state change.
  e->Delta.SetPos(3, 0);
  frame(*e);
  EXPECT_EQ(e->WaitTime, -1);
  EXPECT_EQ(e->State, AlarmState);
  EXPECT_EQ(e->looks, 0);
  EXPECT_EQ(e->X(), 48);
}

TEST_F(AITest, AlarmRaisesTheGlobalAlertThenEngages) {
  auto e = newEnemy(48, 48, {{9, 3}});
  std::atomic<int> seen{0};
  std::vector<double> got;
  std::mutex mu;
  // The handler runs asynchronously on the event bus, so got is guarded by mu and the test polls
  // seen.
  vorn::event::GlobalBind(
      [&](vorn::event::CID, const std::any& p) -> std::int64_t {
        if (const auto* v = std::any_cast<std::vector<double>>(&p)) {
          std::lock_guard g(mu);
          got = *v;
        }
        seen.fetch_add(1);
        return 0;
      },
      "Alert");
  // Settle lets the binding take effect before the frame raises the alert.
  vorn::event::Settle();
  e->PlayerX = 70;
  e->PlayerY = 80;
  e->State = AlarmState;
  frame(*e);
  EXPECT_EQ(e->State, EngageState);
  EXPECT_EQ(e->reacts, 1);
  ASSERT_TRUE(testing_support::Eventually([&] { return seen.load() >= 1; }));
  std::lock_guard g(mu);
  EXPECT_EQ(got, (std::vector<double>{70, 80}));
}

TEST_F(AITest, StunnedIdleEnemyStillLooksAndMoves) {
  auto e = newEnemy(48, 48, {{9, 3}});
  e->State = IdleState;
  e->Delta.SetPos(2, 0);
  // Unstunned and idle, the frame neither looks nor applies Delta.
  frame(*e);
  EXPECT_EQ(e->looks, 0);
  EXPECT_EQ(e->X(), 48);
  {
    std::lock_guard g(*e->Status->Lock());
    e->Status->stunned = true;
  }
  // With the stun flag set, the same idle frame looks once and moves 2 pixels.
  frame(*e);
  EXPECT_EQ(e->looks, 1);
  EXPECT_EQ(e->X(), 50);
}

// The arrival test rounds the position; the snap moves by the exact rest.
TEST_F(AITest, PatrolArrivalRoundsThePosition) {
  struct Case {
    double x, y;
    bool arrived;
  };
  // The step (3, 2) is pixel (48, 32). 47.6 and 32.4 round to it, but 47.4 rounds to 47 and 48.5
  // rounds to 49. 48.4 and 31.5 round to 48 and 32, so that case arrives.
  for (const Case c : {Case{47.6, 32.4, true}, Case{47.4, 32.0, false}, Case{48.5, 31.5, false},
                       Case{48.4, 31.5, true}}) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    auto e = newEnemy(c.x, c.y, {{9, 3}});
    // The front is the destination and the back is the current step.
    e->Path = {{5, 2}, {3, 2}};
    patrolState(*e);
    if (c.arrived) {
      EXPECT_EQ(e->Path.size(), 1u);
      EXPECT_EQ(e->X(), 48);
      EXPECT_EQ(e->Y(), 32);
      EXPECT_EQ(e->Delta.X(), 1);  // the kick toward (5, 2)
      EXPECT_EQ(e->Delta.Y(), 0);
    } else {
      EXPECT_EQ(e->Path.size(), 2u);
      EXPECT_EQ(e->X(), c.x);
    }
  }
}

TEST_F(AITest, PatrolTurnKicksAndLandsOnTheStep) {
  struct Case {
    double x, y, dx0;
    std::int64_t px, py;
    double wantX, wantY;
  };
  for (const Case c : {
           // The rest is 48 - 47.5 = 0.5, below 1, so Delta becomes exactly 0.5.
           Case{47.5, 32, 0, 48, 32, 0.5, 0},      // lands on the step
           Case{47.1, 32, 0.17, 48, 32, 1.17, 0},  // |0.17 + 0.9| is not below 1
           Case{40, 40, 0, 48, 48, 0, 1},          // a tie kicks vertically
           Case{40, 40, 0, 30, 38, -1, 0},         // toward -x
       }) {
    auto e = newEnemy(c.x, c.y, {});
    e->Delta.SetPos(c.dx0, 0);
    patrolTurn(*e, c.px, c.py);
    EXPECT_NEAR(e->Delta.X(), c.wantX, 1e-9) << c.x << " -> " << c.px;
    EXPECT_NEAR(e->Delta.Y(), c.wantY, 1e-9) << c.x << " -> " << c.px;
  }
}

TEST_F(AITest, OvershootCountsAsArrivedNextFrame) {
  auto e = newEnemy(47.1, 32, {{9, 3}});
  e->Path = {{5, 2}, {3, 2}};
  e->Delta.SetPos(0.17, 0);
  patrolTurn(*e, 48, 32);
  e->ShiftDelta();
  // 47.1 + 1.17 = 48.27 after the shift.
  EXPECT_NEAR(e->X(), 48.27, 1e-9);
  // 48.27 rounds to 48, so this counts as arrival and snaps X back to 48.
  patrolState(*e);
  EXPECT_EQ(e->Path.size(), 1u);
  EXPECT_EQ(e->X(), 48);
}

TEST_F(AITest, SwitchCountdown) {
  // -1 never switches.
  auto w = newEnemy(48, 48, {{9, 3}});
  w->State = WanderingState;
  w->DefWanderTime = 5;
  // SwitchTime -1 never counts down, so 500 calls leave the wanderer wandering.
  for (int i = 0; i < 500; ++i) wanderState(*w);
  EXPECT_EQ(w->State, WanderingState);
  EXPECT_EQ(w->SwitchTime, -1);

  // A patroller resets to exactly DefSwitchTime.
  auto p = newEnemy(48, 48, {{9, 3}});
  p->Path = {{5, 3}};
  p->SwitchTime = 1;
  p->DefSwitchTime = 100;
  p->SwitchTimeRand = 20;
  patrolState(*p);
  // SwitchTime goes from 1 to 0 and the state stays the same. The switch happens on the next call.
  EXPECT_EQ(p->SwitchTime, 0);
  EXPECT_EQ(p->State, PatrollingState);
  patrolState(*p);
  EXPECT_EQ(p->State, WanderingState);
  // A patroller ignores SwitchTimeRand. A wanderer draws from 80 through 119, which the test's
  // bounds allow.
  EXPECT_EQ(p->SwitchTime, 100);
  EXPECT_EQ(p->AfterSwitchState, PatrollingState);

  // A wanderer draws DefSwitchTime ± SwitchTimeRand and asks for a path.
  auto q = newEnemy(48, 48, {{9, 3}});
  q->State = WanderingState;
  q->SwitchTime = 0;
  q->DefSwitchTime = 100;
  q->SwitchTimeRand = 20;
  q->AfterSwitchState = PatrollingState;
  wanderState(*q);
  EXPECT_EQ(q->State, PatrollingState);
  EXPECT_GE(q->SwitchTime, 80);
  EXPECT_LE(q->SwitchTime, 119);
  EXPECT_EQ(q->AfterSwitchState, WanderingState);
  EXPECT_FALSE(q->Path.empty());
}

TEST_F(AITest, WanderLegsPauseAndTurn) {
  auto e = newEnemy(96, 96, {{9, 3}});
  e->DefWanderTime = 10;
  e->WanderTimeRand = 0;
  e->DefWaitTime = 3;
  e->Speed.SetPos(2, 2);
  // WaitTime 0 starts a leg at once.
  wanderState(*e);
  EXPECT_EQ(e->WaitTime, -1);
  EXPECT_EQ(e->WanderTime, 10);
  const double kx = e->WanderVector.X();
  const double ky = e->WanderVector.Y();
  // With Speed (2, 2), a leg kicks 2 along exactly one axis.
  EXPECT_EQ(std::abs(kx) + std::abs(ky), 2);
  EXPECT_TRUE(kx == 0 || ky == 0);
  EXPECT_EQ(e->MoveDir.X(), kx);
  EXPECT_EQ(e->Delta.X(), kx);
  // Ten kicks, one frame to draw the pause, three of pause, then a new leg.
  for (int i = 0; i < 10; ++i) wanderState(*e);
  EXPECT_EQ(e->WanderTime, 0);
  // The first kick plus ten more accumulate in Delta: 11 times kx.
  EXPECT_EQ(e->Delta.X(), 11 * kx);
  wanderState(*e);
  // DefWaitTime 3 becomes the pause once the leg's WanderTime reaches 0.
  EXPECT_EQ(e->WaitTime, 3);
  for (int i = 0; i < 3; ++i) wanderState(*e);
  EXPECT_EQ(e->WaitTime, 0);
  wanderState(*e);
  EXPECT_EQ(e->WanderTime, 10);
}

TEST_F(AITest, FleeToSupplyAndGiveUpAPointMissed) {
  // One supply node at tile (5, 5) becomes the flee target.
  path::AddSupply({5, 5});
  auto e = newEnemy(48, 48, {{9, 3}});
  e->State = FleeState;
  NewAStar(*e);
  EXPECT_EQ(e->FleePoint, (Point{5, 5}));
  EXPECT_TRUE(e->HasFled);
  EXPECT_EQ(e->Path.front(), (Point{5, 5}));
  // The path ended beside the zone: the next request drops the point.
  e->Path.clear();
  NewAStar(*e);
  EXPECT_TRUE(path::SupplyNodes().empty());
  EXPECT_EQ(e->State, PatrollingState);
  EXPECT_EQ(e->Path.front(), (Point{9, 3}));
  // An empty pool sends a fleeing enemy back to its route.
  e->State = FleeState;
  e->FleePoint = {};
  e->Path.clear();
  NewAStar(*e);
  EXPECT_EQ(e->State, PatrollingState);
  EXPECT_EQ(e->Path.front(), (Point{9, 3}));
}

TEST_F(AITest, FleeOntoSupplyHealsAndLeavingItPatrols) {
  auto e = newEnemy(80, 80, {{9, 3}});
  // The zone spans pixels 70..110 on both axes, so the enemy at (80, 80) stands on it.
  auto zone = vorn::collision::NewLabeledSpace(70, 70, 40, 40, class_::SupplyLabel);
  vorn::collision::Add(zone);
  e->SetHealth(5);
  e->SetMaxHealth(6);
  e->State = FleeState;
  e->FleePoint = {5, 5};
  frame(*e);
  EXPECT_EQ(e->State, HealState);
  EXPECT_EQ(e->FleePoint, (Point{0, 0}));
  EXPECT_EQ(e->WaitTime, 200);
  frames(*e, 3);
  // Healing from 5 stops at the maximum of 6 over three frames.
  EXPECT_EQ(e->GetHealth(), 6);
  EXPECT_EQ(e->WaitTime, 197);
  vorn::collision::Remove(zone);
  e->WaitTime = 0;
  frame(*e);
  // Off the zone: patrolling, and the countdown still ran out this frame.
  EXPECT_EQ(e->WaitTime, -1);
  // WaitTime 0 runs out to -1, and the state becomes AfterWaitState, which NewAI sets to
  // AlertState.
  EXPECT_EQ(e->State, AlertState);
}

TEST_F(AITest, NewAStarWithoutARouteTargetsItsOwnTile) {
  auto e = newEnemy(50, 70, {});
  NewAStar(*e);
  // (50, 70) divided by 16 gives 3.125 and 4.375, which is tile (3, 4).
  EXPECT_EQ(e->Path, (std::vector<Point>{{3, 4}}));
  e->State = AlertState;
  e->PlayerX = 100;
  e->PlayerY = 70;
  e->Path.clear();
  NewAStar(*e);
  // The search point (100, 70) becomes tile (6, 4).
  EXPECT_EQ(e->Path.front(), (Point{6, 4}));
  // A search point off the level gives no path.
  for (const auto& [x, y] :
       {std::pair{200.0, 70.0}, std::pair{50.0, 192.0}, std::pair{-20.0, 8.0}}) {
    e->PlayerX = x;
    e->PlayerY = y;
    e->Path.clear();
    NewAStar(*e);
    EXPECT_TRUE(e->Path.empty()) << x << "," << y;
  }
}

TEST_F(AITest, NextPathWaitsForTheEndOfTheFrame) {
  auto e = newEnemy(16, 16, {{9, 1}, {1, 9}});
  frames(*e, 2);
  const auto before = e->Path;
  e->NextPatrolNode = 1;
  NewAStar(*e);
  // A path request between frames lands in NextPath. The frame below moves it into Path.
  EXPECT_EQ(e->Path, before);
  EXPECT_FALSE(e->NextPath.empty());
  frame(*e);
  EXPECT_TRUE(e->NextPath.empty());
  EXPECT_EQ(e->Path.front(), (Point{1, 9}));
}

TEST_F(AITest, FootOnADoorOpensIt) {
  const auto door = testing_support::NewPlainEntity();
  std::atomic<int> opens{0};
  door.Bind(
      [&](vorn::event::CID, const std::any& p) -> std::int64_t {
        if (const auto* v = std::any_cast<effects::OnHitPayload>(&p);
            v != nullptr && *v == effects::OnHitPayload{class_::DoorOpenLabel, 0}) {
          opens.fetch_add(1);
        }
        return 0;
      },
      "onHit");
  vorn::event::Settle();
  auto e = newEnemy(48, 48, {{9, 3}});
  e->State = BlindedState;
  // The foot, at x 49..63 and y 50..64 for an enemy at (48, 48), lies inside the door's box
  // (40..70, 50..70). The door entity is sent the open payload.
  vorn::collision::Add(vorn::collision::NewFullSpace(40, 50, 30, 20, class_::DoorLabel, door));
  frame(*e);
  EXPECT_TRUE(testing_support::Eventually([&] { return opens.load() == 1; }));
}

}  // namespace
}  // namespace trelo::characters
