// test-label: unit
#include "trelo/scenes/modals.h"

#include <gtest/gtest.h>

#include <array>
#include <mutex>
#include <vector>

#include "testing/poll.h"
#include "trelo/scenes/scenefonts_test.h"
#include "vorn/event/bus.h"
#include "vorn/render/golden.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace trelo::scenes {
namespace {

namespace event = vorn::event;
namespace render = vorn::render;
using testing_support::Eventually;

using Px = std::array<std::uint8_t, 4>;

class ModalsTest : public testing::ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    vorn::ScreenWidth = 640;
    vorn::ScreenHeight = 480;
  }

  static std::size_t worldItems() {
    render::PreDraw();
    auto h = std::dynamic_pointer_cast<render::RenderableHeap>(
        render::GlobalDrawStack()->Level(ui::WorldStackLevel));
    render::Image img(640, 480);
    h->draw(img, vorn::ViewPos.Load(), 640, 480);
    return h->Len();
  }
};

TEST_F(ModalsTest, PPausesAndResumes) {
  std::mutex mu;
  std::vector<bool> told;
  event::GlobalBind(
      [&](event::CID, const std::any& p) {
        std::lock_guard lock(mu);
        told.push_back(std::any_cast<bool>(p));
        return event::ResultKeep;
      },
      "Pause");
  event::Settle();
  vorn::ViewPos.Store({100, 40});
  paused = false;

  pause(0, {});
  EXPECT_TRUE(paused);
  const auto text = PauseText();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->Current(), "Paused");
  EXPECT_EQ(text->GetLayer(), 5);
  const auto w = RoundedWidth(text->GetFont()->MeasureString("Paused"));
  EXPECT_EQ(text->GetX(), static_cast<double>(100 + 320 - w / 2));
  EXPECT_EQ(text->GetY(), 40 + 240);
  EXPECT_EQ(worldItems(), 1u);
  // Each "Pause" goes out on a task of its own: a player's second P comes
  // frames later, after the first has been told.
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return told.size() == 1;
  }));

  pause(0, {});
  EXPECT_FALSE(paused);
  EXPECT_EQ(text->GetLayer(), render::UndrawnLayer);
  EXPECT_EQ(worldItems(), 0u) << "the text leaves at the next draw";

  EXPECT_TRUE(Eventually([&] {
    std::lock_guard lock(mu);
    return told.size() == 2;
  }));
  std::lock_guard lock(mu);
  EXPECT_EQ(told, (std::vector<bool>{true, false}));
}

// The progress line for two levels: c is 216 + cleared x 84; the cleared part
// is green, the rest purple, a tick at 300 and one at 384, green up to c + 1.
// With nothing cleared the green part runs backwards from 217 to 214 and the
// purple one covers it.
TEST_F(ModalsTest, DeathPanelShowsTheCampaignsProgress) {
  const Px green{0, 255, 0, 255}, purple{100, 0, 100, 255}, lit{100, 255, 100, 255};
  const struct {
    std::int64_t cleared;
    const char* golden;
    Px at250, at340, tick300, tick384;
  } cases[] = {
      {1, "death_one_cleared", green, purple, lit, purple},
      {0, "death_none_cleared", purple, purple, purple, purple},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    SetUp();
    const auto d = ShowDeathPanel(c.cleared, 2, nullptr);
    EXPECT_EQ(d.ticks.size(), 2u);
    const auto img = screen();
    EXPECT_EQ(img.RGBAAt(250, 264), c.at250);
    EXPECT_EQ(img.RGBAAt(340, 264), c.at340);
    // A 1-thick vertical line draws one pixel wide, at its x minus 1.
    EXPECT_EQ(img.RGBAAt(299, 260), c.tick300);
    EXPECT_EQ(img.RGBAAt(383, 260), c.tick384);
    EXPECT_EQ(img.RGBAAt(210, 170), (Px{250, 100, 100, 255})) << "panel";
    EXPECT_EQ(img.RGBAAt(225, 312), (Px{90, 90, 90, 255})) << "button";
    render::testing::ExpectGolden(img, c.golden);
  }
}

TEST_F(ModalsTest, DeathPanelTextsAreCentred) {
  const auto d = ShowDeathPanel(1, 2, nullptr);
  const auto menu = class_::Fonts()->Get("menu");
  const auto titleW = RoundedWidth(menu->MeasureString("Game Over"));
  const auto buttonW = RoundedWidth(menu->MeasureString("Continue"));
  EXPECT_EQ(d.title->GetX(), static_cast<double>(300 - titleW / 2));
  EXPECT_EQ(d.title->GetY(), 190);
  EXPECT_EQ(d.title->GetLayer(), 60001);
  EXPECT_EQ(d.button->Text->Current(), "Continue");
  EXPECT_EQ(d.button->Text->GetX(), static_cast<double>(220 + (160 - buttonW) / 2));
  EXPECT_EQ(d.button->Text->GetY(), 308 + 24);
  EXPECT_EQ(d.button->Text->GetLayer(), 2);
}

TEST_F(ModalsTest, OnlyAReleaseOnContinueSetsDead) {
  std::atomic<int> dead{0};
  event::GlobalBind(DeathModal([&] { ++dead; }), "PlayerDead");
  event::Settle();
  event::CurrentBus()->TriggerBack("PlayerDead")->Recv();
  event::Settle();

  // Beside the button: left of it, below it, on the panel above it.
  for (auto [x, y] : {std::pair{219.0f, 320.0f}, {300.0f, 341.0f}, {300.0f, 300.0f}}) {
    EXPECT_TRUE(vorn::mouse::Hits(vorn::mouse::Event{x, y, "", ""}.ToSpace()).empty())
        << x << "," << y;
    release(x, y);
  }
  release(300, 324, "RightMouse");
  EXPECT_TRUE(Eventually([&] { return dead == 1; }));
  release(221, 309);
  EXPECT_TRUE(Eventually([&] { return dead == 2; }));
}

TEST_F(ModalsTest, NoLevelsDrawsNoTicks) {
  for (std::int64_t total : {0, -3}) {
    SetUp();
    EXPECT_TRUE(ShowDeathPanel(0, total, nullptr).ticks.empty());
  }
}

}  // namespace
}  // namespace trelo::scenes
