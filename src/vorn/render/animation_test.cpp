// test-label: concurrency
#include "vorn/render/animation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "task/spawn.h"
#include "testing/bus.h"
#include "testing/clock.h"
#include "vorn/event/bus.h"
#include "vorn/render/clock.h"
#include "vorn/render/mods.h"
#include "vorn/render/sprite.h"

using namespace std::chrono_literals;

namespace vorn::render {
namespace {

using testing_support::FakeNow;
// Goes with FakeNow, which SetUp installs, so each draw in these tests sees only the time the test
// has added.
constexpr auto advance = testing_support::AdvanceFakeTime;

// Counts "AnimationEnd" on a fresh entity.
struct EndCounter {
  // Atomic because the handler increments it on a bus task while the test thread reads it in
  // WaitFor.
  std::atomic<int> ends{0};
  event::CID id;
  EndCounter() {
    id = testing_support::NewPlainEntity();
    id.Bind(
        [this](event::CID, const std::any&) {
          // ResultKeep is returned so the binding stays for every later end, not just the first.
          ++ends;
          return event::ResultKeep;
        },
        "AnimationEnd");
    // Run after Bind and before the constructor returns, so the binding is settled before the test
    // starts drawing.
    event::Settle();
  }
  // Handlers run on tasks of their own: wait (generously) for n of them.
  bool WaitFor(int n) {
    // Polls once per millisecond for at most 5000 tries, about five seconds, and stops early once
    // n ends have come in.
    for (int i = 0; i < 5000 && ends.load() < n; ++i) std::this_thread::sleep_for(1ms);
    // Exact equality: more ends than n fails too, so an animation that reports too often is
    // caught.
    return ends.load() == n;
  }
};

// Three 2 by 1 frames in one row; frame i's left pixel has red 10 * (i + 1).
std::shared_ptr<const Sheet> threeFrames() {
  auto s = std::make_shared<Sheet>();
  for (int i = 0; i < 3; ++i) {
    auto img = std::make_shared<Image>(2, 1);
    // Distinct reds (10, 20, 30) tell the frames apart; the blue right pixel shows when FlipX has
    // swapped the two.
    img->SetRGBA(0, 0, {static_cast<std::uint8_t>(10 * (i + 1)), 0, 0, 255});
    img->SetRGBA(1, 0, {0, 0, 99, 255});
    // Each column holds one image, so the coordinate pair (i, 0) names frame i.
    s->push_back({img});
  }
  return s;
}

class AnimationTest : public ::testing::Test {
 protected:
  // Started once for the suite, since EndCounter's handlers need the bus worker running.
  static void SetUpTestSuite() { testing_support::StartBusWorker(); }
  void SetUp() override {
    // Every test starts from the same fake time, 1000 s.
    testing_support::SetFakeTime(1000s);
    SetNowFunc(FakeNow);
  }
  // Puts the default clock back so that other tests don't read the fake one.
  void TearDown() override { SetNowFunc(nullptr); }

  // Draws r every 16 ms for total; returns the times (ms since start) of the
  // draws at which the shown frame changed.
  template <class R>
  std::vector<int> drawEvery16(R& r, std::chrono::milliseconds total) {
    Image buf(8, 8);
    std::vector<int> changes;
    std::int64_t shown = r.SheetPos();
    // For 1008 ms this is 63 draws, at t = 16, 32, ... 1008.
    for (int t = 16; t <= total.count(); t += 16) {
      advance(16ms);
      r.Draw(buf);
      // Records the draw time whenever SheetPos differs from the previous draw.
      if (r.SheetPos() != shown) changes.push_back(t);
      shown = r.SheetPos();
    }
    return changes;
  }
};

TEST_F(AnimationTest, RefusedConstruction) {
  struct Case {
    std::vector<std::int64_t> frames;
    double fps;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{0, 0, 1}, 10, "Uneven number of animation coordinates"},
      {{}, 10, "Animation needs at least one frame"},
      {{0, 0}, 0, "Frame rate must be above 0"},
      {{0, 0}, -5, "Frame rate must be above 0"},
      {{0, 0}, std::nan(""), "Frame rate must be above 0"},
      {{3, 0}, 10, "Animation frame outside the sheet"},
      {{0, 1}, 10, "Animation frame outside the sheet"},
  };
  // Each case uses the valid three-frame sheet, so only the coordinates or the rate can be the
  // reason for refusal.
  for (const Case& c : cases) {
    auto a = NewAnimation(threeFrames(), c.fps, c.frames);
    ASSERT_FALSE(a.has_value());
    EXPECT_EQ(a.error().Text(), c.err);
  }
  // Sequences are refused for no members, a zero rate or a null member.
  EXPECT_FALSE(NewSequence({}, 10).has_value());
  EXPECT_FALSE(NewSequence({NewSprite(0, 0, nullptr)}, 0).has_value());
  EXPECT_FALSE(NewSequence({nullptr}, 10).has_value());
}

TEST_F(AnimationTest, TenFpsDrawnEvery16msStepsAt112msAndEndsEvery336ms) {
  EndCounter counter;
  // At 10 fps a frame lasts 100 ms. The first draw at or past 100 ms is at 112 ms. The next step
  // comes at 224, not 208, so the expected times show the 100 ms counted from the draw that
  // stepped. The cycle wraps to frame 0 at 336, 672 and 1008, giving three ends.
  auto a = NewAnimation(threeFrames(), 10, {0, 0, 1, 0, 2, 0});
  ASSERT_TRUE(a.has_value());
  (*a)->SetTriggerID(counter.id);
  // SetTriggerID above makes the wraps fire AnimationEnd on counter's entity.
  const auto changes = drawEvery16(**a, 1008ms);
  EXPECT_EQ(changes, (std::vector<int>{112, 224, 336, 448, 560, 672, 784, 896, 1008}));
  EXPECT_TRUE(counter.WaitFor(3)) << counter.ends.load();
}

TEST_F(AnimationTest, SequenceEndsAsItsLastMemberBeginsToShow) {
  EndCounter counter;
  Sequence::Members ms;
  const auto sheet = threeFrames();
  for (const auto& col : *sheet) ms.push_back(NewSprite(0, 0, col[0]));
  auto s = NewSequence(ms, 10);
  ASSERT_TRUE(s.has_value());
  (*s)->SetTriggerID(counter.id);
  // Steps as the animation's; the last member begins to show at 224, 560
  // and 896 ms, one frame time before the animation would report.
  const auto changes = drawEvery16(**s, 896ms);
  EXPECT_EQ(changes, (std::vector<int>{112, 224, 336, 448, 560, 672, 784, 896}));
  // Stops on the last member, index 2, after the step at 896 ms.
  EXPECT_EQ((*s)->SheetPos(), 2);
  EXPECT_TRUE(counter.WaitFor(3)) << counter.ends.load();
  // The test expects 6 by 6 from the sequence itself, not its members' 2 by 1.
  EXPECT_EQ((*s)->GetDims(), (Dims{6, 6}));
  // The member's picture at the sequence's position.
  (*s)->SetPos(3, 4);
  Image out(8, 8);
  (*s)->Draw(out);
  // The pixel drawn at the sequence's position (3, 4) is the current member's top-left pixel.
  EXPECT_EQ(out.RGBAAt(3, 4), (*s)->GetRGBA()->RGBAAt(0, 0));
}

TEST_F(AnimationTest, PauseFreezesAndUnpauseStepsAtTheNextDraw) {
  auto a = NewAnimation(threeFrames(), 10, {0, 0, 1, 0, 2, 0});
  ASSERT_TRUE(a.has_value());
  (*a)->Pause();
  // A second of draws while paused must show no frame change at all.
  EXPECT_TRUE(drawEvery16(**a, 1000ms).empty());
  EXPECT_EQ((*a)->SheetPos(), 0);
  (*a)->Unpause();
  Image buf(8, 8);
  (*a)->Draw(buf);
  // No time is added before this draw; the 1000 ms spent paused already exceed the 100 ms frame
  // time, and the test expects exactly one step.
  EXPECT_EQ((*a)->SheetPos(), 1);
}

TEST_F(AnimationTest, AtMostOneStepPerDraw) {
  auto a = NewAnimation(threeFrames(), 60, {0, 0, 1, 0, 2, 0});
  ASSERT_TRUE(a.has_value());
  Image buf(8, 8);
  for (int i = 1; i <= 4; ++i) {
    // One second is 60 frame times at 60 fps, yet each draw moves just one frame: 1, 2, 0, 1.
    advance(1s);
    (*a)->Draw(buf);
    EXPECT_EQ((*a)->SheetPos(), i % 3);
  }
}

TEST_F(AnimationTest, ModifiedCopyLeavesTheOriginal) {
  auto a = NewAnimation(threeFrames(), 10, {0, 0, 1, 0, 2, 0});
  ASSERT_TRUE(a.has_value());
  (*a)->SetPos(1, 2);
  (*a)->SetLayer(7);
  // Copy returns a Modifiable, so the cast checks that the copy is still an Animation.
  auto c = std::dynamic_pointer_cast<Animation>((*a)->Copy());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->GetRGBA(), (*a)->GetRGBA());
  // A distinct image object that still shares pixels until one side is modified.
  EXPECT_TRUE(c->GetRGBA()->SharesPixels(*(*a)->GetRGBA()));
  EXPECT_EQ(c->GetLayer(), 7);
  c->Modify({FlipX});
  // FlipX moved red 10 to x = 1 in the copy only; the original keeps it at x = 0.
  EXPECT_EQ(c->GetRGBA()->RGBAAt(1, 0)[0], 10);
  EXPECT_EQ((*a)->GetRGBA()->RGBAAt(0, 0)[0], 10);
  c->SetPos(0, 0);
  EXPECT_EQ((*a)->GetX(), 1);  // own position storage
  EXPECT_EQ((*a)->GetDims(), (Dims{2, 1}));
}

TEST_F(AnimationTest, SequenceCopySharesPositionAndCopiesMembers) {
  const auto sheet = threeFrames();
  auto sprite = NewSprite(0, 0, (*sheet)[0][0]);
  auto s = NewSequence({sprite}, 10);
  ASSERT_TRUE(s.has_value());
  auto c = std::dynamic_pointer_cast<Sequence>((*s)->Copy());
  ASSERT_NE(c, nullptr);
  c->SetPos(5, 6);
  // Unlike an Animation copy, a Sequence copy moves its original when its position is set.
  EXPECT_EQ((*s)->GetX(), 5);
  c->Modify({FlipX});
  // The copy's members are copies: flipping them leaves the original sprite alone.
  EXPECT_EQ(sprite->GetRGBA()->RGBAAt(0, 0)[0], 10);
  EXPECT_EQ(c->Get(0)->GetRGBA()->RGBAAt(1, 0)[0], 10);
  // One member only, so index 1 is out of range.
  EXPECT_EQ(c->Get(1), nullptr);
}

// The draw task steps and draws while game tasks pause, modify and re-target.
TEST_F(AnimationTest, GameTasksChangeAnAnimationWhileItIsDrawn) {
  // Real clock here, and 1000 fps, so the drawer steps on nearly every draw while the loop below
  // changes the animation.
  SetNowFunc(nullptr);
  auto a = NewAnimation(threeFrames(), 1000, {0, 0, 1, 0, 2, 0});
  ASSERT_TRUE(a.has_value());
  auto anim = *a;
  std::atomic<bool> stop{false};
  std::thread drawer([&] {
    Image buf(8, 8);
    while (!stop) anim->Draw(buf);
  });
  // The test has no expectations: it passes when all 200 rounds finish and the drawer thread
  // joins.
  for (int i = 0; i < 200; ++i) {
    anim->Modify({FlipX});
    anim->Pause();
    anim->Unpause();
    anim->Interruptable = i % 2 == 0;
    anim->SetTriggerID(0);
    anim->SetPos(i, i);
    (void)anim->Copy();
  }
  stop = true;
  drawer.join();
}

}  // namespace
}  // namespace vorn::render
