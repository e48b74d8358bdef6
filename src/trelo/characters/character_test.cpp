// test-label: unit
#include "trelo/characters/character.h"

#include <gtest/gtest.h>

#include <any>
#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "testing/poll.h"
#include "trelo/characters/fixture_test.h"
#include "trelo/class/labels.h"
#include "trelo/effects/recipes.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/physics/mass.h"
#include "vorn/render/sprite.h"
#include "vorn/timing/timing.h"

namespace trelo::characters {
namespace {

using namespace std::chrono_literals;
using vorn::collision::SpacePtr;

// The box of a space as {left, top, right, bottom}.
std::array<double, 4> box(const SpacePtr& s) {
  // Right and bottom add W and H to X and Y, so a body placed at y - 16 with H 32 ends at y + 16.
  return {s->GetX(), s->GetY(), s->GetX() + s->GetW(), s->GetY() + s->GetH()};
}

// h, placed with SetPos, serves only the lock check at the end; fresh is never moved, so its foot
// keeps the geometry it was first made with.
TEST_F(CharacterTest, NewCharacterStartsAsTheModelSays) {
  auto h = newTestHuman(200, 200);
  // Before any move the foot lies where it was first made.
  auto fresh = std::make_shared<TestHuman>();
  // NewCharacter alone: no drawing and no SetPos, so nothing has refitted the foot or filed the
  // body.
  static_cast<Character&>(*fresh) = NewCharacter(fresh->Init());
  // First geometry at (0, 0) is (x + 1, y + 4, W - 2, H - 21) = (1, 4, 14, 11), so the box is 1,
  // 4, 15, 15.
  EXPECT_EQ(box(fresh->FootSpace->GetSpace()), (std::array<double, 4>{1, 4, 15, 15}));
  EXPECT_EQ(fresh->FootSpace->GetSpace()->GetLabel(), class_::StandingFootLabel);
  EXPECT_EQ(fresh->FootSpace->GetSpace()->GetCID(), fresh->id);
  // The 1 by 1 probe at (2, 5) lies inside both the foot box and the body's box (0, -16) to (16,
  // 16), so a single result tells which one is in the tree.
  EXPECT_EQ(vorn::collision::DefTree()->Search(*vorn::collision::NewRect(2, 5, 1, 1)),
            std::vector<SpacePtr>{fresh->FootSpace->GetSpace()})
      << "the foot is filed, the body not yet";

  // Each default below is one that NewCharacter sets; health 0 and no invulnerability come from
  // Healthy's constructor.
  EXPECT_EQ(fresh->W, 16);
  EXPECT_EQ(fresh->H, 32);
  EXPECT_DOUBLE_EQ(fresh->Friction, 0.85);
  EXPECT_EQ(fresh->Speed.GetPos(), std::make_pair(1.0, 1.0));
  EXPECT_EQ(fresh->GetDir(), "RT");
  EXPECT_EQ(fresh->GetInvulnMs(), 100);
  EXPECT_DOUBLE_EQ(fresh->GetEnvFriction(), 1);
  EXPECT_EQ(fresh->MoveDir.GetPos(), std::make_pair(0.0, 0.0));
  EXPECT_EQ(fresh->State.load(), 0);
  EXPECT_EQ(fresh->GetHealth(), 0);
  EXPECT_FALSE(fresh->IsInvulnerable());
  // The kind's lock stays its own when the character's value is assigned.
  EXPECT_EQ(h->Lock(), h->GetEffected()->Lock());
}

TEST_F(CharacterTest, SetPosFitsBodyAndFoot) {
  auto h = newTestHuman();
  // Body spans (x, y - 16) to (x + W, y + 16) = (40, 84) to (56, 116); the refitted foot spans (x
  // + 1, y + 2) to (x + W - 1, y + 16) = (41, 102) to (55, 116).
  h->SetPos(40, 100);
  EXPECT_EQ(box(h->Space), (std::array<double, 4>{40, 84, 56, 116}));
  EXPECT_EQ(box(h->FootSpace->GetSpace()), (std::array<double, 4>{41, 102, 55, 116}));
  EXPECT_EQ(h->R->GetX(), 40);
  EXPECT_EQ(h->R->GetY(), 100);
}

TEST_F(CharacterTest, MoveShiftsDrawingAndSetsLayer) {
  auto h = newTestHuman(10, 100);
  // From (10, 100) by (3, 5.6): y becomes 105.6, the layer trunc(105.6) + 32 = 137, the foot top
  // 105.6 + 2 and the body top 105.6 - 16.
  h->ShiftVector(vorn::physics::NewVector(3, 5.6));
  EXPECT_EQ(h->R->GetLayer(), 137);
  EXPECT_DOUBLE_EQ(h->X(), 13);
  EXPECT_DOUBLE_EQ(h->Y(), 105.6);
  EXPECT_DOUBLE_EQ(h->R->GetX(), 13);
  EXPECT_DOUBLE_EQ(h->R->GetY(), 105.6);
  EXPECT_DOUBLE_EQ(h->FootSpace->GetSpace()->GetY(), 107.6);
  EXPECT_DOUBLE_EQ(h->Space->GetY(), 89.6);

  // The delta moves the position and spaces alone with ShiftDeltaPos.
  h->Delta.SetPos(-2, 0);
  // ShiftDeltaPos skips ShiftVectorR, so X goes 13 to 11 while the drawing stays at 13.
  h->ShiftDeltaPos();
  EXPECT_DOUBLE_EQ(h->X(), 11);
  EXPECT_DOUBLE_EQ(h->Space->GetX(), 11);
  EXPECT_DOUBLE_EQ(h->R->GetX(), 13);
  // ShiftDelta moves both, each by -2 again: X 9, drawing 11.
  h->ShiftDelta();
  EXPECT_DOUBLE_EQ(h->X(), 9);
  EXPECT_DOUBLE_EQ(h->R->GetX(), 11);
}

TEST_F(CharacterTest, FootCheckFindsBlockingTerrainOnly) {
  auto h = newTestHuman(100, 100);
  EXPECT_EQ(h->FootCheck(), nullptr) << "its own body does not block it";
  // The water box overlaps the foot (101..115, 102..116), but its label does not block feet.
  auto water = vorn::collision::NewFullSpace(100, 110, 16, 16, class_::WaterLabel, 0);
  vorn::collision::Add(water);
  EXPECT_EQ(h->FootCheck(), nullptr);
  // The other foot spans (109, 106) to (123, 120), overlapping h's, and StandingFootLabel blocks
  // feet.
  auto other = newTestHuman(108, 104);
  auto hit = h->FootCheck();
  ASSERT_NE(hit, nullptr) << "feet block one another";
  EXPECT_EQ(hit, other->FootSpace->GetSpace());
}

// The invulnerability window on a controllable clock: a second hit lands
// only when it comes 100 ms or more after the first.
TEST_F(CharacterTest, HitsWithinTheWindowAreDropped) {
  // Health 100 and two hits of 30: the first lands (70); the second lands (40) only once the 100
  // ms window call has run.
  struct Case {
    std::chrono::milliseconds gap;
    std::int64_t healthAfter;
  } cases[] = {{50ms, 70}, {99ms, 70}, {100ms, 40}, {110ms, 40}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gap.count());
    auto h = newTestHuman();
    h->SetHealth(100);
    EXPECT_FALSE(h->Hurt(30));
    // Advance runs only calls whose due time is not after the new time, so at 99 ms the call due
    // at 100 ms is still pending and the second hit is dropped.
    clock.Advance(c.gap);
    EXPECT_FALSE(h->Hurt(30));
    EXPECT_EQ(h->GetHealth(), c.healthAfter);
    // A full second lets whichever window is open run out before the next case.
    clock.Advance(1s);
    EXPECT_FALSE(h->IsInvulnerable());
  }
}

TEST_F(CharacterTest, HurtReportsDeathAndZeroDamageOpensAWindow) {
  auto h = newTestHuman();
  h->SetHealth(20);
  // Hurt reports death at 0 as well as below it.
  EXPECT_TRUE(h->Hurt(20)) << "a hit to exactly 0 reports death";
  EXPECT_EQ(h->GetHealth(), 0);
  // Closes the window opened by the killing hit, so the next Hurt is not dropped.
  clock.Advance(100ms);

  h->SetHealth(20);
  EXPECT_FALSE(h->Hurt(0));
  EXPECT_EQ(h->GetHealth(), 20);
  EXPECT_TRUE(h->IsInvulnerable()) << "Hurt(0) opens a window";
  EXPECT_EQ(clock.Pending(), 1u);
  EXPECT_FALSE(h->Hurt(50));
  EXPECT_EQ(h->GetHealth(), 20);
  EXPECT_EQ(clock.Pending(), 1u) << "a dropped hit starts no timer";
  clock.Advance(100ms);
  EXPECT_TRUE(h->Hurt(50));
  // 20 - 50 = -30: below 0, so death is reported.
  EXPECT_EQ(h->GetHealth(), -30);

  // Health saturates instead of wrapping.
  clock.Advance(100ms);
  // -30 minus the int64 maximum would fall below the minimum, so Health stops at the minimum.
  EXPECT_TRUE(h->Hurt(std::numeric_limits<std::int64_t>::max()));
  EXPECT_EQ(h->GetHealth(), std::numeric_limits<std::int64_t>::min());
}

// With max 0 or -5 there is no cap; with 70, 65 + 10 = 75 is cut to 70 and 90 + 1 = 91 to 70.
TEST_F(CharacterTest, HealCapsOnlyWithAPositiveMaximum) {
  struct Case {
    std::int64_t max, health, amount, want;
  } cases[] = {
      {0, 65, 10, 75}, {0, 1000, 500, 1500}, {-5, 65, 10, 75}, {70, 65, 10, 70},
      {70, 65, 5, 70}, {70, 60, 5, 65},      {70, 90, 1, 70},  // above the cap already: brought
                                                               // down to it
  };
  auto h = newTestHuman();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max);
    h->SetMaxHealth(c.max);
    h->SetHealth(c.health);
    ASSERT_FALSE(h->Hurt(0));  // healing ignores the window
    h->Heal(c.amount);
    EXPECT_EQ(h->GetHealth(), c.want);
    // Runs the window call that Hurt(0) scheduled, so each case starts vulnerable.
    clock.Advance(100ms);
  }
}

// The window as a real delayed call: it ends by itself, and the scene end
// cancels it.
TEST_F(CharacterTest, WindowIsADelayedCallThatTheSceneEndCancels) {
  // Restores timing::DoAfter on its own task, so the window runs on real time and listens for the
  // scene end.
  SetDelayFunc(nullptr);
  auto h = newTestHuman();
  h->SetInvulnMs(5);
  h->Hurt(1);
  EXPECT_TRUE(testing_support::Eventually([&] { return !h->IsInvulnerable(); }));

  // Other tasks may already wait on the scene-end channel, so the test counts relative to this
  // baseline.
  const auto waitingBefore = vorn::timing::ClearDelayCh.Waiting();
  // An hour-long window can only end through the scene end within the test.
  h->SetInvulnMs(3'600'000);
  h->Hurt(1);
  ASSERT_TRUE(testing_support::Eventually(
      [&] { return vorn::timing::ClearDelayCh.Waiting() > waitingBefore; }));
  // Broadcasting stands for the scene end: the waiting delayed call returns without running, so
  // the waiter count falls back.
  vorn::timing::ClearDelayCh.Broadcast();
  EXPECT_TRUE(testing_support::Eventually(
      [&] { return vorn::timing::ClearDelayCh.Waiting() == waitingBefore; }));
  EXPECT_TRUE(h->IsInvulnerable()) << "the cancelled window never clears the flag";
}

TEST_F(CharacterTest, OnHitHurtsThroughResistanceAndDies) {
  auto h = newTestHuman();
  h->SetHealth(30);
  const effects::OnHitPayload hit{class_::NormalLabel, 30};
  // 30 damage on 30 health leaves 0, so Die runs; the handler keeps its binding.
  EXPECT_EQ(onHitHealthy(h->id, hit), vorn::event::ResultKeep);
  EXPECT_EQ(h->GetHealth(), 0);
  EXPECT_EQ(h->deaths.load(), 1);
  // Hurt drops this hit inside the window and returns false, so no Die.
  onHitHealthy(h->id, hit);
  EXPECT_EQ(h->deaths.load(), 1) << "a hit in the window does not call Die";
  clock.Advance(100ms);
  // 0 - 5 = -5, below 1, so Die runs a second time.
  onHitHealthy(h->id, effects::OnHitPayload{class_::NormalLabel, 5});
  EXPECT_EQ(h->deaths.load(), 2) << "a later hit below 1 calls Die again";
  EXPECT_EQ(h->GetHealth(), -5);
}

// A kind whose resistance halves every hit and adds 1.
class ArmouredHuman : public TestHuman {
 public:
  // 30 becomes 30 / 2 + 1 = 16.
  std::int64_t ApplyResistance(Label, std::int64_t amount) override { return amount / 2 + 1; }
};

TEST_F(CharacterTest, OnHitReachesTheKindsOwnResistance) {
  auto a = std::make_shared<ArmouredHuman>();
  static_cast<Character&>(*a) = NewCharacter(a->Init());
  a->SetHealth(100);
  // 100 - 16 = 84: onHitHealthy reaches the kind's override, not Healthy's unchanged amount.
  onHitHealthy(a->id, effects::OnHitPayload{class_::NormalLabel, 30});
  EXPECT_EQ(a->GetHealth(), 84);
}

TEST_F(CharacterTest, HandlersIgnoreOtherShapesAndMissingEntities) {
  auto h = newTestHuman();
  h->SetHealth(50);
  const auto plain = testing_support::NewPlainEntity();
  const std::any badPayloads[] = {std::any{}, std::any(std::int64_t{5}),
                                  std::any(effects::OnHitPayload{24}),
                                  std::any(effects::OnHitPayload{24, 5, 5}), std::any(true)};
  // Each of these payloads leaves health at 50 and returns ResultKeep.
  for (const auto& p : badPayloads) {
    EXPECT_EQ(onHitHealthy(h->id, p), vorn::event::ResultKeep);
  }
  EXPECT_EQ(h->GetHealth(), 50);
  const effects::OnHitPayload hit{24, 5};
  // An id of 0, an id never registered, and an entity that implements none of the character
  // interfaces.
  for (vorn::event::CID id : {vorn::event::CID(0), vorn::event::CID(999), plain}) {
    EXPECT_EQ(onHitHealthy(id, hit), vorn::event::ResultKeep);
    EXPECT_EQ(droidEnter(id, {}), vorn::event::ResultKeep);
    EXPECT_EQ(lightUpWarmBlood(id, true), vorn::event::ResultKeep);
    EXPECT_EQ(effectedEnterFrame(id, {}), vorn::event::ResultKeep);
    EXPECT_EQ(effectFactorBindable(class_::WaterLabel, 1)(id, std::int64_t{5}),
              vorn::event::ResultKeep);
  }
  // A foot whose entity is no EffectConsumer is skipped.
  auto foot = vorn::collision::NewFullSpace(500, 500, 4, 4, class_::StandingFootLabel, plain);
  // The plain entity is no EffectConsumer, so the ground handler skips it.
  effectGroundBindable(class_::WaterLabel, 1)(
      foot, vorn::collision::NewFullSpace(500, 500, 4, 4, class_::WaterLabel, 0));
  // An int64 payload is no bool, so the goggles handler ignores it.
  EXPECT_EQ(lightUpWarmBlood(h->id, std::int64_t{1}), vorn::event::ResultKeep);
  // Once dropped, the id no longer finds the human, so the hit changes nothing.
  vorn::event::DropEntity(h->id);
  EXPECT_EQ(onHitHealthy(h->id, hit), vorn::event::ResultKeep);
  EXPECT_EQ(h->GetHealth(), 50);
}

// Oil under a human's foot is a status offer; under another character's
// foot it sets the ground friction.
TEST_F(CharacterTest, OilUnderTheFoot) {
  auto h = newTestHuman(100, 100);
  auto d = newTestDroid(300, 100);
  // Each oil box, 110..126 high, overlaps the foot below it, which spans y 102..116.
  vorn::collision::Add(vorn::collision::NewFullSpace(100, 110, 16, 16, class_::OilLabel, 0),
                       vorn::collision::NewFullSpace(300, 110, 16, 16, class_::OilLabel, 0));
  // NewHuman copied the humanoid bindings into this foot, so oil becomes a status offer and the
  // ground friction stays 1.
  EXPECT_TRUE(*h->FootSpace->CallOnHits()->Recv());
  EXPECT_EQ(h->offers.load(), 1);
  EXPECT_DOUBLE_EQ(h->GetEnvFriction(), 1);

  // The robot's foot keeps charCollisionBindings, whose oil handler sets EnvFriction to 0.2
  // without touching the status record.
  EXPECT_TRUE(*d->FootSpace->CallOnHits()->Recv());
  EXPECT_DOUBLE_EQ(d->GetEnvFriction(), 0.2);
  std::lock_guard g(*d->GetEffected()->Lock());
  EXPECT_EQ(d->GetEffected()->oilGradient, 0);
}

TEST_F(CharacterTest, DroidHealsWhileDrenchedInTrelo) {
  auto d = newTestDroid();
  d->SetHealth(10);
  // Not drenched in trelo, so this frame heals nothing.
  droidEnter(d->id, std::int64_t{0});
  EXPECT_EQ(d->GetHealth(), 10);
  {
    // The flag is written under the robot's record lock, which its status record shares.
    std::lock_guard g(*d->Lock());
    d->GetEffected()->treloed = true;
  }
  // Two frames while drenched heal 1 each: 10 to 12.
  droidEnter(d->id, std::int64_t{1});
  droidEnter(d->id, std::int64_t{2});
  EXPECT_EQ(d->GetHealth(), 12);
  EXPECT_EQ(d->Lock(), d->GetEffected()->Lock()) << "NewDroid found the robot's lock";
}

TEST_F(CharacterTest, PushMovesACharacterWithMass) {
  auto d = newTestDroid();
  // Push needs a mass; a mass of 2 under a force of 4 along x leaves a delta of 2.
  ASSERT_TRUE(d->SetMass(2).has_value());
  // Settle runs first so the push binding is in place before the trigger.
  vorn::event::Settle();
  auto done = vorn::event::CurrentBus()->TriggerBack(
      "push", vorn::physics::ForceVector(vorn::physics::NewVector(1, 0), 4));
  done->Recv();
  EXPECT_TRUE(testing_support::Eventually([&] { return d->Delta.X() == 2; }));
  EXPECT_EQ(charBindings().count("push"), 1u);
}

// A guard-like kind with a heat overlay.
class WarmHuman : public TestHuman, public WarmBlood {};

TEST_F(CharacterTest, GogglesDrawAndUndrawTheOverlay) {
  auto w = std::make_shared<WarmHuman>();
  // Only NewCharacter; the overlay is set once, right after, as the model requires.
  static_cast<Character&>(*w) = NewCharacter(w->Init());
  w->overlay = vorn::render::NewSprite(0, 0, testFigure());
  // true draws at OverDrawLayer, and false moves it to UndrawnLayer.
  lightUpWarmBlood(w->id, true);
  EXPECT_EQ(w->overlay->GetLayer(), effects::OverDrawLayer);
  lightUpWarmBlood(w->id, false);
  EXPECT_EQ(w->overlay->GetLayer(), vorn::render::UndrawnLayer);
}

}  // namespace
}  // namespace trelo::characters
