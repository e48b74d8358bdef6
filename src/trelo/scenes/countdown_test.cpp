// test-label: concurrency
#include "trelo/scenes/countdown.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "testing/audio.h"
#include "testing/bus.h"
#include "testing/poll.h"
#include "trelo/class/fonts.h"
#include "trelo/class/soundfonts.h"
#include "trelo/stat/stat.h"
#include "tresk/audio/filter/filter.h"
#include "vorn/audio/audio.h"
#include "vorn/audio/testsounds.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"

namespace trelo::scenes {
namespace {

namespace event = vorn::event;
namespace render = vorn::render;
using testing_support::Eventually;

// The two tracks differ only in length, so musicFrames tells which one plays: 300 for the level
// track, 700 for the alert track.
constexpr std::size_t levelFrames = 300, alertFrames = 700;  // track lengths tell them apart

// Counts the plays that go through the "music" font: one per music switch.
struct PlayCounter : tresk::audio::Filter {
  // Sits in the filter chain of the "music" font, so each play through that font passes Apply
  // once. Apply returns the sound unchanged with no error.
  std::atomic<int> plays{0};
  tresk::audio::Outcome Apply(std::shared_ptr<tresk::audio::Audio> sound) override {
    ++plays;
    return {std::move(sound), std::nullopt};
  }
};

// Bound global events counted as they arrive.
struct Counts {
  std::atomic<int> caution{0}, alertOff{0}, sweep{0};
};

class CountdownTest : public testing_support::BusFixture {
 protected:
  // Runs once for the suite. It writes two stereo WAVs (2 samples per frame), loads them into the
  // sound cache, and makes the "game" font so counterDisplay can create displays.
  static void SetUpTestSuite() {
    BusFixture::SetUpTestSuite();
    testing_support::OfflineDevice();
    const auto dir = vorn::audio::testing::TempFolder("countdown");
    vorn::audio::testing::WriteWav(dir / "level3.wav", 2,
                                   std::vector<std::int16_t>(2 * levelFrames, 1000));
    vorn::audio::testing::WriteWav(dir / "alert3.wav", 2,
                                   std::vector<std::int16_t>(2 * alertFrames, -1000));
    ASSERT_TRUE(vorn::audio::Load(dir.string(), "level3.wav").has_value());
    ASSERT_TRUE(vorn::audio::Load(dir.string(), "alert3.wav").has_value());
    counter_ = std::make_shared<PlayCounter>();
    auto sounds = vorn::audio::NewSoundFontManager();
    auto music = tresk::font::New();
    // LoopOn keeps each track looping, so only a stop ends a voice; TearDown checks that the
    // voices reach 0.
    music->Filter({counter_, tresk::audio::filter::LoopOn()});
    sounds->NewFont("music", music);
    class_::SetSoundFonts(sounds);
    auto fonts = render::NewFontManager();
    (void)fonts->NewFont("game", render::DefFontGenerator());
    class_::SetFonts(fonts);
  }

  void SetUp() override {
    BusFixture::SetUp();
    render::SetDrawStack({render::NewCompositeR(), render::NewCompositeR(), render::NewHeap(false),
                          render::NewHeap(true)});
    event::GlobalBind(stat::TrackStats, "AlertTriggered");
    event::GlobalBind(count(counts_.caution), "Caution");
    event::GlobalBind(count(counts_.alertOff), "AlertOff");
    event::GlobalBind(count(counts_.sweep), "LevelSweep");
    // The AlertTriggered statistic keeps counting across tests, so alertsCounted measures from
    // this baseline.
    alertsBefore_ = stat::Statistics("AlertTriggered");
  }

  void TearDown() override {
    EndCountdowns();
    // The stop may run on a task after the play has started, so the voices are polled until they
    // reach 0.
    EXPECT_TRUE(Eventually([] { return testing_support::OfflineDevice().Voices() == 0; }))
        << "music still playing after the level's end";
  }

  static event::Bindable count(std::atomic<int>& n) {
    return [&n](event::CID, const std::any&) {
      ++n;
      return event::ResultKeep;
    };
  }

  // Starts a level with frames of level time, handlers bound.
  static void startLevel(std::int64_t frames) {
    StartCountdowns(frames);
    BindCountdowns();
    event::Settle();
  }

  // One logic frame: every "EnterFrame" handler has returned and the
  // bindings they asked for are applied.
  static void frame(int n = 1) {
    for (int i = 0; i < n; ++i) {
      // Recv waits until the handlers have returned. Settle then applies the binds they asked for,
      // such as alertTicker binding cautionTicker.
      event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv();
      event::Settle();
    }
  }

  // n "Alert" triggers at once, each on a task of its own; returns when all
  // handlers have returned and their bindings are applied.
  static void alerts(int n) {
    std::vector<std::shared_ptr<task::Chan<bool>>> backs;
    for (int i = 0; i < n; ++i) {
      // All triggers are sent before any is awaited, so the handlers race for alertTriggerMutex.
      backs.push_back(event::CurrentBus()->TriggerBack("Alert", std::vector<double>{10, 20}));
    }
    for (auto& b : backs) b->Recv();
    event::Settle();
  }

  std::int64_t alertsCounted() const { return stat::Statistics("AlertTriggered") - alertsBefore_; }

  static std::size_t musicFrames() {
    auto m = Music();
    if (!m) return 0;
    // Dividing by 4 (two channels of 16-bit samples) turns the data size into frames, 300 or 700.
    return m->GetData()->size() / 4;
  }

  static std::shared_ptr<PlayCounter> counter_;
  Counts counts_;
  std::int64_t alertsBefore_ = 0;
};

// Shared by all tests, so each test compares against the plays it read beforehand.
std::shared_ptr<PlayCounter> CountdownTest::counter_;

TEST_F(CountdownTest, AlertsAtOnceStartOneAlert) {
  for (int n : {2, 8}) {
    SCOPED_TRACE(n);
    // Each round resets the bus and calls SetUp again. Only the first alert finds the state idle;
    // the rest only reset the count to 499.
    startLevel(6000);
    EXPECT_EQ(musicFrames(), levelFrames);
    const int plays = counter_->plays;
    alertsBefore_ = stat::Statistics("AlertTriggered");

    alerts(n);
    EXPECT_EQ(counter_->plays, plays + 1) << "one music switch";
    EXPECT_EQ(musicFrames(), alertFrames);
    EXPECT_EQ(alertCountdown, 499);
    // 499 after three frames is 496, which shows exactly one alertTicker is bound.
    frame(3);
    EXPECT_EQ(alertCountdown, 496) << "one ticker";
    // The statistic arrives through an event, so it is polled.
    EXPECT_TRUE(Eventually([&] { return alertsCounted() >= 1; }));
    EXPECT_EQ(alertsCounted(), 1);
    EndCountdowns();
    EXPECT_EQ(Music(), nullptr);
    event::ResetBus();
    SetUp();
  }
}

TEST_F(CountdownTest, AlertDuringAlertStartsTheCountAgain) {
  startLevel(6000);
  alerts(1);
  const auto alertMusic = Music();
  const int plays = counter_->plays;
  // 200 frames take 499 to 299. The second alert resets the count to 499 without a new play. After
  // 499 more frames the count is 0, and the next frame turns to the caution.
  frame(200);
  EXPECT_EQ(alertCountdown, 299);
  alerts(1);
  EXPECT_EQ(alertCountdown, 499);
  frame(499);
  EXPECT_EQ(alertCountdown, 0);
  EXPECT_NE(cautionCountdown, 999) << "caution came early";
  frame();
  EXPECT_EQ(cautionCountdown, 999) << "caution on the 500th frame after the last alert";
  EXPECT_TRUE(Eventually([&] { return counts_.caution == 1; }));
  EXPECT_EQ(Music(), alertMusic) << "the music did not restart";
  EXPECT_EQ(counter_->plays, plays);
  EXPECT_EQ(alertsCounted(), 1);
}

TEST_F(CountdownTest, AlertDuringCautionChangesNothing) {
  startLevel(6000);
  alerts(1);
  // 499 frames bring the alert to 0, and the 500th starts the caution at 999. alertCountdown then
  // stays at 0, because alertTicker has unbound itself.
  frame(500);
  ASSERT_EQ(cautionCountdown, 999);
  frame(100);
  const int plays = counter_->plays;
  alerts(1);
  EXPECT_EQ(cautionCountdown, 899);
  EXPECT_EQ(alertCountdown, 0);
  EXPECT_EQ(counter_->plays, plays);
  // 899 frames take the caution from 899 to 0; the next frame goes idle (-10) and plays the level
  // track again.
  frame(899);
  EXPECT_EQ(alertCountdown, 0) << "caution ended early";
  frame();
  EXPECT_EQ(alertCountdown, -10) << "idle on the 1000th frame after the caution";
  EXPECT_TRUE(Eventually([&] { return counts_.alertOff == 1; }));
  EXPECT_EQ(musicFrames(), levelFrames) << "level music back";
  EXPECT_EQ(counter_->plays, plays + 1);
  EXPECT_EQ(alertsCounted(), 1);

  // The first alert after it starts a new one.
  alerts(1);
  EXPECT_EQ(alertCountdown, 499);
  EXPECT_EQ(musicFrames(), alertFrames);
  EXPECT_EQ(counter_->plays, plays + 2);
  EXPECT_TRUE(Eventually([&] { return alertsCounted() == 2; }));
}

TEST_F(CountdownTest, LevelTimeRunsOutOnce) {
  const struct {
    std::int64_t start;
    int framesBefore;  // frames that only count down
  } cases[] = {{0, 0}, {-5, 0}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    startLevel(c.start);
    for (int i = 0; i < c.framesBefore; ++i) {
      frame();
      EXPECT_EQ(levelTime, c.start - i - 1);
    }
    frame();
    EXPECT_TRUE(Eventually([&] { return counts_.sweep == 1; }));
    frame(3);
    EXPECT_EQ(levelTime, std::min<std::int64_t>(c.start, 0))
        << "the level time stays where it ran out";
    EXPECT_EQ(counts_.sweep, 1);
    EndCountdowns();
    event::ResetBus();
    counts_.sweep = 0;
    SetUp();
  }
}

// A level that ends while eight characters raise the alarm leaves no music
// playing, whichever comes first.
TEST_F(CountdownTest, LevelEndRacingAlertsLeavesNoMusic) {
  for (int round = 0; round < 20; ++round) {
    startLevel(6000);
    task::WaitGroup wg;
    task::Done go;
    // Eight alert tasks and one end task, all released together by go.
    wg.Add(9);
    for (int i = 0; i < 8; ++i) {
      task::Spawn([&] {
        go.Wait();
        alertHandler(0, std::vector<double>{1, 2});
        wg.Done();
      });
    }
    task::Spawn([&] {
      go.Wait();
      EndCountdowns();
      wg.Done();
    });
    go.Fire();
    wg.Wait();
    EXPECT_EQ(Music(), nullptr);
    ASSERT_TRUE(Eventually([] { return testing_support::OfflineDevice().Voices() == 0; }))
        << "round " << round;
    event::ResetBus();
    SetUp();
  }
}

// A caution that runs out after the level's end switches no music on.
TEST_F(CountdownTest, CautionEndingAfterTheLevelSwitchesNothing) {
  startLevel(6000);
  alerts(1);
  frame(500);
  const int plays = counter_->plays;
  EndCountdowns();
  // These 1000 frames run the caution out after the level has ended; since the level is over, the
  // tracks are not switched and no play happens.
  frame(1000);
  EXPECT_EQ(counter_->plays, plays);
  EXPECT_EQ(Music(), nullptr);
}

}  // namespace
}  // namespace trelo::scenes
