// test-label: concurrency
#include "trelo/stat/stat.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "testing/bus.h"
#include "testing/clock.h"
#include "testing/poll.h"
#include "vorn/event/bus.h"

using namespace std::chrono_literals;

namespace trelo::stat {
namespace {

using testing_support::Eventually;
constexpr auto advance = testing_support::AdvanceFakeTime;

class StatTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing_support::StartBusWorker();
    SetNow(&testing_support::FakeNow);
  }
  void SetUp() override { vorn::event::ResetBus(); }
};

// Counted statistics arrive through the bus and add up.
TEST_F(StatTest, CountsThroughTheBus) {
  vorn::event::GlobalBind(TrackStats, "ShotFired");
  vorn::event::GlobalBind(TrackStats, "AmmoSpent");
  vorn::event::Settle();
  for (int i = 0; i < 3; ++i) Inc("ShotFired");
  Trigger("AmmoSpent", 3);
  Trigger("AmmoSpent", 3);
  EXPECT_TRUE(Eventually([] { return Statistics("ShotFired") == 3; }));
  EXPECT_TRUE(Eventually([] { return Statistics("AmmoSpent") == 6; }));
  EXPECT_FALSE(IsTimed("ShotFired"));
  // Nobody bound "Unbound": triggering it counts nothing.
  Inc("Unbound");
  vorn::event::CurrentBus()->TriggerBack("Unbound")->Recv();
  EXPECT_EQ(Statistics("Unbound"), 0);
}

// Bind and TimedBind count whenever the event they are bound to runs.
TEST_F(StatTest, BoundHandlersForwardToTheStatistic) {
  vorn::event::GlobalBind(TrackStats, "KnifeAttack");
  vorn::event::GlobalBind(TrackTimeStats, "GogglesOn");
  vorn::event::GlobalBind(Bind("KnifeAttack", 2), "KeyDownK");
  vorn::event::GlobalBind(TimedOn("GogglesOn"), "KeyDownG");
  vorn::event::GlobalBind(TimedOff("GogglesOn"), "KeyUpG");
  vorn::event::Settle();
  vorn::event::Trigger("KeyDownK");
  vorn::event::Trigger("KeyDownK");
  EXPECT_TRUE(Eventually([] { return Statistics("KnifeAttack") == 4; }));

  vorn::event::Trigger("KeyDownG");
  ASSERT_TRUE(Eventually([] { return IsTimed("GogglesOn"); }));
  advance(5s);
  vorn::event::Trigger("KeyUpG");
  EXPECT_TRUE(Eventually([] { return Statistics("GogglesOn") == 5'000'000'000; }));
}

// Timed statistics, as table of start/stop steps on the controlled clock.
TEST_F(StatTest, TimedStartsAndStops) {
  struct Step {
    bool on;
    std::chrono::seconds waitBefore;
    std::int64_t want;  // the statistic after the step
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      // 2 s running, then a second stop 1 s later adds the 3 s since the same start.
      {"Running", {{true, 0s, 0}, {false, 2s, 2'000'000'000}, {false, 1s, 5'000'000'000}}},
      // A second start moves the start: only 1 s counts.
      {"Crawl", {{true, 0s, 0}, {true, 1s, 0}, {false, 1s, 1'000'000'000}}},
      // A stop without any start adds nothing; the later run counts normally.
      {"Wet", {{false, 3s, 0}, {true, 1s, 0}, {false, 4s, 4'000'000'000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(IsTimed(c.name));
    for (const Step& s : c.steps) {
      advance(s.waitBefore);
      EXPECT_EQ(TrackTimeStats(0, TimedStat{c.name, s.on}), 0);
      EXPECT_EQ(Statistics(c.name), s.want);
    }
    EXPECT_TRUE(IsTimed(c.name));
  }
}

// A payload of the wrong kind (or none) is ignored by both handlers.
TEST_F(StatTest, ForeignPayloadsAreIgnored) {
  const std::vector<std::any> payloads = {std::any{}, std::any{42}, std::any{std::string("Oiled")},
                                          std::any{TimedStat{"Oiled", true}},
                                          std::any{Stat{"Oiled", 7}}};
  for (const auto& p : payloads) {
    if (p.type() != typeid(Stat)) {
      EXPECT_EQ(TrackStats(0, p), 0);
    }
    if (p.type() != typeid(TimedStat)) {
      EXPECT_EQ(TrackTimeStats(0, p), 0);
    }
  }
  EXPECT_EQ(Statistics("Oiled"), 0);
  EXPECT_FALSE(IsTimed("Oiled"));
}

// Many tasks trigger counted and timed statistics at once while others read:
// every increment is counted and the two locks never deadlock.
TEST_F(StatTest, ConcurrentTriggers) {
  vorn::event::GlobalBind(TrackStats, "EnemyKilled");
  vorn::event::GlobalBind(TrackTimeStats, "OnFire");
  vorn::event::Settle();
  constexpr int tasks = 16, perTask = 50;
  task::WaitGroup wg;
  wg.Add(tasks + 2);
  for (int t = 0; t < tasks; ++t) {
    task::Spawn([&wg] {
      for (int i = 0; i < perTask; ++i) {
        Inc("EnemyKilled");
        TrackStats(0, Stat{"EnemyKilled", 1});
        TriggerTimed("OnFire", i % 2 == 0);
      }
      wg.Done();
    });
  }
  for (int r = 0; r < 2; ++r) {
    task::Spawn([&wg] {
      for (int i = 0; i < 200; ++i) {
        (void)Statistics("EnemyKilled");
        (void)IsTimed("OnFire");
        advance(1ms);
      }
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_TRUE(Eventually([] { return Statistics("EnemyKilled") == 2 * tasks * perTask; }));
  EXPECT_TRUE(Eventually([] { return IsTimed("OnFire"); }));
}

}  // namespace
}  // namespace trelo::stat
