// test-label: unit
#include "trelo/characters/player/fixture_test.h"
#include "trelo/characters/player/props.h"
#include "trelo/class/labels.h"
#include "trelo/effects/destructible.h"
#include "trelo/stat/stat.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/grenades/grenade.h"
#include "vorn/mouse/mouse.h"
#include "vorn/scene.h"

namespace trelo::characters::player {
namespace {

using namespace std::chrono_literals;

// Sends AnimationEnd on the current bus and reports whether a result came back.
bool animationEnds() {
  return vorn::event::CurrentBus()->TriggerBack("AnimationEnd")->Recv().has_value();
}

// Whatever happens while the player is dying, "PlayerDead" goes out once.
TEST_F(PlayerTest, DeathIsAnnouncedExactlyOnce) {
  // Each scenario varies what happens while dying: nothing, a pause and resume, inventory on and
  // off, a ration, a knife attempt, or a ration followed by a pause and resume.
  const char* const scenarios[] = {"none", "P,P", "I,I", "ration", "E", "ration,P,P"};
  for (const std::string s : scenarios) {
    Recorder dead;
    dead.Listen(0, "PlayerDead");
    auto p = normalPlayer();
    const CID id = p->id;
    // A health of -1 and one frame start the dying animation.
    p->SetHealth(-1);
    frame(p);
    ASSERT_EQ(p->Animation(), "dying") << s;
    vorn::event::Settle();
    if (s.starts_with("ration")) {
      rationUsed(id, {});
      // The frame lowered the health to -100, so a 10-point ration gives -90, still below zero.
      EXPECT_EQ(p->Health(), -90) << s;
      frame(p);
      vorn::event::Settle();
    }
    if (s.ends_with("P,P")) {
      pausePlayer(id, true);
      vorn::event::Settle();
      pausePlayer(id, false);
      vorn::event::Settle();
      EXPECT_EQ(p->Mode(), "Normal") << s;
    }
    if (s == "I,I") {
      p->SetMode("InventoryOn");
      vorn::event::Settle();
      p->SetMode("Normal");
      vorn::event::Settle();
    }
    if (s == "E") {
      triggerKnife(id, {});
      // A knife attempt while dying sets no cooldown and leaves the dying animation in place.
      EXPECT_EQ(p->shootCooldown.load(), 0) << s;
      EXPECT_EQ(p->Animation(), "dying") << s;
    }
    // The dying sequence loops: its end comes again and again.
    ASSERT_TRUE(animationEnds()) << s;
    // The first end switches to "dead" and schedules the notice; the second must not schedule
    // another, so exactly one delay is pending.
    ASSERT_TRUE(animationEnds()) << s;
    EXPECT_EQ(p->Animation(), "dead") << s;
    EXPECT_EQ(clock.Pending(), 1u) << s;
    // Two seconds on the clock release the single "PlayerDead".
    clock.Advance(2s);
    ASSERT_TRUE(dead.WaitFor(0, "PlayerDead")) << s;
    // A further end after the notice schedules nothing more.
    ASSERT_TRUE(animationEnds()) << s;
    EXPECT_EQ(clock.Pending(), 0u) << s;
    // A fresh bus and fresh entities keep one scenario's bindings and ids from reaching the next.
    vorn::event::ResetBus();
    vorn::event::ResetEntities();
  }
}

TEST_F(PlayerTest, ActionsAreIgnoredWhileDying) {
  auto p = normalPlayer();
  const CID id = p->id;
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0] = tools::devices::NewRations();
    p->Grenades[0] = tools::grenades::NewEMPGrenade();
  }
  // A negative health makes each following action a no-op.
  p->SetHealth(-100);
  p->aimMode.store(true);
  triggerCrouch(id, {});
  triggerDevice(id, {});
  triggerKnife(id, {});
  vorn::mouse::Event e;
  e.Button = "RightMouse";
  fireGrenade(id, e);
  // Each action left its state as it was: no crawl, full battery, no cooldown, and both EMP
  // charges kept.
  EXPECT_FALSE(p->crawling.load());
  EXPECT_EQ(p->Devices[0].Ammo, tools::devices::FullBattery);
  EXPECT_EQ(p->shootCooldown.load(), 0);
  EXPECT_EQ(p->Grenades[0].Ammo.Load(), 2);
}

TEST_F(PlayerTest, PauseResumesIntoTheModeItBeganIn) {
  struct row {
    const char* begin;
    std::vector<bool> requests;
    const char* want;
  };
  // Each row gives the starting mode, the pause (true) and resume (false) requests, and the
  // expected mode. A second pause is ignored, so the later resume still returns to Normal; a pause
  // with no resume stays in "Pause".
  const row rows[] = {
      {"Normal", {true, false}, "Normal"},       {"InventoryOn", {true, false}, "InventoryOn"},
      {"InventoryOn", {false}, "InventoryOn"},  // a resume with no pause
      {"Normal", {true, true, false}, "Normal"}, {"InventoryOn", {true}, "Pause"},
  };
  for (const auto& r : rows) {
    auto p = normalPlayer();
    p->SetMode(r.begin);
    for (bool b : r.requests) pausePlayer(CID(p->id), b);
    EXPECT_EQ(p->Mode(), r.want) << r.begin << " " << r.requests.size();
  }
  // Resume after the rappel, which never paused: nothing changes.
  auto q = newPlayer();
  pausePlayer(CID(q->id), false);
  // A player never given a mode keeps an empty one.
  EXPECT_EQ(q->Mode(), "");
}

// The sight comes back as the goggles leave it: night vision if they are
// on, else the game level's darkness, or none in the lit hub.
TEST_F(PlayerTest, FlashBlindsForEightSeconds) {
  struct row {
    const char* scene;
    const char* device;
    bool active;
    const char* after;
  };
  // Each row gives the scene, the goggles in the device slot, whether they are on, and the sight
  // expected once the flash ends.
  const row rows[] = {
      {"gameLevel", "", false, "basic"},     {"gameLevel", "NV", true, "extended"},
      {"gameLevel", "NV", false, "basic"},   {"gameLevel", "IR", true, "basic"},
      {"levelSelect", "", false, "empty"},   {"levelSelect", "NV", true, "extended"},
      {"levelSelect", "NV", false, "empty"}, {"levelSelect", "IR", true, "empty"}};
  const auto scene = vorn::CurrentScene.Load();
  for (const auto& r : rows) {
    vorn::CurrentScene.Store(r.scene);
    auto p = normalPlayer();
    {
      std::lock_guard g(*p->Lock());
      if (std::string(r.device) == "NV") p->Devices[0] = tools::devices::NewNVGoggles();
      if (std::string(r.device) == "IR") p->Devices[0] = tools::devices::NewIRGoggles();
      p->Devices[0].Active = r.active;
    }
    playerFlashHit(CID(p->id), {});
    EXPECT_EQ(p->SightMode(), "flash");
    // At 7999 ms the flash is still on; the next millisecond restores the sight.
    clock.Advance(7999ms);
    EXPECT_EQ(p->SightMode(), "flash");
    clock.Advance(1ms);
    EXPECT_EQ(p->SightMode(), r.after) << r.scene << " " << r.device << r.active;
  }
  vorn::CurrentScene.Store(scene);
  // The scene ends first: the call finds another scene and does nothing.
  auto p = normalPlayer();
  playerFlashHit(CID(p->id), {});
  // After the reset the player's id no longer resolves to this player, so the delayed restore
  // skips it.
  vorn::event::ResetEntities();
  testing_support::NewPlainEntity();
  clock.Advance(8s);
  EXPECT_EQ(p->SightMode(), "flash");
}

TEST_F(PlayerTest, GogglesSwitchTheSight) {
  const auto scene = vorn::CurrentScene.Load();
  auto p = normalPlayer();
  const CID id = p->id;
  // Switching goggles on ignores the scene; switching them off follows it: "basic" in gameLevel,
  // "empty" elsewhere.
  nvGogglesPlayer(id, true);
  EXPECT_EQ(p->SightMode(), "extended");
  vorn::CurrentScene.Store("gameLevel");
  nvGogglesPlayer(id, false);
  EXPECT_EQ(p->SightMode(), "basic");
  irGogglesPlayer(id, true);
  EXPECT_EQ(p->SightMode(), "ir");
  vorn::CurrentScene.Store("levelSelect");
  irGogglesPlayer(id, false);
  EXPECT_EQ(p->SightMode(), "empty");
  vorn::CurrentScene.Store(scene);
}

TEST_F(PlayerTest, RationHasNoCap) {
  rec.Listen(0, "PlayerHurt");
  vorn::event::Settle();
  auto p = normalPlayer();
  rationUsed(CID(p->id), {});
  // A starting health of 100 plus 10 gives 110, with no cap applied.
  EXPECT_EQ(p->Health(), 110);
  ASSERT_TRUE(rec.WaitFor(0, "PlayerHurt"));
  EXPECT_EQ(std::any_cast<std::int64_t>(rec.Of(0, "PlayerHurt")[0].payload), 110);
}

TEST_F(PlayerTest, KeycardSwitchesCountOnlyChanges) {
  rec.Listen(0, "ItemUpdate");
  rec.Listen(0, "KeycardSwitch");
  vorn::event::Settle();
  auto p = normalPlayer();
  const CID id = p->id;
  // Three sets each announce ItemUpdate, but only the two that change the card (to 2, then to 3)
  // count as switches.
  for (std::int64_t k : {2, 2, 3}) playerKeycardSet(id, k);
  EXPECT_EQ(p->Keycard.load(), 3);
  ASSERT_TRUE(rec.WaitFor(0, "ItemUpdate", 3));
  ASSERT_TRUE(rec.WaitFor(0, "KeycardSwitch", 2));
  for (const auto& r : rec.Of(0, "ItemUpdate")) {
    EXPECT_EQ(std::any_cast<std::int64_t>(r.payload), KeycardItem);
  }
  EXPECT_EQ(rec.Of(0, "KeycardSwitch").size(), 2u);
}

TEST_F(PlayerTest, RightClickThrowsOnlyWhileAiming) {
  auto p = normalPlayer();
  {
    std::lock_guard g(*p->Lock());
    p->Grenades[0] = tools::grenades::NewEMPGrenade();
  }
  vorn::mouse::Event e;
  e.Button = "RightMouse";
  // Without aim mode a right click throws nothing.
  fireGrenade(CID(p->id), e);
  EXPECT_EQ(p->Grenades[0].Ammo.Load(), 2);
  p->aimMode.store(true);
  e.Button = "LeftMouse";
  // While aiming, only the right button throws.
  fireGrenade(CID(p->id), e);
  EXPECT_EQ(p->Grenades[0].Ammo.Load(), 2);
  e.Button = "RightMouse";
  fireGrenade(CID(p->id), e);
  EXPECT_EQ(p->Grenades[0].Ammo.Load(), 1);
  // A throw spends one charge and locks movement.
  EXPECT_FALSE(p->canMove.load());
}

TEST_F(PlayerTest, CoverAndProjectorLandBesideThePlayer) {
  auto p = normalPlayer(200, 200);
  p->SetDir("UP");
  // Facing UP puts the crate 16 above: (200, 184).
  coverPlaced(CID(p->id), {});
  auto crate = std::dynamic_pointer_cast<effects::Destructible>(vorn::event::HighestID().E());
  ASSERT_TRUE(crate);
  EXPECT_DOUBLE_EQ(crate->X(), 200);
  EXPECT_DOUBLE_EQ(crate->Y(), 184);
  EXPECT_EQ(crate->Space->GetLabel(), class_::CoverLabel);
  p->SetDir("LT");
  // Facing LT puts the projector 16 left and 16 up: (184, 184).
  projectorPlaced(CID(p->id), {});
  auto holo = std::dynamic_pointer_cast<HologramProjector>(vorn::event::HighestID().E());
  ASSERT_TRUE(holo);
  EXPECT_DOUBLE_EQ(holo->R->GetX(), 184);
  EXPECT_DOUBLE_EQ(holo->R->GetY(), 184);
}

TEST_F(PlayerTest, FakeDeathHidesUntilTheNextMove) {
  auto p = normalPlayer(100, 100);
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0] = tools::devices::NewFakeDeathPill();
  }
  fakeDeathPillUsed(CID(p->id), {});
  // The pill turns the player into a wall in the dying animation, yet movement stays allowed.
  EXPECT_EQ(p->Space->GetLabel(), class_::WallLabel);
  EXPECT_EQ(p->Animation(), "dying");
  EXPECT_TRUE(p->canMove.load());
  EXPECT_EQ(playerFakeDeadAnimation(CID(p->id), {}), vorn::event::ResultUnbindSelf);
  EXPECT_EQ(p->Animation(), "dead");
  // Frames without input keep the dead pose; after D is held, the next frames restore the player
  // label and walk right.
  frame(p, 2);
  EXPECT_EQ(p->Animation(), "dead");
  vorn::setDown("D");
  frame(p, 2);
  EXPECT_EQ(p->Space->GetLabel(), class_::PlayerLabel);
  EXPECT_EQ(p->Animation(), "walkRT");
}

TEST_F(PlayerTest, AnimationEndReturnsControl) {
  auto p = normalPlayer();
  // The knife locks movement; the animation's end gives it back and, with no movement, returns to
  // standing.
  triggerKnife(CID(p->id), {});
  EXPECT_FALSE(p->canMove.load());
  playerAnimationEnd(CID(p->id), {});
  EXPECT_TRUE(p->canMove.load());
  EXPECT_EQ(p->Animation(), "standRT");
}

}  // namespace
}  // namespace trelo::characters::player
