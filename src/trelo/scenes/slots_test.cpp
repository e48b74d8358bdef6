// test-label: unit
#include "trelo/characters/player/fixture_test.h"
#include "trelo/scenes/scenes.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/grenades/grenade.h"

namespace trelo::scenes {
namespace {

using characters::player::PlayerTest;

// CopySlotsOut writes process-wide globals, so each test restores them in TearDown; otherwise a
// value from one test would show up in the next test's CopySlotsIn.
class SlotsTest : public PlayerTest {
 protected:
  void TearDown() override {
    Firearms = {};
    Grenades = {};
    Devices = {};
    Pickups = {};
    storedAmmos = {};
    keycard = 0;
    curGrenade = 0;
    // 100 matches the health that a new process starts with.
    health = 100;
    PlayerTest::TearDown();
  }
};

TEST_F(SlotsTest, SlotsGoOutAndComeBackIndependent) {
  auto p = newPlayer();
  ASSERT_TRUE(p->AddFirearm(tools::firearms::NewRifle()));
  // The player has two firearm slots. The checks below expect the rifle and a pistol in those
  // slots and only backpack slots 0 and 1 to be filled afterwards.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(p->AddFirearm(tools::firearms::NewPistol()));
  ASSERT_TRUE(p->AddDevice(tools::devices::NewRations()));
  {
    std::lock_guard g(*p->Lock());
    p->Grenades[2] = tools::grenades::NewIncendiaryGrenade();
  }
  // Index 5 is an arbitrary ammunition kind; 77 makes the copied value easy to tell apart from the
  // starting 100.
  p->Ammos[5] = 77;
  p->Keycard = 3;
  p->CurGrenade = 2;
  p->SetHealth(42);
  // Passing false means health is carried as it is, with no floor.
  CopySlotsOut(*p, false);
  EXPECT_EQ(storedAmmos[5], 77);
  EXPECT_EQ(keycard, 3);
  EXPECT_EQ(curGrenade, 2);
  EXPECT_EQ(health, 42);

  // The next scene's player.
  auto q = newPlayer();
  CopySlotsIn(*q);
  EXPECT_EQ(q->Firearms[0].Name, "Rifle");
  EXPECT_EQ(q->Firearms[1].Name, "Pistol");
  EXPECT_EQ(q->Devices[0].Name, "Rations");
  EXPECT_EQ(q->Grenades[2].Ammo.Load(), 2);
  EXPECT_EQ(q->Ammos[5].Load(), 77);
  EXPECT_EQ(q->Keycard.load(), 3);
  EXPECT_EQ(q->CurGrenade.load(), 2);
  EXPECT_EQ(q->Health(), 42);
  // Backpack slots hold pointers, so a non-empty slot must be a non-null object that is not IsNil.
  ASSERT_FALSE(q->Pickups[0]->IsNil());
  ASSERT_FALSE(q->Pickups[1]->IsNil());
  EXPECT_TRUE(q->Pickups[2]->IsNil());
  // Copies: using them up in one scene leaves the carried state alone.
  q->Grenades[2].Ammo.Add(-2);
  q->Ammos[5] = 0;
  // CopySlotsIn clones each pickup instead of sharing the carried pointer.
  EXPECT_NE(q->Pickups[0].get(), Pickups[0].get());
  EXPECT_EQ(Grenades[2].Ammo.Load(), 2);
  EXPECT_EQ(storedAmmos[5], 77);
}

TEST_F(SlotsTest, CompletedLevelCarriesAtLeastOneHealth) {
  struct row {
    std::int64_t health;
    bool completed;
    std::int64_t carried;
  };
  // A completed level lifts -6, 0 and -100 to 1 and leaves 50 unchanged. A level that was not
  // completed carries -6 unchanged.
  const row rows[] = {
      {-6, true, 1}, {0, true, 1}, {-100, true, 1}, {50, true, 50}, {-6, false, -6}};
  for (const auto& r : rows) {
    auto p = newPlayer();
    p->SetHealth(r.health);
    CopySlotsOut(*p, r.completed);
    // Streams the row's health and flag so that a failure names the row it came from.
    EXPECT_EQ(health, r.carried) << r.health << " " << r.completed;
    auto hub = newPlayer();
    CopySlotsIn(*hub);
    EXPECT_EQ(hub->Health(), r.carried);
  }
}

TEST_F(SlotsTest, GogglesOnAtTheExitArriveOff) {
  auto p = newPlayer();
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0] = tools::devices::NewIRGoggles();
    p->Devices[0].Active = true;
    p->Devices[1] = tools::devices::NewNVGoggles();
    p->Devices[1].Active = true;
    auto backpack = tools::devices::NewNVGoggles();
    backpack.Active = true;
    p->Pickups[0] = std::make_shared<tools::devices::Device>(backpack);
  }
  // Set beforehand so the test shows that CopySlotsOut clears it.
  tools::devices::IR_IN_USE.store(true);
  CopySlotsOut(*p, true);
  EXPECT_FALSE(tools::devices::IR_IN_USE.load());
  auto q = newPlayer();
  CopySlotsIn(*q);
  EXPECT_FALSE(q->Devices[0].Active);
  EXPECT_FALSE(q->Devices[1].Active);
  // A device sitting in the backpack is switched off as well as the ones in the device slots.
  EXPECT_FALSE(std::dynamic_pointer_cast<tools::devices::Device>(q->Pickups[0])->Active);
  // The leaving player's own device is not touched.
  EXPECT_TRUE(p->Devices[0].Active);
}

}  // namespace
}  // namespace trelo::scenes
