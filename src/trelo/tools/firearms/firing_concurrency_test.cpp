// test-label: concurrency
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/tools/firearms/firearm.h"
#include "trelo/tools/firearms/fixture_test.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/collision/space.h"
#include "vorn/timing/timing.h"

namespace trelo::tools::firearms {
namespace {

namespace c = class_;
using Clock = std::chrono::steady_clock;
using vorn::event::CID;

class FiringConcurrencyTest : public testing::FirearmTest {
 protected:
  void SetUp() override {
    FirearmTest::SetUp();
    testing::loadFiringSounds();
    InitFirearms();  // the real channel: pauses of 40 to 70 ms
    ASSERT_NE(FiringCh.load(), nullptr);
  }
  void TearDown() override {
    // The scene ends: the channel's task stops and closes it.
    const auto ch = FiringCh.load();
    EXPECT_TRUE(testing_support::Eventually([&] {
      vorn::timing::ClearDelayCh.Broadcast();
      return ch->Closed();
    }));
    FirearmTest::TearDown();
  }

  // Runs one logic frame; false when it does not end.
  static bool frame(std::int64_t n) {
    auto done = vorn::event::CurrentBus()->TriggerBack("EnterFrame", n);
    return testing_support::Eventually([&] { return done->TryRecv().has_value(); });
  }
};

// Five shooters fire in one frame while a binding waits to be applied: each
// shot waits for the one channel, the binding comes into force after the
// frame, and the hits sent during the frame still arrive.
TEST_F(FiringConcurrencyTest, ShootersInOneFrameArePacedByTheChannel) {
  constexpr int kShooters = 5;
  entities(kShooters + 2);
  const CID target = kShooters + 1, late = kShooters + 2;
  auto body = vorn::collision::NewFullSpace(200, 0, 16, 200, c::GoonLabel, target);
  vorn::collision::Add(body);
  rec_.Listen(target, "onHit");

  std::mutex mu;
  std::vector<Clock::time_point> fired;
  std::atomic<int> lateRuns{0};
  Firearm gun = NewPistol();
  gun.Spread = 0;
  for (std::int64_t n = 1; n <= kShooters; ++n) {
    const CID id = n;
    id.Bind(
        [&, gun, id](CID, const std::any&) -> std::int64_t {
          if (id == 1) {
            late.Bind(
                [&](CID, const std::any&) -> std::int64_t {
                  ++lateRuns;
                  return 0;
                },
                "EnterFrame");
          }
          gun.Fire(0, static_cast<double>(id) * 20, 0, id);
          std::lock_guard l(mu);
          fired.push_back(Clock::now());
          return 0;
        },
        "EnterFrame");
  }
  vorn::event::Settle();

  ASSERT_TRUE(frame(0));
  {
    std::lock_guard l(mu);
    ASSERT_EQ(fired.size(), static_cast<std::size_t>(kShooters));
    // Four pauses of at least 40 ms lie between the first take and the last.
    EXPECT_GE(fired.back() - fired.front(), std::chrono::milliseconds(120));
  }
  EXPECT_EQ(lateRuns.load(), 0);
  EXPECT_TRUE(rec_.WaitFor(target, "onHit", kShooters));

  vorn::event::Settle();
  ASSERT_TRUE(frame(1));
  EXPECT_EQ(lateRuns.load(), 1);
  EXPECT_TRUE(rec_.WaitFor(target, "onHit", 2 * kShooters));
}

}  // namespace
}  // namespace trelo::tools::firearms
