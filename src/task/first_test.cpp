// test-label: concurrency
#include "task/first.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <vector>

#include "task/spawn.h"
#include "testing/poll.h"

using namespace std::chrono_literals;

namespace task {
namespace {

using testing_support::Eventually;

// A waiter on its own task with a timer, two wake-all signals and a clear
// signal; its outcome lands in `out` once it has returned.
struct Waiter {
  std::atomic<bool> done{false};
  FirstOf::Result out{FirstOf::Timer, 99};

  void Start(ManualTimers& timers, std::chrono::nanoseconds d, WakeAll& a, WakeAll& b,
             ClearSignal& clear) {
    const auto sa = a.Epoch(), sb = b.Epoch(), sc = clear.Epoch();
    Spawn([this, &timers, d, &a, &b, &clear, sa, sb, sc] {
      out = FirstOf(timers).After(d).Wake(a, sa).Wake(b, sb).Clear(clear, sc).Wait();
      done = true;
    });
  }
};

TEST(FirstOf, TellsWhichCaseFired) {
  struct Case {
    const char* name;
    int act;  // 0 timer, 1 first wake, 2 second wake, 3 clear
    FirstOf::Kind what;
    std::size_t index;
  };
  const Case cases[] = {
      {"timer", 0, FirstOf::Timer, 0},
      {"first wake", 1, FirstOf::Woken, 0},
      {"second wake", 2, FirstOf::Woken, 1},
      {"clear", 3, FirstOf::Cleared, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ManualTimers timers;
    WakeAll a, b;
    ClearSignal clear;
    Waiter w;
    w.Start(timers, 4s, a, b, clear);
    ASSERT_TRUE(Eventually([&] { return timers.Armed() == 1 && clear.Waiting() == 1; }));
    timers.Advance(3999ms);  // not yet due
    switch (c.act) {
      case 0:
        timers.Advance(1ms);
        break;
      case 1:
        a.Broadcast();
        break;
      case 2:
        b.Broadcast();
        break;
      default:
        clear.Broadcast();
        break;
    }
    ASSERT_TRUE(Eventually([&] { return w.done.load(); }));
    EXPECT_EQ(w.out.what, c.what);
    EXPECT_EQ(w.out.index, c.index);
    EXPECT_EQ(timers.Armed(), 0u);
  }
}

// A broadcast between making a waiter and its parking still reaches it; one
// from before the waiter was made never does.
TEST(FirstOf, CountsBroadcastsFromWhenItWasMade) {
  ManualTimers timers;
  WakeAll ch;
  ClearSignal clear;
  ch.Broadcast();
  const auto since = ch.Epoch();
  const auto scene = clear.Epoch();
  ch.Broadcast();  // before Wait: still counts
  auto r = FirstOf(timers).After(1s).Wake(ch, since).Clear(clear, scene).Wait();
  EXPECT_EQ(r.what, FirstOf::Woken);

  std::atomic<bool> done{false};
  FirstOf::Result late{FirstOf::Woken, 7};
  const auto now = ch.Epoch();
  Spawn([&] {
    late = FirstOf(timers).After(1s).Wake(ch, now).Clear(clear, scene).Wait();
    done = true;
  });
  ASSERT_TRUE(Eventually([&] { return timers.Armed() == 1; }));
  timers.Advance(1s);
  ASSERT_TRUE(Eventually([&] { return done.load(); }));
  EXPECT_EQ(late.what, FirstOf::Timer);

  // A clear that came already wins over a wake that came too.
  ch.Broadcast();
  clear.Broadcast();
  r = FirstOf(timers).Wake(ch, now).Clear(clear, scene).Wait();
  EXPECT_EQ(r.what, FirstOf::Cleared);
}

// Waking all reaches exactly the tasks waiting then: later waiters keep
// waiting, and a broadcast with nobody waiting returns at once.
TEST(FirstOf, WakeAllReachesTheWaitersOfThatMoment) {
  constexpr int kEarly = 8;
  ManualTimers timers;
  WakeAll ch;
  ClearSignal clear;
  EXPECT_EQ(ch.Broadcast(), 0u);  // nobody waits: returns at once
  std::atomic<int> woken{0}, timed{0};
  auto start = [&] {
    const auto since = ch.Epoch(), scene = clear.Epoch();
    Spawn([&, since, scene] {
      auto r = FirstOf(timers).After(10s).Wake(ch, since).Clear(clear, scene).Wait();
      (r.what == FirstOf::Woken ? woken : timed).fetch_add(1);
    });
  };
  for (int i = 0; i < kEarly; ++i) start();
  ASSERT_TRUE(Eventually([&] { return timers.Armed() == kEarly; }));
  ch.Broadcast();
  ASSERT_TRUE(Eventually([&] { return woken.load() == kEarly; }));
  start();
  ASSERT_TRUE(Eventually([&] { return timers.Armed() == 1; }));
  timers.Advance(10s);
  ASSERT_TRUE(Eventually([&] { return timed.load() == 1; }));
  EXPECT_EQ(woken.load(), kEarly);
}

TEST(FirstOf, SteadyTimerFires) {
  ClearSignal clear;
  auto r = FirstOf().After(1ms).Clear(clear, clear.Epoch()).Wait();
  EXPECT_EQ(r.what, FirstOf::Timer);
}

}  // namespace
}  // namespace task
