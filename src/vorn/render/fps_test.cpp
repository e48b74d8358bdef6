// test-label: concurrency
#include "vorn/render/fps.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>

#include "task/spawn.h"
#include "testing/bus.h"
#include "testing/clock.h"
#include "vorn/event/bus.h"
#include "vorn/render/clock.h"
#include "vorn/render/primitives.h"

using namespace std::chrono_literals;

namespace vorn::render {
namespace {

using testing_support::FakeNow;

// The fake clock starts at 9000 s and feeds NowNanos, so advance alone sets each gap. TearDown
// restores the real clock by setting null.
class RateCounterTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { testing_support::StartBusWorker(); }
  void SetUp() override {
    testing_support::SetFakeTime(9000s);
    SetNowFunc(FakeNow);
    SetFontDefaults(std::filesystem::path(VORN_TEST_FONT).parent_path().string(), "", "", "none",
                    "white", "", 10, 72);
  }
  void TearDown() override { SetNowFunc(nullptr); }
  static void advance(std::chrono::nanoseconds d) { testing_support::AdvanceFakeTime(d); }
};

TEST_F(RateCounterTest, SmoothingStopsBelowASteadyRate) {
  std::int64_t f = 0;
  std::vector<std::int64_t> shown;
  // 0→15→26→34… Once at 57, 15 + 0.75·57 = 57.75 truncates back to 57, so the value never reaches
  // 60.
  for (int i = 0; i < 14; ++i) shown.push_back(f = smoothFPS(f, 60));
  EXPECT_EQ(shown,
            (std::vector<std::int64_t>{15, 26, 34, 40, 45, 48, 51, 53, 54, 55, 56, 57, 57, 57}));
}

TEST_F(RateCounterTest, DrawCounterMeasuresFramesAndTakesNothing) {
  auto counter = NewDrawFPS();
  EXPECT_EQ(counter->Add(NewColorBox(2, 2, Color::RGBA(1, 1, 1, 255)), 0), nullptr);
  counter->PreDraw();
  Image screen(64, 32);
  std::vector<std::int64_t> shown;
  for (int i = 0; i < 20; ++i) {
    // A 25 ms gap gives 40 per second. Readings run 10, then int(10 + 7.5) = 17, then int(10 +
    // 12.75) = 22, settling at 37.
    advance(25ms);  // 40 frames a second
    counter->draw(screen, {0, 0}, 64, 32);
    shown.push_back(counter->Value());
  }
  EXPECT_EQ(std::vector<std::int64_t>(shown.begin(), shown.begin() + 3),
            (std::vector<std::int64_t>{10, 17, 22}));
  EXPECT_EQ(shown.back(), 37);

  // A copy starts at 0 with no previous time: its first reading stays 0.
  auto copy = std::dynamic_pointer_cast<DrawFPS>(counter->Copy());
  ASSERT_NE(copy, nullptr);
  advance(25ms);
  copy->draw(screen, {0, 0}, 64, 32);
  // With no previous time the rate is 0, and smoothFPS(0, 0) stays 0.
  EXPECT_EQ(copy->Value(), 0);
}

TEST_F(RateCounterTest, LevelOfTheStackTakesNoRenderables) {
  SetDrawStack({NewHeap(true), NewDrawFPS()});
  auto box = NewColorBox(4, 4, Color::RGBA(255, 0, 0, 255));
  // Layer 1 is the DrawFPS level, whose Add answers null, so the box is never stored or drawn.
  auto res = Draw(box, 1);
  ASSERT_TRUE(res.has_value());
  EXPECT_EQ(*res, nullptr);
  PreDraw();
  Image screen(64, 64);
  GlobalDrawStack()->Draw(screen, {0, 0}, 64, 64);
  EXPECT_EQ(screen.RGBAAt(1, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(RateCounterTest, LogicCounterMeasuresEnterFrame) {
  event::ResetBus();
  event::ResetEntities();
  auto counter = NewLogicFPS();
  counter->PreDraw();
  EXPECT_NE(counter->CID(), 0);
  event::Settle();
  for (int i = 0; i < 3; ++i) {
    advance(25ms);
    event::CurrentBus()->TriggerBack("EnterFrame")->Recv();
  }
  // Three 25 ms frames give 10, 17 and 22, as in the draw counter test.
  EXPECT_EQ(counter->Value(), 22);
  Image screen(64, 64);
  counter->draw(screen, {0, 0}, 64, 64);
  EXPECT_EQ(logicFPSBind(event::CID(999), {}), event::ResultKeep);  // no such counter: ignored

  auto copy = std::dynamic_pointer_cast<LogicFPS>(counter->Copy());
  ASSERT_NE(copy, nullptr);
  // The copy has never run PreDraw, so it is unregistered and holds id 0.
  EXPECT_EQ(copy->CID(), 0);
  EXPECT_EQ(copy->Value(), 0);
}

}  // namespace
}  // namespace vorn::render
