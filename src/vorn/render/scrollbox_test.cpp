// test-label: concurrency
#include "vorn/render/scrollbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "task/signal.h"
#include "testing/clock.h"
#include "vorn/render/clock.h"
#include "vorn/render/font.h"
#include "vorn/render/golden.h"
#include "vorn/render/primitives.h"
#include "vorn/render/sprite.h"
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

TEST_F(ScrollBoxTest, NullMembersAreRefused) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(NewScrollBox({NewColorBox(2, 2, Color::RGBA(255, 0, 0, 255)), nullptr}, -50, 0, 8, 4),
            nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("ScrollBox member is nil"),
            std::string::npos);

  auto box = NewScrollBox({}, -50, 0, 8, 4);
  auto block = NewColorBox(2, 2, Color::RGBA(255, 0, 0, 255));
  auto added = box->AddRenderable({block, nullptr});
  ASSERT_FALSE(added.has_value());
  EXPECT_EQ(added.error().Text(), "ScrollBox member is nil");
  EXPECT_EQ(box->GetRGBA()->RGBAAt(0, 0), (Px{0, 0, 0, 0}));  // nothing was added
  advance(51ms);
  Image screen(8, 4);
  box->Draw(screen);
  EXPECT_EQ(block->GetX(), 0);
}

// Adding draws every member into the picture again, not only the new ones.
TEST_F(ScrollBoxTest, AddingRedrawsEveryMember) {
  auto member = NewColorBox(2, 2, Color::RGBA(255, 0, 0, 255));
  auto box = NewScrollBox({member}, 0, 0, 8, 4);
  EXPECT_EQ(box->GetRGBA()->RGBAAt(0, 0), (Px{255, 0, 0, 255}));
  member->SetRGBA(NewColorBox(2, 2, Color::RGBA(0, 0, 255, 255))->GetRGBA());
  auto other = NewColorBox(1, 1, Color::RGBA(0, 255, 0, 255));
  other->SetPos(-5, 0);
  ASSERT_TRUE(box->AddRenderable({other}).has_value());
  EXPECT_EQ(box->GetRGBA()->RGBAAt(0, 0), (Px{0, 0, 255, 255}));
  EXPECT_EQ(box->GetRGBA()->RGBAAt(5, 0), (Px{0, 255, 0, 255}));
}

// A member whose first draw waits until the test lets it go.
class Gate : public Sprite {
 public:
  using Sprite::Sprite;
  void DrawOffset(Image& buff, double xOff, double yOff) override {
    if (draws.fetch_add(1) == 0) {
      inside.Fire();
      release.Wait();
    }
    Sprite::DrawOffset(buff, xOff, yOff);
  }
  std::atomic<int> draws{0};
  task::Done inside, release;
};

// A scroll step the draw task takes while a member is being added is not
// lost: the picture ends up showing every member where it now is.
TEST_F(ScrollBoxTest, AddingKeepsAScrollStepTakenMeanwhile) {
  auto fixed = NewColorBox(2, 2, Color::RGBA(255, 0, 0, 255));
  auto box = NewScrollBox({fixed}, -50, 0, 20, 4);
  auto gate =
      std::make_shared<Gate>(-10, 0, NewColorBox(2, 2, Color::RGBA(0, 255, 0, 255))->GetRGBA());
  std::thread adder([&] { EXPECT_TRUE(box->AddRenderable({gate}).has_value()); });
  gate->inside.Wait();
  advance(51ms);
  std::thread drawer([&] {
    Image screen(20, 4);
    box->Draw(screen);
  });
  // Room for the step to happen now; with the add holding the picture it
  // comes after the add.
  for (int i = 0; i < 200 && gate->draws.load() < 2; ++i) std::this_thread::sleep_for(1ms);
  gate->release.Fire();
  adder.join();
  drawer.join();
  EXPECT_EQ(fixed->GetX(), 1);
  EXPECT_EQ(gate->GetX(), -9);
  // A box made now draws the members where they are.
  auto fresh = NewScrollBox({fixed, gate}, -50, 0, 20, 4);
  EXPECT_EQ(testing::packed(*box->GetRGBA()), testing::packed(*fresh->GetRGBA()));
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
