// test-label: concurrency
#include "vorn/audio/channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "task/signal.h"
#include "task/spawn.h"
#include "testing/audio.h"
#include "testing/poll.h"
#include "tresk/audio/manip/manip.h"
#include "vorn/audio/audio.h"
#include "vorn/audio/testsounds.h"
#include "vorn/timing/timing.h"

namespace vorn::audio {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A font filter that records every play: when, which sound (its first
// sample), and where.
class Recorder final : public tresk::audio::Filter {
 public:
  struct Play {
    Clock::time_point at;
    std::int16_t sample;
    double x, y;
  };
  tresk::audio::Outcome Apply(std::shared_ptr<tresk::audio::Audio> s) override {
    auto* p = dynamic_cast<SupportsPos*>(s.get());
    Play rec{Clock::now(), tresk::audio::manip::GetInt16(*p->GetData(), 0), -1, -1};
    if (auto x = p->GetX()) rec.x = x->load();
    if (auto y = p->GetY()) rec.y = y->load();
    std::lock_guard lock(mu);
    plays.push_back(rec);
    return {s, std::nullopt};
  }
  std::vector<Play> Plays() {
    std::lock_guard lock(mu);
    return plays;
  }
  std::mutex mu;
  std::vector<Play> plays;
};

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_support::OfflineDevice();
    dir = testing::TempFolder("channel");
    testing::WriteWav(dir / "zero.wav", 2, {100, 100});
    testing::WriteWav(dir / "one.wav", 2, {200, 200});
    ASSERT_TRUE(Load(dir.string(), "zero.wav").has_value());
    ASSERT_TRUE(Load(dir.string(), "one.wav").has_value());
    recorder = std::make_shared<Recorder>();
    font = font::New();
    font->Filter({recorder});
  }
  // Ends the test's channels, so that no task still waits on the clear
  // signal when the process exits.
  void TearDown() override {
    const auto deadline = Clock::now() + 30s;
    for (auto& ch : channels) {
      while (!ch->Closed() && Clock::now() < deadline) {
        timing::ClearDelayCh.Broadcast();
        std::this_thread::sleep_for(1ms);
      }
    }
    std::filesystem::remove_all(dir);
  }
  std::shared_ptr<SoundChannel> keep(Result<std::shared_ptr<SoundChannel>> ch) {
    if (!ch) return nullptr;
    channels.push_back(*ch);
    return *ch;
  }

  // Waits (generously) until n tasks wait on the channel; false when they
  // never do. Callers assert on it.
  static bool awaitReceivers(SoundChannel& ch, std::size_t n) {
    return testing_support::Eventually([&] { return ch.WaitingReceivers() >= n; });
  }
  std::vector<Recorder::Play> awaitPlays(std::size_t n) {
    const auto deadline = Clock::now() + 30s;
    while (recorder->Plays().size() < n && Clock::now() < deadline)
      std::this_thread::sleep_for(1ms);
    return recorder->Plays();
  }

  std::filesystem::path dir;
  std::shared_ptr<Recorder> recorder;
  std::shared_ptr<font::Font> font;
  std::vector<std::shared_ptr<SoundChannel>> channels;
};

TEST_F(ChannelTest, ActiveChannelPlaysOncePerPause) {
  auto ch =
      keep(GetActiveChannel(font, dorva::intrange::NewLinear(150, 250), {"zero.wav", "one.wav"}));
  ASSERT_NE(ch, nullptr);
  task::WaitGroup wg;
  for (int t = 0; t < 3; ++t) {
    wg.Add();
    task::Spawn([&, t] {
      for (int i = 0; i < 2; ++i) EXPECT_TRUE(Send(ch, std::make_shared<Signal>(t % 2)));
      wg.Done();
    });
  }
  wg.Wait();  // every sender returned only once its request was taken
  auto plays = awaitPlays(6);
  ASSERT_EQ(plays.size(), 6u);
  for (std::size_t i = 1; i < plays.size(); ++i) {
    EXPECT_GE(plays[i].at - plays[i - 1].at, 150ms);
  }
}

TEST_F(ChannelTest, PlainChannelDropsTheFirstRequestAfterAPause) {
  auto ch = keep(
      GetChannel(font, std::make_shared<dorva::intrange::Constant>(200), {"zero.wav", "one.wav"}));
  ASSERT_NE(ch, nullptr);
  // Whichever task began waiting first takes the first request; after that
  // round the drainer always waits ahead of the pausing channel task.
  ASSERT_TRUE(awaitReceivers(*ch, 2));
  EXPECT_TRUE(Send(ch, std::make_shared<Signal>(0)));
  EXPECT_TRUE(Send(ch, std::make_shared<Signal>(0)));
  ASSERT_EQ(awaitPlays(1).size(), 1u);
  // While the task pauses every request goes to the drainer at once.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(Send(ch, std::make_shared<Signal>(0)));
  ASSERT_TRUE(awaitReceivers(*ch, 2));
  const std::size_t before = recorder->Plays().size();
  EXPECT_TRUE(Send(ch, std::make_shared<Signal>(0)));
  EXPECT_TRUE(Send(ch, std::make_shared<Signal>(1)));
  auto plays = awaitPlays(before + 1);
  ASSERT_EQ(plays.size(), before + 1);
  EXPECT_EQ(plays.back().sample, 200);
}

TEST_F(ChannelTest, PositionStaysWithTheSound) {
  auto ch =
      keep(GetActiveChannel(font, std::make_shared<dorva::intrange::Constant>(1), {"zero.wav"}));
  ASSERT_NE(ch, nullptr);
  EXPECT_TRUE(Send(ch, std::make_shared<PosSignal>(0, 50, 60)));
  EXPECT_TRUE(Send(ch, std::make_shared<Signal>(7)));  // outside the list: skipped
  EXPECT_TRUE(Send(ch, std::make_shared<Signal>(0)));
  auto plays = awaitPlays(2);
  ASSERT_EQ(plays.size(), 2u);
  for (const auto& p : plays) {
    EXPECT_EQ(p.x, 50);
    EXPECT_EQ(p.y, 60);
  }
}

TEST_F(ChannelTest, NeedsCachedNames) {
  auto none = GetActiveChannel(font, std::make_shared<dorva::intrange::Constant>(1), {});
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(none.error().Text(), "Zero input filenames");
  auto missing = DefChannel(std::make_shared<dorva::intrange::Constant>(1), {"zero.wav", "x.wav"});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), vornerr::NotLoadedError());
}

// An empty request is refused with an error line; it must not end the
// channel, which goes on playing what comes next.
TEST_F(ChannelTest, EmptyRequestIsRefusedWhileTheChannelPlaysOn) {
  auto active =
      keep(GetActiveChannel(font, std::make_shared<dorva::intrange::Constant>(1), {"zero.wav"}));
  auto plain = keep(GetChannel(font, std::make_shared<dorva::intrange::Constant>(1), {"one.wav"}));
  ASSERT_TRUE(active && plain);
  awaitReceivers(*plain, 2);
  std::size_t played = 0;
  for (const auto& ch : {active, plain}) {
    const std::size_t receivers = ch == plain ? 2 : 1;
    awaitReceivers(*ch, receivers);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(Send(ch, nullptr));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Sound channel request is empty"),
              std::string::npos);
    // Both of its tasks still wait; the plain channel's drainer may take
    // some requests, so send until one is played.
    awaitReceivers(*ch, receivers);
    const auto deadline = Clock::now() + 30s;
    while (recorder->Plays().size() == played && Clock::now() < deadline) {
      awaitReceivers(*ch, receivers);
      EXPECT_TRUE(Send(ch, std::make_shared<Signal>(0)));
      std::this_thread::sleep_for(2ms);
    }
    EXPECT_GT(recorder->Plays().size(), played);
    EXPECT_FALSE(ch->Closed());
    played = recorder->Plays().size();
  }
}

TEST_F(ChannelTest, ClearSignalEndsChannelsAndReleasesSenders) {
  auto active =
      keep(GetActiveChannel(font, std::make_shared<dorva::intrange::Constant>(1), {"zero.wav"}));
  auto plain = keep(GetChannel(font, std::make_shared<dorva::intrange::Constant>(1), {"zero.wav"}));
  auto pausing =
      keep(GetActiveChannel(font, dorva::intrange::NewLinear(100000, 100000), {"zero.wav"}));
  ASSERT_TRUE(active && plain && pausing);
  ASSERT_TRUE(awaitReceivers(*active, 1));
  ASSERT_TRUE(awaitReceivers(*plain, 2));
  // A sender waiting on a channel whose task is in its long pause.
  std::atomic<bool> released{false};
  task::Spawn([&] {
    EXPECT_FALSE(Send(pausing, std::make_shared<Signal>(0)));
    released = true;
  });
  const auto deadline = Clock::now() + 30s;
  while (pausing->WaitingSenders() < 1 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  while (timing::ClearDelayCh.Waiting() < 4 && Clock::now() < deadline) {
    std::this_thread::sleep_for(1ms);
  }
  timing::ClearDelayCh.Broadcast();
  for (auto& ch : {active, plain, pausing}) {
    while (!ch->Closed() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(Send(ch, std::make_shared<Signal>(0)));
  }
  while (!released && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(released);
  EXPECT_TRUE(recorder->Plays().empty());
  EXPECT_FALSE(Send(nullptr, std::make_shared<Signal>(0)));
}

}  // namespace
}  // namespace vorn::audio
