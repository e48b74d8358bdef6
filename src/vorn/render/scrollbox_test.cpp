// test-label: concurrency
#include "vorn/render/scrollbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/clock.h"
#include "vorn/render/clock.h"
#include "vorn/render/font.h"
#include "vorn/render/golden.h"
#include "vorn/render/primitives.h"
#include "vorn/render/text.h"

using namespace std::chrono_literals;

namespace vorn::render {
namespace {

using Px = std::array<std::uint8_t, 4>;

using testing_support::FakeNow;

class ScrollBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::SetFakeTime(5000s);
    SetNowFunc(FakeNow);
  }
  void TearDown() override { SetNowFunc(nullptr); }
  static void advance(std::chrono::nanoseconds d) { testing_support::AdvanceFakeTime(d); }
};

TEST_F(ScrollBoxTest, ReappearErrors) {
  auto terminal = NewScrollBox({}, -50, 0, 87, 12);
  EXPECT_EQ(terminal->GetDims(), (Dims{87, 12}));
  EXPECT_TRUE(terminal->SetReappearPos(190, 10).has_value());
  auto left = terminal->SetReappearPos(-5, 0);
  ASSERT_FALSE(left.has_value());
  EXPECT_EQ(left.error().Text(), "ScrollBox will not loop with direction.X: -1 and reappear.X: -5");

  auto down = NewScrollBox({}, 0, 30, 10, 10);
  auto d = down->SetReappearPos(0, 20.7);
  ASSERT_FALSE(d.has_value());
  EXPECT_EQ(d.error().Text(), "ScrollBox will not loop with direction.Y: 1 and reappear.Y: 20");
}

TEST_F(ScrollBoxTest, MembersShowAtTheirNegatedPositionAndTextsAsAdded) {
  auto box = NewScrollBox({}, -50, 0, 87, 12);
  auto block = NewColorBox(4, 4, Color::RGBA(255, 0, 0, 255));
  block->SetPos(-20, 2);
  for (std::int64_t y = 0; y < 4; ++y)
    block->GetRGBA()->SetRGBA(0, y, {0, static_cast<std::uint8_t>(y * 50), 0, 255});
  box->AddRenderable({block});
  const ImagePtr pic = box->GetRGBA();
  EXPECT_EQ(pic->RGBAAt(20, 0), (Px{0, 100, 0, 255}));  // the block's third row: two cut off
  EXPECT_EQ(pic->RGBAAt(21, 1), (Px{255, 0, 0, 255}));
  EXPECT_EQ(pic->RGBAAt(20, 2), (Px{0, 0, 0, 0}));

  SetFontDefaults(std::filesystem::path(VORN_TEST_FONT).parent_path().string(), "", "", "none",
                  "white", "", 9, 72);
  auto text = DefFont()->NewStrText("AB", 3, 10);
  box->AddRenderable({text});
  EXPECT_EQ(text->GetX(), -3);
  EXPECT_EQ(text->GetY(), -10);
  Image want(87, 12);
  ShinyDraw(want, *pic, 0, 0);
  DefFont()->NewStrText("AB", 3, 10)->Draw(want);
  EXPECT_EQ(testing::packed(*box->GetRGBA()), testing::packed(want));
}

TEST_F(ScrollBoxTest, StepsLazilyCatchesUpAndLoops) {
  auto block = NewColorBox(2, 2, Color::RGBA(255, 0, 0, 255));
  auto box = NewScrollBox({block}, -50, 0, 20, 4);
  Image screen(40, 10);
  box->Draw(screen);
  EXPECT_EQ(block->GetX(), 0);  // before the first step time
  advance(51ms);
  box->Draw(screen);
  EXPECT_EQ(block->GetX(), 1);                                     // one pixel left on screen
  EXPECT_EQ(box->GetRGBA()->RGBAAt(19, 0), (Px{255, 0, 0, 255}));  // its copy enters on the right

  advance(1s);  // not drawn for a second: (1000 - 50) / 50 + 1 pixels at the next draw
  box->Draw(screen);
  EXPECT_EQ(block->GetX(), 21 - 20);  // 21 pixels, wrapped back by the box's width

  box->Pause();
  for (int i = 0; i < 10; ++i) {
    advance(100ms);
    box->Draw(screen);
  }
  EXPECT_EQ(block->GetX(), 1);
  box->Unpause();
  advance(50ms);
  box->Draw(screen);
  EXPECT_EQ(block->GetX(), 1);  // one full step time after Unpause has not passed
  advance(1ms);
  box->Draw(screen);
  EXPECT_EQ(block->GetX(), 2);
}

TEST_F(ScrollBoxTest, GoldenTerminal) {
  SetFontDefaults(std::filesystem::path(VORN_TEST_FONT).parent_path().string(), "", "", "none",
                  "green", "", 9, 72);
  auto box = NewScrollBox({}, -50, 0, 87, 12);
  ASSERT_TRUE(box->SetReappearPos(70, 10).has_value());
  auto icon = NewColorBox(5, 5, Color::RGBA(255, 200, 0, 255));
  icon->SetPos(-40, -3);
  box->AddRenderable({DefFont()->NewStrText("Level 3", 0, 10), icon});
  for (int i = 0; i < 60; ++i) {
    advance(64ms);
    Image screen(87, 12);
    box->Draw(screen);
  }
  Image screen(87, 12);
  box->Draw(screen);
  testing::ExpectGolden(screen, "scrollbox_terminal");
}

// The draw task scrolls and draws while game tasks add members, pause and
// move the wrap distance.
TEST(ScrollBoxConcurrency, AddingWhileDrawn) {
  auto box = NewScrollBox({NewColorBox(2, 2, Color::RGBA(255, 0, 0, 255))}, -1, 1, 30, 10);
  std::atomic<bool> stop{false};
  std::thread drawer([&] {
    Image screen(40, 20);
    while (!stop) box->Draw(screen);
  });
  for (int i = 0; i < 200; ++i) {
    auto b = NewColorBox(2, 2, Color::RGBA(0, 255, 0, 255));
    b->SetPos(-i % 30, 0);
    box->AddRenderable({b});
    (void)box->SetReappearPos(30 + i % 3, -10);
    if (i % 10 == 0) box->Pause();
    if (i % 10 == 5) box->Unpause();
  }
  stop = true;
  drawer.join();
}

}  // namespace
}  // namespace vorn::render
