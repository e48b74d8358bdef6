// test-label: unit
#include <cmath>

#include "trelo/characters/inventory/fixture_test.h"
#include "trelo/class/labels.h"
#include "trelo/effects/pickup.h"
#include "vorn/collision/tree.h"
#include "vorn/render/golden.h"

namespace trelo::characters::inventory {
namespace {

using render::Color;

constexpr Color black = Color::RGBA(0, 0, 0, 255);

Color at(const render::Image& img, std::int64_t x, std::int64_t y) {
  const auto p = img.RGBAAt(x, y);
  return Color::RGBA(p[0], p[1], p[2], p[3]);
}

// The pickups lying in the world within a pixel of (x, y).
std::vector<std::shared_ptr<effects::Pickup>> pickupsAt(double x, double y) {
  std::vector<std::shared_ptr<effects::Pickup>> out;
  for (const auto& s : vorn::collision::Hits(vorn::collision::NewSpace(x, y, 1, 1, CID(0)))) {
    if (s->GetLabel() != class_::PickupLabel) continue;
    if (auto p = std::dynamic_pointer_cast<effects::Pickup>(CID(s->GetCID()).E())) {
      out.push_back(std::move(p));
    }
  }
  return out;
}

TEST_F(InventoryTest, KeyOpensAndClosesTheScreen) {
  auto p = stockedPlayer("levelSelect");
  const auto before = screen();
  open(p);
  EXPECT_TRUE(isOpen(p));
  ASSERT_TRUE(rec.WaitFor(0, "HideUI"));
  EXPECT_TRUE(std::any_cast<bool>(got("HideUI")[0].payload));
  // Dimmed where no panel lies: grey (100, 100, 100) at alpha 150 over black.
  const auto shown = screen();
  EXPECT_NE(at(shown, 630, 470), black);
  EXPECT_GT(boxes(p), 0u);
  EXPECT_EQ(mouseSpaces(), boxes(p));

  close(p);
  EXPECT_FALSE(isOpen(p));
  ASSERT_TRUE(rec.WaitFor(0, "HideUI", 2));
  EXPECT_FALSE(std::any_cast<bool>(got("HideUI")[1].payload));
  EXPECT_EQ(boxes(p), 0u);
  EXPECT_EQ(drawn(p), 0u);
  EXPECT_EQ(mouseSpaces(), 0u);
  EXPECT_EQ(render::testing::packed(screen()), render::testing::packed(before));
}

TEST_F(InventoryTest, ReleaseAfterALongHoldOnlyHidesTheIcons) {
  auto p = stockedPlayer("gameLevel");
  player::inventoryHeldOut.store(true);
  CID(p->id).Trigger("KeyUpI");
  ASSERT_TRUE(rec.WaitFor(0, "InventoryReleased"));
  EXPECT_FALSE(player::inventoryHeldOut.load());
  EXPECT_FALSE(isOpen(p));
  EXPECT_EQ(p->Mode(), "Normal");
  EXPECT_TRUE(got("HideUI").empty());
  // The next short press opens it.
  open(p);
  EXPECT_TRUE(isOpen(p));
}

// The active device panel and the pickup rows of each scene, found by
// clicking them: a left release on the device swaps, a right release on a
// pickup row drops that row's item.
TEST_F(InventoryTest, LayoutOfEachScene) {
  struct layout {
    const char* scene;
    float deviceX, deviceY;
    std::array<float, 5> rows;
  };
  for (const layout& l : {layout{"levelSelect", 418, 279, {52, 124, 196, 268, 340}},
                          layout{"gameLevel", 30, 419, {40, 100, 160, 220, 280}}}) {
    SCOPED_TRACE(l.scene);
    auto p = stockedPlayer(l.scene);
    {
      std::lock_guard g(*p->Lock());
      for (auto& s : p->Pickups) s = std::make_shared<devices::Device>(devices::NewRations());
    }
    open(p);
    const auto swaps = got("DeviceSwap").size();
    const auto first = firstBox(p);
    release(l.deviceX + 2, l.deviceY + 2);
    ASSERT_TRUE(rec.WaitFor(0, "DeviceSwap", swaps + 1));
    ASSERT_TRUE(redrawnSince(p, first));
    {
      std::lock_guard g(*p->Lock());
      EXPECT_EQ(p->Devices[0].Name, "NV Goggles");
    }
    for (std::size_t j = 0; j < 5; ++j) {
      const auto old = firstBox(p);
      release(32, l.rows[j] + 2, "RightMouse");
      // Emptied, and the screen drawn anew before the next click.
      ASSERT_TRUE(testing_support::Eventually([&] {
        std::lock_guard g(*p->Lock());
        return p->Pickups[j]->IsNil() && !p->inventoryUI.empty() && p->inventoryUI.front() != old;
      })) << "row "
          << j;
      vorn::event::Settle();  // the new boxes' click bindings
    }
    close(p);
  }
}

TEST_F(InventoryTest, DropRarityOfFirearms) {
  struct gun {
    firearms::Firearm f;
    double want;
  };
  auto other = fixedGun(true);
  other.Name = "Sprayer";
  auto strong = fixedGun(true);
  strong.Damage = 20;  // 267.9 / 98, held to 1
  auto weak = fixedGun(false);
  weak.Damage = 0;
  weak.Range = 0;  // -2.1 / 197, held to 0
  for (const auto& [f, want] : {gun{fixedGun(true), 87.9 / 98}, gun{fixedGun(false), 87.9 / 197},
                                gun{other, 87.9 / 84}, gun{strong, 1}, gun{weak, 0}}) {
    EXPECT_NEAR(DropRarity(f), std::min(want, 1.0), 1e-9) << f.Name;
  }
  EXPECT_NEAR(DropRarity(fixedGun(true)), 0.897, 5e-4);
  EXPECT_NEAR(DropRarity(fixedGun(false)), 0.446, 5e-4);
}

// A dropped tool lies 17 pixels below the player as a carried-item pickup
// that gives the tool back; only firearms shine.
TEST_F(InventoryTest, DroppedToolIsACarriedItemPickup) {
  auto p = stockedPlayer("levelSelect", 200, 150);
  const auto rifle = playerDropTool(*p, fixedGun(true));
  ASSERT_TRUE(rifle);
  EXPECT_DOUBLE_EQ(rifle->X(), 200);
  EXPECT_DOUBLE_EQ(rifle->Y(), 167);
  EXPECT_EQ(rifle->Bonus, 11);
  EXPECT_TRUE(rifle->Effect());
  ASSERT_NE(std::any_cast<firearms::Firearm>(&rifle->Payload), nullptr);
  EXPECT_EQ(std::any_cast<firearms::Firearm>(rifle->Payload).Name, "Rifle");

  const auto goggles = playerDropTool(*p, devices::NewIRGoggles());
  ASSERT_TRUE(goggles);
  EXPECT_FALSE(goggles->Effect());
  ASSERT_NE(std::any_cast<devices::Device>(&goggles->Payload), nullptr);

  EXPECT_FALSE(playerDropTool(*p, player::EmptyPickup()));

  // Collecting gives the tool back.
  {
    std::lock_guard g(*p->Lock());
    p->Devices[1] = devices::NoDevice();
  }
  EXPECT_TRUE(p->AddBonus(goggles->Bonus, goggles->Payload));
  std::lock_guard g(*p->Lock());
  EXPECT_EQ(p->Devices[1].Name, "IR Goggles");
}

// Dropping the active firearm or device works in the hub only; pickups drop
// anywhere, and an empty pickup slot drops nothing.
TEST_F(InventoryTest, DropsPerScene) {
  for (const char* scene : {"levelSelect", "gameLevel"}) {
    SCOPED_TRACE(scene);
    const bool hub = std::string(scene) == "levelSelect";
    const double x = hub ? 300 : 400;
    auto p = stockedPlayer(scene, x, 200);
    open(p);
    const auto swaps = got("DeviceSwap").size();
    playerDropActiveFirearm(CID(p->id), {});
    playerDropActiveDevice(CID(p->id), {});
    playerDropPickup(CID(p->id), std::int64_t{0});
    playerDropPickup(CID(p->id), std::int64_t{3});   // empty
    playerDropPickup(CID(p->id), std::int64_t{9});   // no such slot
    playerDropPickup(CID(p->id), std::string("0"));  // not a slot number
    {
      std::lock_guard g(*p->Lock());
      EXPECT_EQ(p->Firearms[0].Name, hub ? "Pistol" : "Rifle");
      EXPECT_EQ(p->Firearms[1].IsNil(), hub);
      EXPECT_EQ(p->Devices[0].Name, hub ? "NV Goggles" : "IR Goggles");
      EXPECT_EQ(p->Devices[1].IsNil(), hub);
      EXPECT_TRUE(p->Pickups[0]->IsNil());
      EXPECT_FALSE(p->Pickups[1]->IsNil());
    }
    EXPECT_EQ(pickupsAt(x, 217).size(), hub ? 3u : 1u);
    if (hub) {
      ASSERT_TRUE(rec.WaitFor(0, "DeviceSwap", swaps + 1));
      EXPECT_EQ(std::any_cast<std::vector<std::int64_t>>(got("DeviceSwap").back().payload),
                (std::vector<std::int64_t>{2500, 0}));
    }
    close(p);
  }
}

TEST_F(InventoryTest, PickupRowDropsOnlyOnTheRightButton) {
  auto p = stockedPlayer("gameLevel", 300, 200);
  open(p);
  release(32, 42, "LeftMouse");
  release(32, 222, "RightMouse");  // row 3 is empty
  release(32, 102, "RightMouse");  // row 1: the rations
  ASSERT_TRUE(testing_support::Eventually([&] { return pickupsAt(300, 217).size() == 1; }));
  std::lock_guard g(*p->Lock());
  EXPECT_TRUE(p->Pickups[1]->IsNil());
  EXPECT_FALSE(p->Pickups[0]->IsNil());
}

// Swapping the devices while the active one is on switches it off first.
TEST_F(InventoryTest, DeviceSwapSwitchesOffFirst) {
  auto p = stockedPlayer("gameLevel");
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0].Activate();
  }
  ASSERT_TRUE(devices::IR_IN_USE.load());
  open(p);
  playerSwapDevice(CID(p->id), {});
  {
    std::lock_guard g(*p->Lock());
    EXPECT_EQ(p->Devices[0].Name, "NV Goggles");
    EXPECT_EQ(p->Devices[1].Name, "IR Goggles");
    EXPECT_FALSE(p->Devices[1].Active);
    EXPECT_FALSE(p->Devices[0].Active);
  }
  EXPECT_FALSE(devices::IR_IN_USE.load());
  ASSERT_TRUE(rec.WaitFor(0, "IRGoggles", 2));
  EXPECT_FALSE(std::any_cast<bool>(got("IRGoggles")[1].payload));
  ASSERT_TRUE(rec.WaitFor(0, "DeviceSwap"));
  EXPECT_EQ(std::any_cast<std::vector<std::int64_t>>(got("DeviceSwap")[0].payload),
            (std::vector<std::int64_t>{2500, 10000}));

  // With the second slot empty nothing changes.
  {
    std::lock_guard g(*p->Lock());
    p->Devices[1] = devices::NoDevice();
  }
  playerSwapDevice(CID(p->id), {});
  std::lock_guard g(*p->Lock());
  EXPECT_EQ(p->Devices[0].Name, "NV Goggles");
  EXPECT_EQ(got("DeviceSwap").size(), 1u);
}

TEST_F(InventoryTest, FirearmAndAmmunitionChoices) {
  auto p = stockedPlayer("levelSelect");
  firearms::Firearm pistol;
  {
    std::lock_guard g(*p->Lock());
    // Bullet firearms: the panel shows the bullet kinds.
    p->Firearms[0] = firearms::NewRifle();
    p->Firearms[1] = firearms::NewPistol();
    p->Firearms[1].AmmoType = -1;
    pistol = p->Firearms[1];
  }
  open(p);
  // The active firearm's icon box: a left release swaps.
  const auto first = firstBox(p);
  release(420, 381);
  ASSERT_TRUE(rec.WaitFor(0, "EquipmentChange"));
  ASSERT_TRUE(redrawnSince(p, first));
  {
    std::lock_guard g(*p->Lock());
    EXPECT_EQ(p->Firearms[0].Name, "Pistol");
    EXPECT_EQ(p->Firearms[1].Name, "Rifle");
  }
  // A kind box the pistol accepts loads that kind (the boxes lie at these
  // offsets from the panel, in kind order).
  constexpr std::array<std::pair<float, float>, 5> kindBoxes = {
      {{34, -10}, {34, 7}, {34, 24}, {51, 0}, {51, 17}}};
  std::size_t k = 0;
  while (k < 5 && !pistol.AmmoTypes->Has(firearms::ammoTypes[k])) ++k;
  ASSERT_LT(k, 5u);
  release(418 + kindBoxes[k].first + 2, 379 + kindBoxes[k].second + 2);
  ASSERT_TRUE(rec.WaitFor(0, "EquipmentChange", 2));
  std::lock_guard g(*p->Lock());
  EXPECT_EQ(p->Firearms[0].AmmoType.Load(), firearms::ammoTypes[k]);
}

// A grenade click makes it current and hands the heads-up display a copy of
// its icon; the screen is not redrawn.
TEST_F(InventoryTest, GrenadeChoice) {
  auto p = stockedPlayer("gameLevel");
  open(p);
  std::vector<std::shared_ptr<render::Renderable>> before;
  {
    std::lock_guard g(*p->Lock());
    before = p->inventory;
  }
  release(428 + 80 + 2, 431);
  ASSERT_TRUE(rec.WaitFor(0, "GrenadeUpdate"));
  EXPECT_EQ(p->CurGrenade.load(), 2);
  const auto updates = got("GrenadeUpdate");
  const auto* icon = std::any_cast<std::shared_ptr<render::Renderable>>(&updates[0].payload);
  ASSERT_NE(icon, nullptr);
  ASSERT_TRUE(*icon);
  {
    std::lock_guard g(*p->Lock());
    EXPECT_NE(icon->get(), p->Grenades[2].Icon.get());
    EXPECT_EQ(p->inventory, before);
  }
  ASSERT_TRUE(rec.WaitFor(0, "EquipmentChange"));
  // Out-of-range choices are ignored.
  playerSwapGrenade(CID(p->id), std::int64_t{4});
  playerSwapGrenade(CID(p->id), std::int64_t{-1});
  EXPECT_EQ(p->CurGrenade.load(), 2);
}

// A swap or drop handled after the screen closed changes the slots but
// draws nothing: no stray screen, no clickable boxes.
TEST_F(InventoryTest, HandledAfterCloseDrawsNothing) {
  struct late {
    const char* name;
    std::int64_t (*h)(CID, const std::any&);
    std::any payload;
  };
  for (const auto& l :
       {late{"swap device", playerSwapDevice, {}}, late{"swap firearm", playerSwapFirearm, {}},
        late{"drop pickup", playerDropPickup, std::int64_t{0}},
        late{"drop firearm", playerDropActiveFirearm, {}},
        late{"drop device", playerDropActiveDevice, {}}}) {
    SCOPED_TRACE(l.name);
    auto p = stockedPlayer("levelSelect");
    const auto closed = render::testing::packed(screen());
    open(p);
    close(p);
    l.h(CID(p->id), l.payload);
    EXPECT_EQ(drawn(p), 0u);
    EXPECT_EQ(boxes(p), 0u);
    EXPECT_EQ(mouseSpaces(), 0u);
    EXPECT_EQ(render::testing::packed(screen()), closed);
  }
}

// While open, every change of the panels redraws the screen once: the boxes
// are those of one drawing, never two.
TEST_F(InventoryTest, RedrawReplacesTheScreen) {
  auto p = stockedPlayer("levelSelect");
  open(p);
  const auto n = boxes(p);
  ASSERT_EQ(mouseSpaces(), n);
  playerSwapFirearm(CID(p->id), {});
  playerSwapFirearm(CID(p->id), {});
  EXPECT_EQ(boxes(p), n);
  EXPECT_EQ(mouseSpaces(), n);
}

// A resume this player never paused for leaves the open screen alone; a
// pause taken with the screen open resumes into it.
TEST_F(InventoryTest, PauseAndResumeKeepTheScreen) {
  auto p = stockedPlayer("gameLevel");
  open(p);
  const auto n = boxes(p);
  player::pausePlayer(CID(p->id), false);
  EXPECT_EQ(p->Mode(), "InventoryOn");
  EXPECT_TRUE(isOpen(p));
  player::pausePlayer(CID(p->id), true);
  EXPECT_EQ(p->Mode(), "Pause");
  player::pausePlayer(CID(p->id), false);
  EXPECT_EQ(p->Mode(), "InventoryOn");
  EXPECT_TRUE(isOpen(p));
  EXPECT_EQ(boxes(p), n);
  vorn::event::Settle();
  close(p);
  EXPECT_EQ(mouseSpaces(), 0u);
}

}  // namespace
}  // namespace trelo::characters::inventory
