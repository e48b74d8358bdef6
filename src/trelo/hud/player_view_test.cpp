// test-label: display
// The game's player driving the heads-up display: InitUI on a real player,
// the HUD's handlers bound as the scenes bind them, and the player's own
// events (an item change, a hit, the inventory screen's swaps) reaching it
// with the payload types the handlers take.
#include "trelo/hud/player_view.h"

#include <map>
#include <mutex>
#include <string>

#include "trelo/characters/inventory/fixture_test.h"
#include "trelo/hud/fixture_test.h"
#include "vorn/render/golden.h"
#include "vorn/timing/timing.h"

namespace trelo::hud {
namespace {

namespace inventory = characters::inventory;
using characters::player::PlayerPtr;
using vorn::event::CID;

class PlayerViewTest : public inventory::InventoryTest {
 protected:
  void SetUp() override {
    InventoryTest::SetUp();
    vorn::timing::ClearDelayCh.Broadcast();  // a scene of its own
    slideAwayUI(0, {});
    SetTimers(&timers);
  }
  void TearDown() override {
    vorn::timing::ClearDelayCh.Broadcast();
    SetTimers(nullptr);
    InventoryTest::TearDown();
  }

  // InitUI for p and the handlers a level binds, each counting its runs
  // when it has returned: the test reads an element only after the handler
  // that wrote it.
  void initHud(const PlayerPtr& p) {
    radar = InitUI(p);
    SetRadarActive(true);
    const std::pair<const char*, vorn::event::Bindable> handlers[] = {
        {"EquipmentChange", inventoryUpdate},
        {"ItemUpdate", itemUpdate},
        {"GrenadeUpdate", grenadeUpdate},
        {"HideUI", hideUI},
        {"DeviceBatteryChange", deviceBatteryChange},
        {"SubDeviceBatteryChange", subDeviceBatteryChange},
        {"DeviceSwap", deviceSwap},
        {"PlayerHurt", playerHurt},
    };
    for (const auto& [name, h] : handlers) {
      vorn::event::GlobalBind(
          [h, name = std::string(name), st = runs_](CID id, const std::any& payload) {
            const auto r = h(id, payload);
            std::lock_guard l(st->mu);
            ++st->n[name];
            return r;
          },
          name);
    }
    vorn::event::Settle();
  }

  // Waits until the handler of name has returned n times in all.
  bool ran(const std::string& name, int n = 1) {
    return testing_support::Eventually([&] {
      std::lock_guard l(runs_->mu);
      return runs_->n[name] >= n;
    });
  }

  struct runs {
    std::mutex mu;
    std::map<std::string, int> n;
  };
  std::shared_ptr<runs> runs_ = std::make_shared<runs>();
  task::ManualTimers timers;
  UIRadar radar;
};

// The firearm bar of the gauge drawn alone.
render::Image firearmBar() {
  render::Image img(640, 480);
  Current().ammoUI->Firearm->Draw(img);
  return img;
}

TEST_F(PlayerViewTest, ItemChangeAndHurtReachTheHud) {
  auto p = normalPlayer(300, 320);
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0] = tools::devices::NewIRGoggles();
    p->Devices[1] = tools::devices::NewNVGoggles();
    p->Devices[1].Ammo = 2500;
  }
  initHud(p);
  EXPECT_TRUE(radar.Radar);
  EXPECT_EQ(boxOf(Current().batteryFill[0]).w, 51);
  EXPECT_EQ(boxOf(Current().batteryFill[1]).w, 13);
  EXPECT_EQ(Current().ammoUI->Firearm->ConsumptionRate(), 0);  // no firearm yet

  // A firearm into the empty active slot: "ItemUpdate" 11, and the gauge
  // follows the player's rounds of the loaded kind.
  auto rifle = tools::firearms::NewRifle();
  rifle.AmmoPerShot = 3;
  ASSERT_TRUE(p->AddFirearm(rifle));
  ASSERT_TRUE(ran("ItemUpdate"));
  EXPECT_EQ(Current().ammoUI->Firearm->ConsumptionRate(), 3);
  auto icon = std::dynamic_pointer_cast<render::Modifiable>(Current().weaponUI->R);
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->GetRGBA()->Bounds().Dx(), rifle.Icon->GetRGBA()->Bounds().Dx());
  const std::size_t slot = static_cast<std::size_t>(rifle.AmmoType.Load() - 19);
  p->Ammos[slot] = 0;
  const auto empty = render::testing::packed(firearmBar());
  p->Ammos[slot] = 200;
  EXPECT_NE(render::testing::packed(firearmBar()), empty);

  // A hit: "PlayerHurt" 70 gives a fill of ceil(117 x 70 / 100) above the frame.
  p->Hurt(30);
  ASSERT_TRUE(ran("PlayerHurt"));
  EXPECT_EQ(boxOf(Current().healthFill).w, 82);
  EXPECT_EQ(boxOf(Current().healthFill).layer, fillLayer);
}

TEST_F(PlayerViewTest, InventoryScreenDrivesTheHud) {
  auto p = stockedPlayer("gameLevel", 300, 320);
  initHud(p);
  const auto weapon = Current().weaponUI;

  // Opening hides the icons.
  open(p);
  ASSERT_TRUE(ran("HideUI"));
  EXPECT_EQ(weapon->R->GetLayer(), render::UndrawnLayer);

  // A device swap: the bars keep their devices and change colours.
  inventory::playerSwapDevice(CID(p->id), {});
  ASSERT_TRUE(ran("DeviceSwap"));
  EXPECT_TRUE(Current().leftDeviceIsOne);
  EXPECT_EQ(boxOf(Current().batteryFill[1]).c, activeBatteryColor);
  EXPECT_EQ(boxOf(Current().batteryFill[0]).c, otherBatteryColor);

  // A grenade choice hands the icon over, hidden until the screen closes.
  inventory::playerSwapGrenade(CID(p->id), std::int64_t{2});
  ASSERT_TRUE(ran("GrenadeUpdate"));
  ASSERT_TRUE(ran("EquipmentChange"));
  const auto nade = Current().nadeUI->R;
  auto m = std::dynamic_pointer_cast<render::Modifiable>(nade);
  ASSERT_TRUE(m && m->GetRGBA());
  EXPECT_EQ(m->GetRGBA()->At(16, 16), p->Grenades[2].Icon->GetRGBA()->At(16, 16));
  EXPECT_EQ(nade->GetLayer(), render::UndrawnLayer);

  close(p);
  ASSERT_TRUE(ran("HideUI", 2));
  EXPECT_EQ(Current().nadeUI->R->GetLayer(), hudLayer);
  EXPECT_EQ(weapon->R->GetLayer(), hudLayer);
}

}  // namespace
}  // namespace trelo::hud
