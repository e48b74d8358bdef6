// What the inventory tests share: the player's fixture with a draw stack
// that has the screen-fixed level, an empty mouse tree, the game's text
// fonts, the firearms' panel pictures, the screen's handlers installed, and
// a player in mode "Normal" with full slots.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "trelo/characters/inventory/inventory.h"
#include "trelo/characters/player/fixture_test.h"
#include "trelo/class/fonts.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/grenades/grenade.h"
#include "trelo/ui/ui.h"
#include "vorn/collision/space.h"
#include "vorn/event/bus.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/font.h"
#include "vorn/render/primitives.h"

namespace trelo::characters::inventory {

namespace render = vorn::render;
namespace firearms = tools::firearms;
namespace devices = tools::devices;
namespace grenades = tools::grenades;

// A rifle or pistol with fixed stats: damage 5, spread 10, delay 30, one
// round a shot, range 300 and two accepted kinds.
inline firearms::Firearm fixedGun(bool rifle) {
  auto f = rifle ? firearms::NewRifle() : firearms::NewPistol();
  f.Damage = 5;
  f.Spread = 10;
  f.Delay = 30;
  f.AmmoPerShot = 1;
  f.Range = 300;
  f.AmmoTypes = std::make_shared<firearms::LabelSet>();
  f.AmmoTypes->Insert(firearms::ammoTypes[0]);
  f.AmmoTypes->Insert(firearms::ammoTypes[1]);
  return f;
}

class InventoryTest : public player::PlayerTest {
 protected:
  static void SetUpTestSuite() {
    PlayerTest::SetUpTestSuite();
    // The game's font from the archive, at the game's default size.
    render::SetFontDefaults(std::filesystem::current_path().string(), "assets", "font", "none",
                            "white", "luxisr.ttf", 12, 72);
    auto fonts = render::NewFontManager();
    const auto gen = [](render::Color c) {
      render::FontGenerator g;
      g.Color = c;
      g.Size = 0;
      return g;
    };
    (void)fonts->NewFont("green", gen(render::Color::RGBA(0, 255, 0, 255)));
    (void)fonts->NewFont("black", gen(render::Color::RGBA(0, 0, 0, 255)));
    class_::SetFonts(fonts);
    firearms::InitFirearms();
  }
  void SetUp() override {
    PlayerTest::SetUp();
    vorn::mouse::DefTree()->Clear();
    render::SetDrawStack({render::NewHeap(false), render::NewHeap(false), render::NewHeap(false),
                          render::NewHeap(true)});
    vorn::mouse::SetLastMouseEvent({});
    for (const char* e : {"HideUI", "InventoryReleased", "DeviceSwap", "EquipmentChange",
                          "GrenadeUpdate", "IRGoggles"}) {
      rec.Listen(0, e);
    }
    vorn::event::Settle();
  }
  void TearDown() override {
    vorn::mouse::DefTree()->Clear();
    PlayerTest::TearDown();
  }

  // A player in "Normal" for scene with a rifle and a pistol, infra-red and
  // night-vision goggles, a pistol and rations in pickup slots 0 and 1, the
  // four grenades and some ammunition.
  PlayerPtr stockedPlayer(const std::string& scene, double x = 100, double y = 100) {
    auto p = normalPlayer(x, y);
    InstallInventory(p, scene);
    std::lock_guard g(*p->Lock());
    p->Firearms[0] = fixedGun(true);
    p->Firearms[1] = fixedGun(false);
    p->Devices[0] = devices::NewIRGoggles();
    p->Devices[1] = devices::NewNVGoggles();
    p->Devices[1].Ammo = 2500;
    p->Pickups[0] = std::make_shared<firearms::Firearm>(fixedGun(false));
    p->Pickups[1] = std::make_shared<devices::Device>(devices::NewRations());
    p->Grenades = {grenades::NewEMPGrenade(), grenades::NewFlashGrenade(),
                   grenades::NewIncendiaryGrenade(), grenades::NewSmokeGrenade()};
    for (std::size_t i = 0; i < p->Ammos.size(); ++i) {
      p->Ammos[i] = static_cast<std::int64_t>(10 * i);
    }
    return p;
  }

  // Opens the screen through the key release, as a player does, and waits
  // until the mode's bindings are in place.
  void open(const PlayerPtr& p) {
    CID(p->id).Trigger("KeyUpI");
    ASSERT_TRUE(testing_support::Eventually([&] { return p->Mode() == "InventoryOn"; }));
    vorn::event::Settle();
  }
  void close(const PlayerPtr& p) {
    CID(p->id).Trigger("KeyUpI");
    // The flag clears with the undrawing, after the mode switch.
    ASSERT_TRUE(testing_support::Eventually([&] { return p->Mode() == "Normal" && !isOpen(p); }));
    vorn::event::Settle();
  }

  // A button released at screen pixel (x, y), as the input loop passes it.
  static void release(float x, float y, const char* button = "LeftMouse") {
    const vorn::mouse::Event e{x, y, button, "MouseRelease"};
    vorn::mouse::SetLastMouseEvent(e);
    vorn::mouse::Propagate("MouseReleaseOn", e);
  }

  static bool isOpen(const PlayerPtr& p) {
    std::lock_guard g(*p->Lock());
    return p->inventoryOpen;
  }
  static std::size_t boxes(const PlayerPtr& p) {
    std::lock_guard g(*p->Lock());
    return p->inventoryUI.size();
  }
  static std::shared_ptr<ui::Uibox> firstBox(const PlayerPtr& p) {
    std::lock_guard g(*p->Lock());
    return p->inventoryUI.empty() ? nullptr : p->inventoryUI.front();
  }
  // Waits until the screen has been drawn anew since old was its first box,
  // and until the new boxes' click bindings are in place.
  static bool redrawnSince(const PlayerPtr& p, const std::shared_ptr<ui::Uibox>& old) {
    if (!testing_support::Eventually([&] {
          const auto now = firstBox(p);
          return now && now != old;
        })) {
      return false;
    }
    vorn::event::Settle();
    return true;
  }
  static std::size_t drawn(const PlayerPtr& p) {
    std::lock_guard g(*p->Lock());
    return p->inventory.size();
  }
  // How many clickable spaces the mouse tree holds anywhere on the screen.
  static std::size_t mouseSpaces() {
    return vorn::mouse::Hits(vorn::collision::NewSpace(-100, -100, 900, 700, CID(0))).size();
  }

  // The screen-fixed level drawn alone on black.
  static render::Image screen() {
    render::PreDraw();
    render::Image img(640, 480);
    render::NewColorBox(640, 480, render::Color::RGBA(0, 0, 0, 255))->Draw(img);
    render::GlobalDrawStack()->Level(ui::ScreenStackLevel)->draw(img, {0, 0}, 640, 480);
    return img;
  }

  std::vector<firearms::testing::Received> got(const std::string& name) { return rec.Of(0, name); }
};

}  // namespace trelo::characters::inventory
