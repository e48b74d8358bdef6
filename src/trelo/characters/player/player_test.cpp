// test-label: unit
#include <cmath>

#include "trelo/characters/player/fixture_test.h"
#include "trelo/characters/player/props.h"
#include "trelo/class/labels.h"
#include "trelo/effects/bonus.h"
#include "trelo/stat/stat.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/grenades/grenade.h"
#include "trelo/ui/ui.h"
#include "vorn/render/drawstack.h"
#include "vorn/values.h"

namespace trelo::characters::player {
namespace {

namespace firearms = tools::firearms;
namespace devices = tools::devices;
using vorn::render::Color;

// Returns the four RGBA bytes at (x, y) of the renderable's image as one array, so a failed
// comparison prints all four channels.
std::array<std::uint8_t, 4> pixel(const vorn::render::Modifiable& m, std::int64_t x,
                                  std::int64_t y) {
  return m.GetRGBA()->RGBAAt(x, y);
}

// Uses NewPlayer directly, not the fixture's helpers, so these are the bare constructor's values:
// full health, facing "RT", the "rappeling" animation, the "basic" sight, no mode, nil slots and
// zero ammo.
TEST_F(PlayerTest, NewPlayerDefaults) {
  auto p = NewPlayer();
  EXPECT_EQ(p->Health(), 100);
  EXPECT_EQ(p->GetMaxHealth(), 100);
  EXPECT_EQ(p->GetMass(), 64);
  EXPECT_EQ(p->GetDir(), "RT");
  EXPECT_EQ(p->CurGrenade.load(), 0);
  EXPECT_EQ(p->Keycard.load(), 0);
  EXPECT_TRUE(p->canMove.load());
  EXPECT_EQ(p->Animation(), "rappeling");
  EXPECT_EQ(p->SightMode(), "basic");
  EXPECT_EQ(p->Mode(), "");
  EXPECT_DOUBLE_EQ(p->X(), 0);
  EXPECT_DOUBLE_EQ(p->Y(), 16);
  for (const auto& f : p->Firearms) EXPECT_TRUE(f.IsNil());
  for (const auto& d : p->Devices) EXPECT_TRUE(d.IsNil());
  // The null check comes before IsNil so an empty pointer fails the test instead of crashing, and
  // ASSERT stops the test before the next line dereferences two slots.
  for (const auto& s : p->Pickups) ASSERT_TRUE(s && s->IsNil());
  for (const auto& a : p->Ammos) EXPECT_EQ(a.Load(), 0);
  // Empty pickup slots are objects of their own.
  EXPECT_NE(p->Pickups[0].get(), p->Pickups[1].get());
  EXPECT_EQ(p->Knife.Name, "Knife");
  EXPECT_EQ(p->Space->GetLabel(), class_::PlayerLabel);
  EXPECT_EQ(p->anim->GetLayer(), 48);
  EXPECT_EQ(p->sight->GetLayer(), SightLayer);
  // The overlay follows the player's position.
  static_cast<vorn::physics::Vector&>(*p).SetPos(400, 300);
  EXPECT_DOUBLE_EQ(p->sight->GetX(), 400 + SightOffsetX);
  EXPECT_DOUBLE_EQ(p->sight->GetY(), 300 + SightOffsetY);
}

// Each mode is a sub-renderable of the sight overlay. "basic" is clear at its centre and opaque
// black at 150 or 160 pixels out, and at (110, 110), which is about 155.6 pixels away. At 100
// pixels it is still partly clear.
TEST_F(PlayerTest, SightModesShadeByDistance) {
  auto p = NewPlayer();
  const auto box = [&](const char* mode) {
    return std::dynamic_pointer_cast<vorn::render::Modifiable>(p->sight->GetSub(mode));
  };
  const std::int64_t cx = SightWidth / 2, cy = SightHeight / 2;
  const auto basic = box("basic");
  ASSERT_TRUE(basic);
  EXPECT_EQ(pixel(*basic, cx, cy), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  for (auto [dx, dy] : {std::pair{150, 0}, {0, 150}, {-160, 0}, {110, 110}, {300, 200}}) {
    EXPECT_EQ(pixel(*basic, cx + dx, cy + dy), (std::array<std::uint8_t, 4>{0, 0, 0, 255}))
        << dx << "," << dy;
  }
  EXPECT_LT(pixel(*basic, cx + 100, cy)[3], 255);
  const auto ext = box("extended");
  EXPECT_EQ(pixel(*ext, cx, cy), (std::array<std::uint8_t, 4>{0, 100, 0, 100}));
  EXPECT_EQ(pixel(*ext, cx + 250, cy), (std::array<std::uint8_t, 4>{0, 30, 0, 255}));
  EXPECT_EQ(pixel(*box("ir"), cx, cy), (std::array<std::uint8_t, 4>{150, 0, 0, 150}));
  EXPECT_EQ(pixel(*box("flash"), cx, cy), (std::array<std::uint8_t, 4>{200, 200, 200, 200}));

  // Setting "night" leaves the mode at "extended", so a name the overlay has no sub for is
  // ignored, while "empty" is accepted.
  p->SetSightRenderable("extended");
  EXPECT_EQ(p->SightMode(), "extended");
  p->SetSightRenderable("night");
  EXPECT_EQ(p->SightMode(), "extended");
  p->SetSightRenderable("empty");
  EXPECT_EQ(p->SightMode(), "empty");
}

// SightBox must equal, pixel by pixel, the generic gradient box made with the same colours and
// GetSightProgressFunc(500). This is checked for a large size, an odd size and a single pixel.
TEST_F(PlayerTest, SightBoxMatchesTheGradientBox) {
  const auto start = Color::RGBA(0, 100, 0, 100), end = Color::RGBA(0, 30, 0, 255);
  for (auto [w, h] : {std::pair{644, 484}, {31, 17}, {1, 1}}) {
    auto fast = SightBox(w, h, start, end, 500);
    auto plain = vorn::render::NewGradientBox(w, h, start, end, GetSightProgressFunc(500));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(pixel(*fast, x, y), pixel(*plain, x, y)) << w << " " << x << "," << y;
      }
    }
  }
}

// The progress grows with the square of the distance from the centre over half the range. For
// range 300, 75 pixels from the centre (322, 242) gives (75/150)² = 0.25, and 150 gives 1. The
// corner, about 403 pixels away, stays at 1.
TEST_F(PlayerTest, ProgressFunctionReachesOneAtHalfTheRange) {
  const auto f = GetSightProgressFunc(300);
  EXPECT_DOUBLE_EQ(f(322, 242, 644, 484), 0);
  EXPECT_DOUBLE_EQ(f(322 + 75, 242, 644, 484), 0.25);
  EXPECT_DOUBLE_EQ(f(322 + 150, 242, 644, 484), 1);
  EXPECT_DOUBLE_EQ(f(0, 0, 644, 484), 1);
}

TEST_F(PlayerTest, BindingModes) {
  const auto& set = playerBindingSet();
  // The lambda returns -1 when a mode is absent, so a missing mode fails differently from an event
  // bound zero times.
  const auto count = [&](const char* mode, const char* ev) {
    const auto* m = set.Get(mode);
    return m == nullptr ? -1 : std::count(m->eventNames.begin(), m->eventNames.end(), ev);
  };
  EXPECT_EQ(set.Get("Normal")->eventNames.size(), 36u);
  EXPECT_EQ(count("Normal", "EnterFrame"), 2);
  EXPECT_EQ(count("Normal", "push"), 1);
  EXPECT_EQ(set.Get("InventoryOn")->eventNames.size(), 14u);
  EXPECT_EQ(count("InventoryOn", "EnterFrame"), 1);
  EXPECT_EQ(count("InventoryOn", "onHit"), 1);
  EXPECT_EQ(count("InventoryOn", "KeyUpE"), 0);
  EXPECT_EQ(set.Get("Pause")->eventNames, std::vector<std::string>{"Pause"});
}

// TriggerBack's handle completes once the handlers have run, so health can be read right after
// Recv. The 200 ms advance takes the player past the hurt window, so an unchanged 90 after the
// pause can only come from the pause.
TEST_F(PlayerTest, HitsReachTheInventoryButNotThePause) {
  auto p = normalPlayer();
  p->SetMode("InventoryOn");
  vorn::event::Settle();
  auto done = vorn::event::CurrentBus()->TriggerBack(
      "onHit", effects::OnHitPayload{class_::NormalLabel, 10});
  ASSERT_TRUE(done->Recv().has_value());
  EXPECT_EQ(p->Health(), 90);

  clock.Advance(std::chrono::milliseconds(200));
  vorn::event::CID(p->id).Trigger("Pause", true);
  ASSERT_TRUE(testing_support::Eventually([&] { return p->Mode() == "Pause"; }));
  vorn::event::Settle();
  done = vorn::event::CurrentBus()->TriggerBack("onHit",
                                                effects::OnHitPayload{class_::NormalLabel, 10});
  ASSERT_TRUE(done->Recv().has_value());
  EXPECT_EQ(p->Health(), 90);
}

// Animation

TEST_F(PlayerTest, AnimationMapHasTheFortyThreeDrawings) {
  // Of the 43 drawings, the ten kinds in four directions account for 40.
  const auto m = loadAnimationMap(7);
  EXPECT_EQ(m.size(), 43u);
  for (const char* a : {"stand", "walk", "crawl", "prone", "stab", "crawlstab", "throw", "pistol",
                        "crawlpistol", "rifle"}) {
    for (const char* d : {"RT", "LT", "DN", "UP"}) {
      EXPECT_TRUE(m.contains(std::string(a) + d)) << a << d;
    }
  }
  // Stabs may not be interrupted, throws may; pictures are static.
  EXPECT_FALSE(m.at("stabRT")->Copy() == nullptr);
  auto p = NewPlayer();
  p->SetAnimation("stabLT");
  EXPECT_FALSE(p->anim->IsInterruptable());
  EXPECT_FALSE(p->anim->IsStatic());
  p->SetAnimation("throwUP");
  EXPECT_TRUE(p->anim->IsInterruptable());
  p->SetAnimation("pistolDN");
  EXPECT_TRUE(p->anim->IsStatic());
  // "walkLT" is "walkRT" mirrored.
  auto rt = p->anim->GetSub("walkRT")->GetRGBA();
  auto lt = p->anim->GetSub("walkLT")->GetRGBA();
  ASSERT_TRUE(rt && lt);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) ASSERT_EQ(rt->RGBAAt(x, y), lt->RGBAAt(15 - x, y));
  }
}

TEST_F(PlayerTest, UpdateAnimationRules) {
  struct row {
    const char* current;
    bool moving;
    double mx;
    bool crawling;
    const char* dir;
    bool force;
    const char* want;
  };
  const row rows[] = {
      {"walkRT", false, 0, false, "UP", false, "standUP"},
      {"walkRT", false, 0, true, "UP", false, "proneUP"},
      {"standRT", true, 0.01, false, "RT", false, "standRT"},
      {"standRT", true, 0.5, false, "LT", false, "walkLT"},
      {"standRT", true, 0.5, true, "DN", false, "crawlDN"},
      {"dead", false, 0, false, "RT", false, "dead"},
      {"dead", false, 0, false, "RT", true, "dead"},
      {"dead", true, 1, false, "RT", false, "walkRT"},
      {"stabRT", false, 0, false, "RT", false, "stabRT"},
      {"stabRT", false, 0, false, "RT", true, "standRT"},
      {"throwRT", false, 0, false, "RT", false, "standRT"},
  };
  auto p = NewPlayer();
  for (const auto& r : rows) {
    p->SetAnimation(r.current);
    p->moving.store(r.moving);
    p->MoveDir.SetPos(r.mx, 0);
    p->crawling.store(r.crawling);
    p->SetDir(r.dir);
    p->UpdateAnimation(r.force);
    EXPECT_EQ(p->Animation(), r.want) << r.current << " moving " << r.moving << " " << r.mx;
  }
}

// Equipment

firearms::Firearm testGun(const char* name, Label kind, std::int64_t perShot, const char* anim) {
  // Chooses the pistol or rifle base by name, then overrides kind, cost per shot, animation and a
  // delay of 12. That delay is the shootCooldown a fired shot should leave.
  auto f = std::string(name) == "Pistol" ? firearms::NewPistol() : firearms::NewRifle();
  f.Name = name;
  f.AmmoType = kind;
  f.AmmoPerShot = perShot;
  f.Anim = anim;
  f.Delay = 12;
  return f;
}

// For these rows, slot 5 holds the NormalLabel ammo. Count 0 is refused with one "nope". Count 1
// fires and drops to 0 despite a cost of 3. -1 fires and stays -1. A rifle while crawling does not
// fire and only asks for a "nope" when the slot is empty. A pistol crawling with 10 fires, leaving
// 7.
TEST_F(PlayerTest, FireGunCountsAndRefusals) {
  struct row {
    const char* gun;
    std::int64_t count;
    bool crawling;
    bool fires;
    std::int64_t left;
    std::size_t refusals;
  };
  const row rows[] = {
      {"Pistol", 0, false, false, 0, 1},  {"Pistol", 1, false, true, 0, 0},
      {"Pistol", -1, false, true, -1, 0}, {"Rifle", 50, true, false, 50, 0},
      {"Rifle", 0, true, false, 0, 1},    {"Pistol", 10, true, true, 7, 0},
  };
  for (const auto& r : rows) {
    auto p = newPlayer();
    {
      std::lock_guard g(*p->Lock());
      p->Firearms[0] = testGun(r.gun, class_::NormalLabel, 3, r.gun[0] == 'P' ? "pistol" : "rifle");
    }
    p->Ammos[5] = r.count;
    p->crawling.store(r.crawling);
    // Refusals already recorded are counted first, so took waits for exactly the new ones.
    const auto before = nope.Got().size();
    p->FireGun(0);
    EXPECT_EQ(p->Ammos[5].Load(), r.left) << r.gun << " " << r.count;
    EXPECT_EQ(p->shootCooldown.load(), r.fires ? 12 : 0) << r.gun << " " << r.count;
    if (r.refusals > 0) {
      ASSERT_TRUE(took(nope, before + r.refusals));
    }
  }
  // AmmoPerShot 3 from a count of 1: "AmmoSpent" counts 3.
  rec.Listen(0, "AmmoSpent");
  auto p = newPlayer();
  {
    std::lock_guard g(*p->Lock());
    p->Firearms[0] = testGun("Pistol", class_::NormalLabel, 3, "pistol");
  }
  p->Ammos[5] = 1;
  vorn::event::Settle();
  p->FireGun(0);
  ASSERT_TRUE(rec.WaitFor(0, "AmmoSpent"));
  EXPECT_EQ(std::any_cast<stat::Stat>(rec.Of(0, "AmmoSpent")[0].payload).inc, 3);
  EXPECT_EQ(p->Animation(), "pistolRT");
  // During the cooldown nothing happens.
  p->Ammos[5] = 5;
  p->FireGun(0);
  EXPECT_EQ(p->Ammos[5].Load(), 5);
}

TEST_F(PlayerTest, FireGunRefusesKindsOutsideTheSlots) {
  // A gun of any of these kinds is refused with a "nope" sound, and it starts no cooldown.
  for (Label kind : {Label{0}, Label{18}, Label{30}, Label{40}}) {
    auto p = newPlayer();
    {
      std::lock_guard g(*p->Lock());
      p->Firearms[0] = testGun("Pistol", kind, 1, "pistol");
    }
    const auto before = nope.Got().size();
    p->FireGun(0);
    EXPECT_EQ(p->shootCooldown.load(), 0) << kind;
    ASSERT_TRUE(took(nope, before + 1)) << kind;
  }
}

TEST_F(PlayerTest, MuzzleOffsets) {
  struct row {
    const char* dir;
    bool crawling;
    double dx, dy;
  };
  // Facing right puts the muzzle 16 pixels right, and crawling lowers it by 6 for RT and LT but
  // not for UP. An unknown direction gives (0, 0).
  const row rows[] = {{"RT", false, 16, 0}, {"RT", true, 16, 6}, {"DN", false, 8, 8},
                      {"LT", false, 0, 0},  {"LT", true, 0, 6},  {"UP", false, 8, -8},
                      {"UP", true, 8, -8},  {"XX", false, 0, 0}};
  for (const auto& r : rows) {
    const auto [dx, dy] = MuzzleOffset(r.dir, r.crawling);
    EXPECT_EQ(dx, r.dx) << r.dir;
    EXPECT_EQ(dy, r.dy) << r.dir;
  }
}

TEST_F(PlayerTest, ThrowGrenade) {
  auto p = newPlayer();
  {
    std::lock_guard g(*p->Lock());
    p->Grenades[1] = tools::grenades::NewFlashGrenade();
  }
  // Grenade index -1, and index 0 whose slot is empty here, throw nothing and leave the player
  // free to move. Only the flash grenade in slot 1 is thrown: it locks movement, leaves a count of
  // 1 and plays "throwRT".
  p->CurGrenade = -1;
  p->ThrowGrenade(200, 200);
  EXPECT_TRUE(p->canMove.load());
  p->CurGrenade = 0;
  p->ThrowGrenade(200, 200);
  EXPECT_TRUE(p->canMove.load());
  p->CurGrenade = 1;
  p->ThrowGrenade(200, 200);
  EXPECT_FALSE(p->canMove.load());
  EXPECT_EQ(p->Grenades[1].Ammo.Load(), 1);
  EXPECT_EQ(p->Animation(), "throwRT");
}

TEST_F(PlayerTest, HurtAndHeal) {
  rec.Listen(0, "PlayerHurt");
  vorn::event::Settle();
  auto p = newPlayer();
  // Hurt returns false while the player lives, and the hit sound is requested with 1 for real
  // damage.
  EXPECT_FALSE(p->Hurt(5));
  ASSERT_TRUE(took(hit, 1));
  EXPECT_EQ(requests(hit).back(), 1);
  EXPECT_EQ(p->Health(), 95);
  // Within the window: no damage, still a sound.
  EXPECT_FALSE(p->Hurt(4));
  ASSERT_TRUE(took(hit, 2));
  // A hit inside the window still asks for the sound, but with 0, and deals no damage.
  EXPECT_EQ(requests(hit).back(), 0);
  EXPECT_EQ(p->Health(), 95);
  ASSERT_TRUE(rec.WaitFor(0, "PlayerHurt", 1));
  EXPECT_EQ(std::any_cast<std::int64_t>(rec.Of(0, "PlayerHurt")[0].payload), 95);

  // 100 ms is enough to leave the window, so the next hit lands. Hurt reports true on reaching 0,
  // and a health already below zero is left as it is.
  clock.Advance(std::chrono::milliseconds(100));
  p->SetHealth(30);
  EXPECT_TRUE(p->Hurt(30));
  EXPECT_EQ(p->Health(), 0);
  clock.Advance(std::chrono::milliseconds(100));
  p->SetHealth(-100);
  EXPECT_TRUE(p->Hurt(30));
  EXPECT_EQ(p->Health(), -100);

  p->SetHealth(80);
  // Healing 50 from 80 stops at the maximum of 100, and the new health is announced on
  // "PlayerHurt".
  p->Heal(50);
  EXPECT_EQ(p->Health(), 100);
  ASSERT_TRUE(testing_support::Eventually([&] {
    for (const auto& r : rec.Of(0, "PlayerHurt")) {
      if (std::any_cast<std::int64_t>(r.payload) == 100) return true;
    }
    return false;
  }));
}

// A player standing at 0 health still takes a hit, and that hit kills him:
// he starts dying in the next frame and his death is announced once.
TEST_F(PlayerTest, HitAtZeroHealthKills) {
  rec.Listen(0, "PlayerDead");
  vorn::event::Settle();
  auto p = normalPlayer();
  p->SetHealth(0);
  EXPECT_TRUE(p->Hurt(1));
  EXPECT_EQ(p->Health(), -1);
  // One frame turns the negative health into DeadHealth and starts the dying drawing.
  frame(p);
  EXPECT_EQ(p->Health(), DeadHealth);
  ASSERT_EQ(p->Animation(), "dying");
  EXPECT_FALSE(p->canMove.load());
  vorn::event::Settle();
  // Fires "AnimationEnd" on the bus and waits until its handlers have run.
  const auto dyingDrawingEnds = [] {
    return vorn::event::CurrentBus()->TriggerBack("AnimationEnd")->Recv().has_value();
  };
  ASSERT_TRUE(dyingDrawingEnds());
  EXPECT_EQ(p->Animation(), "dead");
  // Two seconds of test clock let the delayed "PlayerDead" announcement fire.
  clock.Advance(std::chrono::seconds(2));
  ASSERT_TRUE(rec.WaitFor(0, "PlayerDead"));
  ASSERT_TRUE(dyingDrawingEnds());
  // The drawing's next end queues no second announcement.
  EXPECT_EQ(clock.Pending(), 0u);
  EXPECT_EQ(rec.Of(0, "PlayerDead").size(), 1u);
}

// A sleeping player hit for 1 has his negative stun gradient eased from -1 to -0.7.
TEST_F(PlayerTest, HurtWhileAsleepEasesTheSleep) {
  auto p = newPlayer();
  {
    std::lock_guard g(*p->Lock());
    p->Status->slept = true;
    p->Status->stunGradient = -1;
  }
  p->Hurt(1);
  std::lock_guard g(*p->Lock());
  EXPECT_DOUBLE_EQ(p->Status->stunGradient, -0.7);
}

TEST_F(PlayerTest, ApplyResistance) {
  auto p = newPlayer();
  EXPECT_EQ(p->ApplyResistance(class_::NormalLabel, 30), 30);
  // Bind and sleep hits reduce to 1 point of damage, while normal hits pass unchanged.
  EXPECT_EQ(p->ApplyResistance(class_::BindLabel, 50), 1);
  EXPECT_EQ(p->ApplyResistance(class_::SleepLabel, 50), 1);
  // 21 offers a tenth of the amount to the stun gradient.
  vorn::alg::Seed(3);
  bool taken = false;
  for (int i = 0; i < 200 && !taken; ++i) {
    p->ApplyResistance(class_::BindLabel, 50);
    std::lock_guard g(*p->Lock());
    taken = p->Status->stunGradient != 0;
  }
  ASSERT_TRUE(taken);
  std::lock_guard g(*p->Lock());
  EXPECT_NEAR(p->Status->stunGradient, 5 * 0.0001, 1e-12);
}

TEST_F(PlayerTest, AddBonusTable) {
  struct row {
    std::int64_t code;
    std::vector<std::pair<std::size_t, std::int64_t>> ammo;  // slot, gain
  };
  // Codes 23 to 27 add 200 and codes 29 to 33 add 50, each to one slot. Slot 0 starts at -1 to
  // show that an unlimited slot is left alone.
  const row rows[] = {
      {23, {{1, 200}}}, {24, {{7, 200}}}, {25, {{9, 200}}}, {26, {{10, 200}}}, {27, {{8, 200}}},
      {29, {{4, 50}}},  {30, {{2, 50}}},  {31, {{3, 50}}},  {32, {{5, 50}}},   {33, {{6, 50}}},
  };
  for (const auto& r : rows) {
    auto p = newPlayer();
    p->Ammos[0] = -1;
    EXPECT_TRUE(p->AddBonus(r.code, {}));
    for (std::size_t i = 0; i < AmmoSlots; ++i) {
      std::int64_t want = i == 0 ? -1 : 0;
      for (auto [slot, gain] : r.ammo) {
        if (slot == i) want += gain;
      }
      EXPECT_EQ(p->Ammos[i].Load(), want) << r.code << " slot " << i;
    }
  }
  auto p = newPlayer();
  p->Ammos[0] = -1;
  p->Ammos[3] = -1;
  rec.Listen(0, "AmmoGained");
  vorn::event::Settle();
  // AllAmmoBonus skips the unlimited slot 0. Slot 3, also at -1, ends at 4, so it gained 5, as the
  // other slots did. The one "AmmoGained" stat counts 200.
  EXPECT_TRUE(p->AddBonus(effects::AllAmmoBonus, {}));
  EXPECT_EQ(p->Ammos[0].Load(), -1);
  EXPECT_EQ(p->Ammos[3].Load(), 4);
  for (std::size_t i : {1, 2, 4, 10}) EXPECT_EQ(p->Ammos[i].Load(), 5);
  ASSERT_TRUE(rec.WaitFor(0, "AmmoGained"));
  EXPECT_EQ(std::any_cast<stat::Stat>(rec.Of(0, "AmmoGained")[0].payload).inc, 200);
  // Codes without an effect are taken and change nothing.
  for (std::int64_t code : {7, 16, 22, 28, 99}) EXPECT_TRUE(p->AddBonus(code, {}));
  EXPECT_EQ(p->Ammos[1].Load(), 5);
  // Grenades and healing.
  EXPECT_TRUE(p->AddBonus(effects::EMPGrenadeBonus, {}));
  EXPECT_TRUE(p->AddBonus(effects::SmokeGrenadeBonus, {}));
  // The EMP and smoke grenade bonuses each leave a count of 2 in grenade slots 0 and 3.
  EXPECT_EQ(p->Grenades[0].Ammo.Load(), 2);
  EXPECT_EQ(p->Grenades[3].Ammo.Load(), 2);
  p->SetHealth(10);
  // Code 20 heals 50, so 10 becomes 60.
  EXPECT_TRUE(p->AddBonus(20, {}));
  EXPECT_EQ(p->Health(), 60);
}

TEST_F(PlayerTest, FullInventoryRefusesTools) {
  auto p = newPlayer();
  // Seven code-8 pickups fill the inventory, and the eighth is refused.
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(p->AddBonus(8, {})) << i;
  EXPECT_FALSE(p->AddBonus(8, {}));
  // Both device slots still take a device; a third has no room.
  EXPECT_TRUE(p->AddBonus(4, {}));
  EXPECT_TRUE(p->AddBonus(3, {}));
  EXPECT_FALSE(p->AddBonus(5, {}));
  EXPECT_FALSE(p->AddBonus(firearms::ToolBonus, firearms::NewRifle()));
  // A tool pickup with an unknown payload is taken and changes nothing.
  EXPECT_TRUE(p->AddBonus(firearms::ToolBonus, std::string("junk")));
  // Devices fill their own slots first.
  auto q = newPlayer();
  EXPECT_TRUE(q->AddBonus(4, {}));
  EXPECT_TRUE(q->AddBonus(firearms::ToolBonus, devices::NewRations()));
  EXPECT_TRUE(q->AddBonus(1, {}));
  EXPECT_EQ(q->Devices[0].Name, "NV Goggles");
  EXPECT_EQ(q->Devices[1].Name, "Rations");
  EXPECT_EQ(std::dynamic_pointer_cast<devices::Device>(q->Pickups[0])->Name, "FDP");
}

TEST_F(PlayerTest, ItemUpdates) {
  rec.Listen(0, "ItemUpdate");
  rec.Listen(0, "DeviceBatteryChange");
  rec.Listen(0, "SubDeviceBatteryChange");
  vorn::event::Settle();
  auto p = newPlayer();
  EXPECT_TRUE(p->AddFirearm(firearms::NewPistol()));
  EXPECT_TRUE(p->AddFirearm(firearms::NewRifle()));
  EXPECT_TRUE(p->AddDevice(devices::NewIRGoggles()));
  EXPECT_TRUE(p->AddDevice(devices::NewRations()));
  ASSERT_TRUE(rec.WaitFor(0, "DeviceBatteryChange"));
  ASSERT_TRUE(rec.WaitFor(0, "SubDeviceBatteryChange"));
  // The two "ItemUpdate" payloads are sorted because their order on the bus is not fixed.
  ASSERT_TRUE(rec.WaitFor(0, "ItemUpdate", 2));
  std::vector<std::int64_t> items;
  for (const auto& r : rec.Of(0, "ItemUpdate"))
    items.push_back(std::any_cast<std::int64_t>(r.payload));
  std::sort(items.begin(), items.end());
  EXPECT_EQ(items, (std::vector<std::int64_t>{DeviceItem, FirearmItem}));
  EXPECT_EQ(std::any_cast<std::int64_t>(rec.Of(0, "DeviceBatteryChange")[0].payload),
            devices::FullBattery);
}

TEST_F(PlayerTest, Icons) {
  auto p = newPlayer();
  const auto empty = vorn::render::EmptyRenderable()->GetDims();
  // Indices -1 and 7 give an empty icon. A filled slot gives an icon that is not the grenade's own
  // object.
  p->CurGrenade = -1;
  EXPECT_EQ(p->GetGrenadeIcon()->GetDims(), empty);
  p->CurGrenade = 7;
  EXPECT_EQ(p->GetGrenadeIcon()->GetDims(), empty);
  p->CurGrenade = 1;
  {
    std::lock_guard g(*p->Lock());
    p->Grenades[1] = tools::grenades::NewFlashGrenade();
  }
  auto icon = p->GetGrenadeIcon();
  EXPECT_NE(icon.get(), p->Grenades[1].Icon.get());
  EXPECT_EQ(p->GetKeycardRenderable()->GetDims(), empty);
  p->Keycard = 3;
  EXPECT_NE(p->GetKeycardRenderable()->GetDims(), empty);
}

TEST_F(PlayerTest, SetPositionPlacesAndCentres) {
  auto p = newPlayer(0, 0);
  // Prone is drawn at layer y + 48 (348), standing at int(y) + 32 (332 for 300.9). The picture's
  // top is y - 16. The screen corner is the position less half the screen.
  p->SetAnimation("proneUP");
  p->SetPosition(500, 300);
  EXPECT_EQ(p->anim->GetLayer(), 348);
  EXPECT_DOUBLE_EQ(p->anim->GetY(), 284);
  p->SetAnimation("standRT");
  p->SetPosition(500.7, 300.9);
  EXPECT_EQ(p->anim->GetLayer(), 332);
  const auto s = screens();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back(), std::make_pair(std::int64_t{500 - vorn::ScreenWidth / 2},
                                     std::int64_t{300 - vorn::ScreenHeight / 2}));

  // Place does the same but leaves the view to a later CentreView.
  const auto before = screens().size();
  p->Place(40, 60);
  EXPECT_EQ(p->anim->GetLayer(), 92);
  EXPECT_DOUBLE_EQ(p->anim->GetY(), 44);
  EXPECT_DOUBLE_EQ(p->X(), 40);
  EXPECT_EQ(screens().size(), before);
  CentreView(*p);
  ASSERT_EQ(screens().size(), before + 1);
  EXPECT_EQ(screens().back(), std::make_pair(std::int64_t{40 - vorn::ScreenWidth / 2},
                                             std::int64_t{60 - vorn::ScreenHeight / 2}));
}

// Props

TEST_F(PlayerTest, HelicopterLeavesShrinksAndFades) {
  // The layer is 200 + 48 and the picture's x is 100 - 32. After the first call at frame 1000,
  // frames 1101 to 1150 give 50 fades that keep the handler, and 1151 gives the 51st, which
  // unbinds it.
  auto h = NewHelicopter(100, 200);
  ASSERT_TRUE(h->anim);
  EXPECT_EQ(h->anim->GetLayer(), 248);
  EXPECT_DOUBLE_EQ(h->anim->GetX(), 68);
  const CID id = h->CID;
  const std::int64_t f = 1000;
  EXPECT_EQ(heliLeave(id, f), vorn::event::ResultKeep);
  EXPECT_EQ(h->leaveFrame.load(), f);
  EXPECT_EQ(h->anim->Len(), 1u);
  for (std::int64_t i = 1; i <= 100; ++i) heliLeave(id, f + i);
  // Frames 1002, 1005, ... 1098: 33 scale steps.
  EXPECT_EQ(h->anim->Len(), 34u);
  EXPECT_NEAR(h->anim->GetX(), 68 + 33 * 0.5, 1e-9);
  for (std::int64_t i = 101; i < 151; ++i) {
    EXPECT_EQ(heliLeave(id, f + i), vorn::event::ResultKeep) << i;
  }
  EXPECT_EQ(heliLeave(id, f + 151), vorn::event::ResultUnbindSelf);
  EXPECT_EQ(h->anim->GetLayer(), vorn::render::UndrawnLayer);
}

// The layer is 200 + 32. Both corners of the 16 by 32 image carry the same colour, and the
// projector's id is the latest one issued.
TEST_F(PlayerTest, ProjectorStandsWhereItIsPut) {
  auto p = NewHologramProjector(100, 200);
  ASSERT_TRUE(p->R);
  EXPECT_EQ(p->R->GetLayer(), 232);
  EXPECT_DOUBLE_EQ(p->R->GetX(), 100);
  EXPECT_DOUBLE_EQ(p->R->GetY(), 200);
  auto img = std::dynamic_pointer_cast<vorn::render::Modifiable>(p->R)->GetRGBA();
  EXPECT_EQ(img->RGBAAt(0, 0), (std::array<std::uint8_t, 4>{0, 200, 200, 200}));
  EXPECT_EQ(img->RGBAAt(15, 31), (std::array<std::uint8_t, 4>{0, 200, 200, 200}));
  EXPECT_EQ(p->id, vorn::event::HighestID().id);
}

}  // namespace
}  // namespace trelo::characters::player
