// test-label: concurrency
#include "vorn/timing/timing.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "task/select.h"
#include "task/spawn.h"
#include "testing/poll.h"

namespace vorn::timing {
namespace {

using testing_support::Eventually;

using namespace std::chrono_literals;

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(FPSTest, Values) {
  const auto t = Clock::now();
  const struct {
    Clock::duration gap;
    double fps;
  } cases[] = {{20ms, 50}, {1s, 1}, {250ms, 4}, {0ns, 1200}, {-5ms, 1200}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(FPS(t, t + c.gap), c.fps) << c.gap.count();
}

TEST(DoAfterTest, RunsAfterTheDelay) {
  for (auto d : {30ms, 0ms, -10ms}) {
    task::Done done;
    std::atomic<bool> ran{false};
    const auto start = Clock::now();
    std::atomic<Clock::duration::rep> waited{0};
    task::Spawn([&] {
      DoAfter(d, [&] {
        waited = (Clock::now() - start).count();
        ran = true;
      });
      done.Fire();
    });
    done.Wait();
    EXPECT_TRUE(ran) << d.count();
    EXPECT_GE(Clock::duration(waited.load()), d);
  }
}

TEST(DoAfterTest, ClearSignalCancelsPendingDelays) {
  constexpr int delays = 5;
  std::atomic<int> ran{0};
  task::WaitGroup returned;
  returned.Add(delays);
  for (int i = 0; i < delays; ++i) {
    task::Spawn([&] {
      DoAfter(1h, [&] { ++ran; });
      returned.Done();
    });
  }
  ASSERT_TRUE(Eventually([] { return ClearDelayCh.Waiting() == delays; }));
  EXPECT_EQ(ClearDelayCh.Broadcast(), std::size_t{delays});
  returned.Wait();
  EXPECT_EQ(ran, 0);

  // A delay that starts after the broadcast is not affected by it.
  task::Done done;
  task::Spawn([&] {
    DoAfter(1ms, [&] { ++ran; });
    done.Fire();
  });
  done.Wait();
  EXPECT_EQ(ran, 1);
}

TEST(DoAfterTest, OverlongDelayWaitsForTheClearSignal) {
  task::Done done;
  std::atomic<bool> ran{false};
  task::Spawn([&] {
    DoAfter(std::chrono::nanoseconds::max(), [&] { ran = true; });
    done.Fire();
  });
  ASSERT_TRUE(Eventually([] { return ClearDelayCh.Waiting() == 1; }));
  ClearDelayCh.Broadcast();
  done.Wait();
  EXPECT_FALSE(ran);
}

TEST(DynamicTickerTest, NoTickWithoutAPeriod) {
  auto t = NewDynamicTicker();
  const int fired = task::Select().Recv(t->C).Timeout(50ms).Wait();
  EXPECT_EQ(fired, 1);
  t->Stop();
}

// A consumer that stalls finds at most two old ticks waiting (the one on
// offer and the one the timer holds), never a backlog, and ticks then keep
// to the period's grid.
TEST(DynamicTickerTest, SlowConsumerGetsNoBacklog) {
  const auto period = 16666666ns;
  auto t = NewDynamicTicker();
  t->SetTick(period);
  ASSERT_TRUE(t->C.Recv());
  std::this_thread::sleep_for(300ms);
  const auto resumed = Clock::now();
  std::vector<Clock::time_point> stamps;
  for (int i = 0; i < 8; ++i) stamps.push_back(*t->C.Recv());
  int stale = 0;
  for (auto s : stamps) stale += s < resumed;
  EXPECT_LE(stale, 2);
  for (std::size_t i = 1; i < stamps.size(); ++i) {
    const auto gap = stamps[i] - stamps[i - 1];
    EXPECT_GT(gap, 0ns);
    EXPECT_EQ(gap % period, 0ns);
  }
  t->Stop();
}

// About ten ticks a second for a consumer that spends 100 ms on each at 60 Hz,
// and never a backlog: of the ticks received after a Recv began, at most two
// (the one on offer and the one the timer held) fired before it began. A
// ticker that kept old firings would hand out ticks one period apart while
// 100 ms pass between them.
TEST(DynamicTickerTest, SlowConsumerRate) {
  auto t = NewDynamicTicker();
  t->SetTick(16666666ns);
  const auto start = Clock::now();
  std::vector<Clock::time_point> asked, stamps;
  while (Clock::now() - start < 1s) {
    asked.push_back(Clock::now());
    auto stamp = t->C.Recv();
    ASSERT_TRUE(stamp);
    stamps.push_back(*stamp);
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_GE(stamps.size(), 1u);
  EXPECT_LE(stamps.size(), 11u);
  for (std::size_t i = 0; i + 2 < stamps.size(); ++i) {
    const auto lead = std::chrono::duration_cast<std::chrono::microseconds>(stamps[i + 2] - asked[i]);
    EXPECT_GT(lead.count(), 0) << "tick " << i + 2 << " fired " << -lead.count()
                               << " us before Recv " << i << " began";
  }
  t->Stop();
}

TEST(DynamicTickerTest, SetTickDropsTheTickOnOffer) {
  auto t = NewDynamicTicker();
  t->SetTick(5ms);
  ASSERT_TRUE(Eventually([&] { return t->C.WaitingSenders() == 1; }));
  const auto reset = Clock::now();
  t->SetTick(50ms);
  // The next tick is the new period's first firing, not the dropped one.
  auto next = t->C.TryRecv();
  if (!next) next = t->C.Recv();
  ASSERT_TRUE(next);
  EXPECT_GE(*next, reset + 50ms);
  t->Stop();
}

TEST(DynamicTickerTest, StopReleasesTheConsumerAndLogsASecondStop) {
  auto t = NewDynamicTicker();
  t->SetTick(1h);
  task::Done released;
  std::atomic<bool> gotTick{true};
  task::Spawn([&] {
    gotTick = t->C.Recv().has_value();
    released.Fire();
  });
  ASSERT_TRUE(Eventually([&] { return t->C.WaitingReceivers() == 1; }));
  t->Stop();
  released.Wait();
  EXPECT_FALSE(gotTick);

  testing::internal::CaptureStdout();
  t->Stop();
  t->SetTick(10ms);  // returns at once on a stopped ticker
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(count(out, "Dynamic Ticker stopped twice"), 1u);
  EXPECT_EQ(count(out, "SetTick on a stopped Dynamic Ticker"), 1u);
}

TEST(DynamicTickerTest, NonPositivePeriodIsRefused) {
  auto t = NewDynamicTicker();
  testing::internal::CaptureStdout();
  t->SetTick(0ns);
  t->SetTick(-1ms);
  EXPECT_EQ(count(testing::internal::GetCapturedStdout(), "Dynamic Ticker period must be above 0"),
            2u);
  // The ticker still works.
  t->SetTick(1ms);
  EXPECT_TRUE(t->C.Recv());
  t->Stop();
}

// Periods changed from several tasks while the consumer takes ticks, then
// two tasks stop the ticker at once: exactly one of them finds it stopped.
TEST(DynamicTickerTest, ConcurrentSetTickAndStop) {
  auto t = NewDynamicTicker();
  t->SetTick(1ms);
  std::atomic<bool> stopping{false};
  task::WaitGroup wg;
  constexpr int setters = 4;
  wg.Add(setters + 1);
  for (int i = 0; i < setters; ++i) {
    task::Spawn([&, i] {
      while (!stopping) {
        t->SetTick(std::chrono::microseconds(500 + 250 * i));
        std::this_thread::sleep_for(1ms);
      }
      wg.Done();
    });
  }
  std::atomic<int> ticks{0};
  task::Spawn([&] {
    while (t->C.Recv()) ++ticks;
    wg.Done();
  });
  ASSERT_TRUE(Eventually([&] { return ticks >= 20; }));

  testing::internal::CaptureStdout();
  task::WaitGroup stops;
  stops.Add(2);
  for (int i = 0; i < 2; ++i) {
    task::Spawn([&] {
      t->Stop();
      stops.Done();
    });
  }
  stops.Wait();
  stopping = true;
  wg.Wait();
  EXPECT_EQ(count(testing::internal::GetCapturedStdout(), "Dynamic Ticker stopped twice"), 1u);
}

}  // namespace
}  // namespace vorn::timing
