// test-label: concurrency
#include "trelo/hud/hud.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "trelo/hud/fixture_test.h"
#include "trelo/tools/tool.h"

using namespace std::chrono_literals;

namespace trelo::hud {
namespace {

using render::Color;
using vorn::render::UndrawnLayer;

TEST(FillWidthTest, RoundsUp) {
  EXPECT_EQ(FillWidth(healthMaxWidth, 100, playerMaxHealth), 117);
  EXPECT_EQ(FillWidth(healthMaxWidth, 1, playerMaxHealth), 2);
  EXPECT_EQ(FillWidth(healthMaxWidth, 110, playerMaxHealth), 129);
  EXPECT_EQ(FillWidth(batteryMaxWidth, 10000, playerMaxBattery), 51);
  EXPECT_EQ(FillWidth(batteryMaxWidth, 1, playerMaxBattery), 1);
}

TEST_F(HudTest, ElementsStandAtTheirPlacesAndLayers) {
  const Elements e = Current();
  struct Want {
    const char* name;
    std::shared_ptr<ui::UI> u;
    double x, y;
    std::int64_t layer;
  };
  const Want want[] = {
      {"radar", e.radarUI, 516, 20, 0},
      {"device", e.deviceUI, 20, 439, 0},
      {"weapon", e.weaponUI, 607, 440, 2},
      {"grenade", e.nadeUI, 575, 440, 2},
      {"frame", e.healthUI, 256, 439, 1},
      {"health", e.healthFill, 260, 445, 0},
      {"left bar", e.batteryFill[0], 269, 440, 0},
      {"right bar", e.batteryFill[1], 375, 440, 0},
      {"keycard", e.keycardUI, 20, 339, 0},
  };
  for (const Want& w : want) {
    SCOPED_TRACE(w.name);
    ASSERT_NE(w.u, nullptr);
    ASSERT_NE(w.u->R, nullptr);
    EXPECT_EQ(w.u->X(), w.x);
    EXPECT_EQ(w.u->Y(), w.y);
    EXPECT_EQ(w.u->R->GetX(), w.x);
    EXPECT_EQ(w.u->R->GetY(), w.y);
    EXPECT_EQ(w.u->R->GetLayer(), w.layer);
  }
  ASSERT_NE(e.ammoUI, nullptr);
  EXPECT_EQ(e.ammoUI->Background->X(), 591);
  EXPECT_EQ(e.ammoUI->Background->Y(), 253);
  EXPECT_FALSE(e.leftDeviceIsOne);
  EXPECT_NE(radar.Radar, nullptr);
  EXPECT_NE(radar.Points, nullptr);
}

TEST_F(HudTest, HealthFill) {
  const auto fill = Current().healthFill;
  EXPECT_EQ(boxOf(fill).w, 117);  // built from health 100, under the frame
  EXPECT_EQ(boxOf(fill).layer, 0);
  struct Case {
    std::int64_t health;
    std::int64_t w;  // 0: hidden
  };
  const Case cases[] = {{100, 117}, {1, 2}, {110, 129}, {0, 0}, {-6, 0}, {50, 59}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    playerHurt(0, c.health);
    const Box b = boxOf(fill);
    if (c.w == 0) {
      EXPECT_EQ(b.layer, UndrawnLayer);
    } else {
      EXPECT_EQ(b.w, c.w);
      EXPECT_EQ(b.layer, fillLayer);  // above the frame
      EXPECT_EQ(b.c, healthColor);
    }
  }
  playerHurt(0, std::string("not a health"));  // another payload type: ignored
  EXPECT_EQ(boxOf(fill).w, 59);
}

TEST_F(HudTest, BatteryBars) {
  const Elements e = Current();
  // At level start: the left bar shows the active device, both under the frame.
  EXPECT_EQ(boxOf(e.batteryFill[0]).w, 51);
  EXPECT_EQ(boxOf(e.batteryFill[0]).c, activeBatteryColor);
  EXPECT_EQ(boxOf(e.batteryFill[1]).w, 26);  // 5000 of 10000
  EXPECT_EQ(boxOf(e.batteryFill[1]).minX, -26);
  EXPECT_EQ(boxOf(e.batteryFill[1]).c, initialOtherBatteryColor);

  struct Case {
    std::int64_t battery, w, layer;
  };
  for (const Case c : {Case{10000, 51, fillLayer}, Case{1, 1, fillLayer}, Case{0, 0, hudLayer}}) {
    SCOPED_TRACE(c.battery);
    deviceBatteryChange(0, c.battery);
    subDeviceBatteryChange(0, c.battery);
    const Box left = boxOf(e.batteryFill[0]), right = boxOf(e.batteryFill[1]);
    EXPECT_EQ(left.w, c.w);
    EXPECT_EQ(left.minX, 0);
    EXPECT_EQ(right.w, c.w);
    EXPECT_EQ(right.minX, -c.w);  // grows leftwards from x 375
    EXPECT_EQ(left.layer, c.layer);
    EXPECT_EQ(right.layer, c.layer);
    if (c.w > 0) {
      EXPECT_EQ(left.c, activeBatteryColor);
      EXPECT_EQ(right.c, otherBatteryColor);
    }
  }
}

TEST_F(HudTest, DeviceSwapTradesColoursNotBars) {
  const Elements e = Current();
  // New active device 3000, the former one (on the left bar) 8000.
  deviceSwap(0, std::vector<std::int64_t>{3000, 8000});
  EXPECT_TRUE(Current().leftDeviceIsOne);
  Box left = boxOf(e.batteryFill[0]), right = boxOf(e.batteryFill[1]);
  EXPECT_EQ(left.w, 41);  // ceil(40.8)
  EXPECT_EQ(left.c, otherBatteryColor);
  EXPECT_EQ(right.w, 16);  // ceil(15.3)
  EXPECT_EQ(right.minX, -16);
  EXPECT_EQ(right.c, activeBatteryColor);
  EXPECT_EQ(left.layer, fillLayer);
  EXPECT_EQ(right.layer, fillLayer);

  // After an odd number of swaps the active device's bar is the right one.
  deviceBatteryChange(0, std::int64_t{10000});
  EXPECT_EQ(boxOf(e.batteryFill[1]).minX, -51);
  EXPECT_EQ(boxOf(e.batteryFill[0]).w, 41);
  subDeviceBatteryChange(0, std::int64_t{2000});
  EXPECT_EQ(boxOf(e.batteryFill[0]).w, 11);
  EXPECT_EQ(boxOf(e.batteryFill[0]).c, otherBatteryColor);

  // A second swap restores the first assignment; an empty bar is lifted too.
  deviceSwap(0, std::vector<std::int64_t>{0, 10000});
  EXPECT_FALSE(Current().leftDeviceIsOne);
  left = boxOf(e.batteryFill[0]);
  right = boxOf(e.batteryFill[1]);
  EXPECT_EQ(left.w, 0);
  EXPECT_EQ(left.layer, fillLayer);
  EXPECT_EQ(right.w, 51);
  EXPECT_EQ(right.c, otherBatteryColor);
  deviceSwap(0, std::vector<std::int64_t>{1});  // not two values: ignored
  EXPECT_FALSE(Current().leftDeviceIsOne);
}

// The rows the gauge's firearm bar fills, down the middle of its column,
// after the equipment refresh with kind k loaded.
std::int64_t firearmBarRows(FakePlayer& p, vorn::collision::Label k) {
  const auto bar = Current().ammoUI->Firearm;
  p.ammoType = k;
  inventoryUpdate(0, {});
  render::Image img(700, 480);
  bar->Draw(img);
  const auto x = static_cast<std::int64_t>(bar->GetX()) + 6;
  std::int64_t rows = 0;
  for (std::int64_t y = 0; y < 480; ++y) rows += img.RGBAAt(x, y)[3] != 0;
  return rows;
}

// The gauge's firearm bar watches the loaded kind's slot, and a kind without
// a slot shows an empty bar instead of reading past the slots.
TEST_F(HudTest, AmmunitionBarWatchesTheLoadedKind) {
  const auto bar = Current().ammoUI->Firearm;
  player->ammo[5]->store(250);
  player->ammoType = class_::NormalLabel;  // 24: slot 5
  inventoryUpdate(0, {});
  render::Image full(700, 480);
  bar->Draw(full);
  EXPECT_NE(full.RGBAAt(static_cast<std::int64_t>(bar->GetX()) + 6,
                        static_cast<std::int64_t>(bar->GetY()))[3],
            0);
  for (vorn::collision::Label k :
       {vorn::collision::Label{30}, class_::EMPLabel, vorn::collision::Label{-1}}) {
    SCOPED_TRACE(k);
    EXPECT_EQ(firearmBarRows(*player, k), 0);
  }
  inventoryUpdate(0, true);  // the inventory screen is open: nothing
}

// Every ammunition kind, the last one (29) included, reads its own slot: each
// slot holds a different count, so the height of the fill tells which slot
// the bar watches. The knife's kind (19) has no colour to show.
TEST_F(HudTest, EachAmmunitionKindFillsTheBarFromItsOwnSlot) {
  for (std::size_t i = 0; i < player->ammo.size(); ++i) {
    player->ammo[i]->store(static_cast<std::int64_t>(10 * (i + 1)));
  }
  for (vorn::collision::Label k = class_::SmokeLabel; k <= class_::TreloLabel; ++k) {
    SCOPED_TRACE(k);
    // 10 (k - 18) rounds of the 250 that fill the 180 rows.
    EXPECT_EQ(firearmBarRows(*player, k), 180 * 10 * (k - 18) / 250);
  }
}

TEST_F(HudTest, HideAndGrenadeIcon) {
  const Elements e = Current();
  hideUI(0, true);
  for (const auto& u : {e.radarUI, e.keycardUI, e.weaponUI, e.deviceUI, e.nadeUI}) {
    EXPECT_EQ(u->R->GetLayer(), UndrawnLayer);
  }
  EXPECT_EQ(e.healthFill->R->GetLayer(), 0);  // the bars stay
  auto icon = render::NewColorBox(32, 32, Color::RGBA(1, 2, 3, 255));
  grenadeUpdate(0, std::shared_ptr<render::Renderable>(icon));
  EXPECT_EQ(e.nadeUI->R, icon);
  EXPECT_EQ(icon->GetLayer(), UndrawnLayer);  // hidden until the screen closes
  EXPECT_EQ(icon->GetX(), 575);
  hideUI(0, false);
  for (const auto& u : {e.radarUI, e.deviceUI, e.nadeUI}) EXPECT_EQ(u->R->GetLayer(), hudLayer);
  EXPECT_EQ(e.nadeUI->R, icon);
  // The refresh gave the firearm and keycard elements fresh icons.
  EXPECT_EQ(e.weaponUI->R->GetLayer(), hudLayer);
  EXPECT_EQ(e.keycardUI->R->GetLayer(), hudLayer);
}

// Two "ItemUpdate" 11 three seconds apart keep the icon until 4 s after the
// second; then it slides away 2 px a frame, 85 px in 43 frames.
TEST_F(HudTest, AnItemShowsForFourSecondsAfterItsLastChange) {
  const auto weapon = Current().weaponUI;
  itemUpdate(0, std::int64_t{11});
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 1; }));
  timers.Advance(3s);
  itemUpdate(0, std::int64_t{11});  // ends the first waiter, starts another
  using Due = std::vector<std::chrono::nanoseconds>;
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Due() == Due{7s}; }));
  timers.Advance(1s);  // 4 s after the first change: only the first would slide
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(weapon->X(), 607);
  EXPECT_EQ(timers.Armed(), 1u);
  timers.Advance(3s);
  ASSERT_TRUE(testing_support::Eventually([&] {
    frame();
    return weapon->X() != 607;
  }));
  int frames = 1;
  while (weapon->X() != 692 && frames < 100) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, 43);
  EXPECT_EQ(weapon->X(), 692);
}

TEST_F(HudTest, HeldOutIconsStayUntilReleased) {
  const Elements e = Current();
  // A waiter started 1 s before the hold still slides its icon away when
  // its 4 s are up, while the other three stay.
  itemUpdate(0, std::int64_t{7});
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 1; }));
  timers.Advance(1s);
  slideInUI(0, {});
  EXPECT_TRUE(Current().inventoryHeldOut);
  // An item changed while the key is held slides in and starts no waiter.
  itemUpdate(0, std::int64_t{16});
  timers.Advance(3s);
  ASSERT_TRUE(slidesTo(e.deviceUI, -65));
  EXPECT_EQ(e.nadeUI->X(), 575);
  EXPECT_EQ(e.keycardUI->X(), 20);
  EXPECT_EQ(e.weaponUI->X(), 607);
  timers.Advance(10s);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(e.nadeUI->X(), 575);

  slideAwayUI(0, {});
  EXPECT_FALSE(Current().inventoryHeldOut);
  ASSERT_TRUE(slidesTo(e.nadeUI, 660));
  ASSERT_TRUE(slidesTo(e.keycardUI, -65));
  ASSERT_TRUE(slidesTo(e.weaponUI, 692));
  EXPECT_EQ(e.deviceUI->X(), -65);

  // A release with nobody waiting only clears the flag.
  slideAwayUI(0, {});
  EXPECT_FALSE(Current().inventoryHeldOut);
}

// The level's start: the icons show, then slide away after the time the
// scene gives.
TEST_F(HudTest, LevelStartSlide) {
  const Elements e = Current();
  LevelStartSlide(5s);
  EXPECT_TRUE(Current().inventoryHeldOut);
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 1; }));
  timers.Advance(5s);
  ASSERT_TRUE(testing_support::Eventually([&] { return !Current().inventoryHeldOut; }));
  ASSERT_TRUE(slidesTo(e.keycardUI, -65));
  ASSERT_TRUE(slidesTo(e.nadeUI, 660));
}

// No waiter acts after its scene ended: neither one waiting when the scene
// ends nor one whose handler ran just after.
TEST_F(HudTest, WaitersEndWithTheirScene) {
  const Elements e = Current();
  itemUpdate(0, std::int64_t{11});
  radarDown(0, {});
  LevelStartSlide(5s);
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 3; }));
  vorn::timing::ClearDelayCh.Broadcast();
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 0; }));
  // Handlers that run after the end start nothing.
  itemUpdate(0, std::int64_t{7});
  radarDown(0, {});
  EXPECT_EQ(timers.Armed(), 0u);
  timers.Advance(20s);
  slideAwayUI(0, {});  // would wake a held-out waiter
  for (int i = 0; i < 50; ++i) frame();
  EXPECT_EQ(e.weaponUI->X(), 607);
  EXPECT_EQ(e.keycardUI->X(), 20);
  EXPECT_FALSE(Current().radarActive);
}

TEST_F(HudTest, Radar) {
  const auto r = Current().radarUI;
  radarTrigger(0, {});
  EXPECT_FALSE(Current().radarActive);
  EXPECT_EQ(r->R->GetLayer(), UndrawnLayer);
  radarTrigger(0, {});
  EXPECT_TRUE(Current().radarActive);
  EXPECT_EQ(r->R->GetLayer(), hudLayer);

  // Down twice within 10 s: back 10 s after the first.
  radarDown(0, {});
  EXPECT_FALSE(Current().radarActive);
  EXPECT_EQ(r->R->GetLayer(), UndrawnLayer);
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 1; }));
  timers.Advance(4s);
  radarDown(0, {});
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 2; }));
  timers.Advance(6s);
  ASSERT_TRUE(testing_support::Eventually([&] { return Current().radarActive; }));
  EXPECT_EQ(r->R->GetLayer(), hudLayer);
  timers.Advance(4s);  // the second timer finds it active and does nothing
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 0; }));
  EXPECT_TRUE(Current().radarActive);
}

// "HideUI" false during an EMP shows the radar at once; the restore timer
// later sets the flag.
TEST_F(HudTest, RadarShownByTheInventoryDuringAnEMP) {
  const auto r = Current().radarUI;
  radarDown(0, {});
  hideUI(0, false);
  EXPECT_EQ(r->R->GetLayer(), hudLayer);
  EXPECT_FALSE(Current().radarActive);
  ASSERT_TRUE(testing_support::Eventually([&] { return timers.Armed() == 1; }));
  timers.Advance(10s);
  ASSERT_TRUE(testing_support::Eventually([&] { return Current().radarActive; }));
  EXPECT_EQ(r->R->GetLayer(), hudLayer);
}

}  // namespace
}  // namespace trelo::hud
