// test-label: unit
#include "trelo/tools/devices/device.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "testing/bus.h"
#include "testing/events.h"
#include "testing/poll.h"
#include "trelo/packaged/test_support.h"
#include "trelo/stat/stat.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/golden.h"
#include "vorn/render/sprite.h"
#include "vorn/render/text.h"

namespace trelo::tools::devices {
namespace {

using vorn::event::CID;
using vorn::render::Color;

using Events = testing_support::GlobalRecorder;

// Each test gets the packaged UI fixture; SetUp also resets IR_IN_USE, a global that an earlier
// test's goggles may have left set.
class DeviceTest : public testing_support::PackagedUIFixture {
 protected:
  static void SetUpTestSuite() {
    PackagedUIFixture::SetUpTestSuite();
    // Font defaults are set once per suite so the panel texts and the golden picture use the same
    // font.
    vorn::render::SetFontDefaults(std::filesystem::current_path().string(), "assets", "font",
                                  "none", "white", "luxisr.ttf", 10, 72);
  }
  void SetUp() override {
    PackagedUIFixture::SetUp();
    IR_IN_USE = false;
  }

  // The default font generator with a black colour, used for every panel in these tests.
  static std::shared_ptr<vorn::render::Font> blackFont() {
    auto g = vorn::render::DefFontGenerator();
    g.Color = Color::RGBA(0, 0, 0, 255);
    return g.Generate();
  }

  // Texts of out.first in order; anything that is not a Text shows as a placeholder, so a wrong
  // kind shows up in the failure output.
  static std::vector<std::string> texts(const Drawn& d) {
    std::vector<std::string> out;
    for (const auto& r : d.first) {
      auto t = std::dynamic_pointer_cast<vorn::render::Text>(r);
      out.push_back(t ? t->Current() : "<not a text>");
    }
    return out;
  }

  // Recorder for the click test; the other tests make a fresh one per case.
  Events ev_;
};

TEST_F(DeviceTest, TheSixDevices) {
  struct want {
    Device d;
    const char* name;
    Color icon;
    bool battery;
    std::int64_t usage;
  };
  const want all[] = {
      {NewFakeDeathPill(), "FDP", Color::RGBA(255, 50, 50, 255), false, 2000},
      {NewHologramProjector(), "Hologram Projector", Color::RGBA(255, 50, 255, 255), false, 2000},
      {NewIRGoggles(), "IR Goggles", Color::RGBA(255, 50, 0, 255), true, 0},
      {NewNVGoggles(), "NV Goggles", Color::RGBA(0, 255, 50, 255), true, 0},
      {NewPortableCover(), "Portable Cover", Color::RGBA(40, 50, 60, 255), false, 2000},
      {NewRations(), "Rations", Color::RGBA(200, 255, 255, 255), false, 2000},
  };
  // Each entry is taken by copy, so SetDisplayPos runs on a copy of the device.
  for (auto w : all) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(w.d.Name, w.name);
    EXPECT_EQ(w.d.Ammo, 10000);
    EXPECT_FALSE(w.d.Active);
    EXPECT_EQ(w.d.HasBattery, w.battery);
    EXPECT_EQ(w.d.Usage, w.usage);
    ASSERT_NE(w.d.Icon, nullptr);
    // The far corner (31, 31) of the 32 by 32 icon box must already have the device's colour.
    EXPECT_EQ(w.d.Icon->GetRGBA()->At(31, 31), w.icon);
    EXPECT_EQ(w.d.r, nullptr);
    // No sound is loaded here: the devices have no sound data and play none.
    EXPECT_EQ(w.d.activateSound, nullptr);
    // Nothing has a display renderable: SetDisplayPos changes nothing.
    w.d.SetDisplayPos(10, 20);
    EXPECT_EQ(w.d.r, nullptr);
  }
  const Device none = NoDevice();
  EXPECT_TRUE(none.IsNil());
  EXPECT_EQ(none.Ammo, 0);
  EXPECT_FALSE(none.activate);
  EXPECT_EQ(none.activateSound, nullptr);
}

// 10 + 3 = 13 and 20 + (-4) = 16: r follows the given point plus offset.
TEST_F(DeviceTest, DisplayRenderableFollowsWithItsOffset) {
  Device d = NewRations();
  d.r = vorn::render::NewSprite(0, 0, nullptr);
  d.offset = vorn::physics::NewVector(3, -4);
  d.SetDisplayPos(10, 20);
  EXPECT_EQ(d.r->GetX(), 13);
  EXPECT_EQ(d.r->GetY(), 16);
}

// Runs the same checks on both goggles. Listeners are settled before the device fires, and events
// arrive on other tasks, so the test waits for counts and sorts the payloads instead of relying on
// their order.
TEST_F(DeviceTest, GogglesSwitchOnAndOff) {
  for (const char* which : {"IRGoggles", "NVGoggles"}) {
    SCOPED_TRACE(which);
    const bool ir = std::string(which) == "IRGoggles";
    Events ev;
    ev.Listen(which);
    ev.Listen("GogglesOn");
    vorn::event::Settle();
    Device d = ir ? NewIRGoggles() : NewNVGoggles();
    d.Activate();
    EXPECT_TRUE(d.Active);
    // Only the IR goggles set IR_IN_USE; the NV goggles leave it false.
    EXPECT_EQ(IR_IN_USE.load(), ir);
    ASSERT_TRUE(ev.WaitFor("GogglesOn", 1));
    d.Deactivate();
    EXPECT_FALSE(d.Active);
    EXPECT_FALSE(IR_IN_USE.load());
    ASSERT_TRUE(ev.WaitFor(which, 2));
    ASSERT_TRUE(ev.WaitFor("GogglesOn", 2));
    std::vector<bool> got;
    for (const auto& p : ev.Of(which)) got.push_back(std::any_cast<bool>(p));
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<bool>{false, true}));
    std::vector<bool> timed;
    for (const auto& p : ev.Of("GogglesOn")) {
      timed.push_back(std::any_cast<stat::TimedStat>(p).on);
    }
    std::sort(timed.begin(), timed.end());
    EXPECT_EQ(timed, (std::vector<bool>{false, true}));
  }
}

// Two activations must give two events, and Deactivate, which does nothing for one-shot devices,
// leaves Active false.
TEST_F(DeviceTest, OneShotDevicesTriggerEveryTimeAndStayInactive) {
  struct oneShot {
    Device d;
    const char* event;
    const char* statName;
  };
  oneShot all[] = {
      {NewFakeDeathPill(), "FDPUsed", "DeathFaked"},
      {NewHologramProjector(), "ProjectorPlaced", nullptr},
      {NewPortableCover(), "CoverPlaced", nullptr},
      {NewRations(), "RationUsed", "Ration"},
  };
  for (auto& o : all) {
    SCOPED_TRACE(o.event);
    Events ev;
    ev.Listen(o.event);
    if (o.statName) ev.Listen(o.statName);
    vorn::event::Settle();
    o.d.Activate();
    o.d.Activate();
    o.d.Deactivate();
    EXPECT_FALSE(o.d.Active);
    EXPECT_TRUE(ev.WaitFor(o.event, 2));
    if (o.statName) {
      ASSERT_TRUE(ev.WaitFor(o.statName, 2));
      // Each use adds 1 to the stat.
      EXPECT_EQ(std::any_cast<stat::Stat>(ev.Of(o.statName)[0]).inc, 1);
    }
  }
}

// Expected line lengths per description: the 57-byte IR and rations texts fill three lines of 19
// and leave an empty fourth, the 50-byte NV text ends with 12, and NoDevice's empty text gives one
// empty line.
TEST_F(DeviceTest, DescriptionLines) {
  const auto f = blackFont();
  struct lines {
    Device d;
    std::vector<std::size_t> lengths;
  };
  lines all[] = {
      {NewIRGoggles(), {19, 19, 19, 0}},
      {NewRations(), {19, 19, 19, 0}},
      {NewFakeDeathPill(), {19, 19, 19, 13}},
      {NewNVGoggles(), {19, 19, 12}},
      {NoDevice(), {0}},
  };
  for (auto& l : all) {
    SCOPED_TRACE(l.d.Name);
    const auto drawn = l.d.ActiveRender(100, 50, 10, {f});
    auto got = texts(drawn);
    // One more text than lines: the name, which comes last.
    ASSERT_EQ(got.size(), l.lengths.size() + 1);
    EXPECT_EQ(got.back(), l.d.Name);
    got.pop_back();
    std::string joined;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].size(), l.lengths[i]) << i;
      joined += got[i];
      const auto& r = drawn.first[i];
      // Lines start at 100 + 40 = 140 and 50 + 3 + 12 i, on layer 10 + 1 = 11.
      EXPECT_EQ(r->GetX(), 140);
      EXPECT_EQ(r->GetY(), 53 + 12.0 * static_cast<double>(i));
      EXPECT_EQ(r->GetLayer(), 11);
    }
    EXPECT_EQ(joined, l.d.Desc);
  }
}

// Checks both boxes for a real device and the empty one; NoDevice's icon box is 1 pixel wide
// instead of 32.
TEST_F(DeviceTest, BoxesAndPanels) {
  const auto f = blackFont();
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "NoDevice" : "IR Goggles");
    Device d = empty ? NoDevice() : NewIRGoggles();
    const auto small = d.InactiveRender(100, 50, 10, {});
    ASSERT_EQ(small.second.size(), 2u);
    EXPECT_TRUE(small.first.empty());
    const auto& icon = small.second[0];
    EXPECT_EQ(icon->W, empty ? 1 : 32);
    EXPECT_EQ(icon->R->GetLayer(), 11);
    // The box draws a copy of the icon, not the device's own renderable.
    EXPECT_NE(icon->R, d.Icon) << "a copy of the icon";
    const auto& bg = small.second[1];
    EXPECT_EQ(bg->X(), 90);
    // 100 - 10 = 90 and 50 - 11 = 39.
    EXPECT_EQ(bg->Y(), 39);
    EXPECT_EQ(bg->Space->GetW(), 52);

    const auto panel = d.ActiveRender(100, 50, 10, {f});
    const auto& pbg = panel.second[1];
    EXPECT_EQ(pbg->X(), 90);
    // The panel background sits 23 above y instead of 11, and its renderable grows to 160 by 64
    // while its mouse space stays 52 wide.
    EXPECT_EQ(pbg->Y(), 27);
    EXPECT_EQ(pbg->R->GetDims(), (vorn::render::Dims{160, 64}));
    EXPECT_EQ(pbg->R->GetLayer(), 10);
    EXPECT_EQ(pbg->Space->GetX(), 90);
    EXPECT_EQ(pbg->Space->GetW(), 52) << "the mouse space keeps its size";
  }
}

// Without a font the panel leaves its texts out instead of reading past the
// list.
TEST_F(DeviceTest, PanelWithoutFontsDrawsNoTexts) {
  // An empty font list and a null first font both leave the texts out, but the two boxes are still
  // returned.
  Device d = NewFakeDeathPill();
  const auto a = d.ActiveRender(10, 30, 1, {});
  EXPECT_TRUE(a.first.empty());
  EXPECT_EQ(a.second.size(), 2u);
  const auto b = d.BindRender(10, 30, 1, {nullptr});
  EXPECT_TRUE(b.first.empty());
}

// A right release on a clickable icon asks to drop; left and middle releases ask to swap, counted
// in swaps.
TEST_F(DeviceTest, ClickablePanelAsksToDropOrSwap) {
  ev_.Listen("PlayerDropDevice");
  ev_.Listen("PlayerSwapDevice");
  Device d = NewNVGoggles();
  const auto panel = d.BindRender(100, 50, 10, {blackFont()});
  vorn::event::Settle();
  const CID icon = static_cast<const CID&>(*panel.second[0]);
  std::size_t swaps = 0;
  for (const char* button : {"RightMouse", "LeftMouse", "MiddleMouse"}) {
    vorn::mouse::SetLastMouseEvent({110, 60, button, "MouseRelease"});
    icon.Trigger("MouseReleaseOn", vorn::mouse::LastMouseEvent());
    if (std::string(button) == "RightMouse") {
      ASSERT_TRUE(ev_.WaitFor("PlayerDropDevice", 1));
    } else {
      ASSERT_TRUE(ev_.WaitFor("PlayerSwapDevice", ++swaps));
    }
  }
  EXPECT_EQ(ev_.Of("PlayerDropDevice").size(), 1u);
  // The plain panel binds nothing.
  const auto plain = d.ActiveRender(100, 50, 10, {blackFont()});
  vorn::event::Settle();
  // The plain panel bound nothing, so this trigger must add no event.
  static_cast<const CID&>(*plain.second[0]).Trigger("MouseReleaseOn");
  // Still bound; the handler reads the last mouse event, left on the middle button, so this is the
  // third swap and no drop is added.
  static_cast<const CID&>(*panel.second[0]).Trigger("MouseReleaseOn");
  ASSERT_TRUE(ev_.WaitFor("PlayerSwapDevice", 3));
  EXPECT_EQ(ev_.Of("PlayerDropDevice").size(), 1u);
}

// Draws a fake-death panel at (20, 30) and compares a 190 by 90 picture of the draw stack with the
// stored golden image.
TEST_F(DeviceTest, PanelPicture) {
  Device d = NewFakeDeathPill();
  d.ActiveRender(20, 30, 1, {blackFont()});
  vorn::render::PreDraw();
  vorn::render::Image img(190, 90);
  vorn::render::GlobalDrawStack()->Draw(img, {0, 0}, 190, 90);
  vorn::render::testing::ExpectGolden(img, "device_panel");
}

}  // namespace
}  // namespace trelo::tools::devices
