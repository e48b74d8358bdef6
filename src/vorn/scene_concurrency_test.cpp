// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "task/select.h"
#include "task/spawn.h"
#include "vorn/console.h"
#include "vorn/event/bus.h"
#include "vorn/scene.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;

// Receives a tick, or gives up after a generous wait.
bool ticks(timing::DynamicTicker& t, std::chrono::steady_clock::duration within = 30s) {
  bool got = false;
  task::Select sel;
  sel.Recv<timing::Clock::time_point>(t.C, [&](auto v) { got = v.has_value(); }).Timeout(within);
  sel.Wait();
  return got;
}

TEST(LogicTicker, APeriodSetBetweenScenesStartsTheNextTicker) {
  LogicTicker.SetTick(1ms);  // no ticker runs: kept
  auto t = LogicTicker.start(1h);
  EXPECT_TRUE(ticks(*t));
  LogicTicker.detach(t);
  t->Stop();

  auto next = LogicTicker.start(1h);  // used once: this one runs at the default
  EXPECT_FALSE(ticks(*next, 50ms));
  LogicTicker.SetTick(1ms);  // while running: applies at once
  EXPECT_TRUE(ticks(*next));
  LogicTicker.detach(next);
  next->Stop();
}

TEST(LogicLoop, EnterFrameRunsBeforeEachFrameSignalAndRestartsAtZero) {
  task::Spawn(event::ResolvePending);
  FrameRate = 1000;
  struct Seen {
    std::mutex mu;
    std::vector<std::int64_t> payloads;
  };
  for (int round = 0; round < 2; ++round) {
    // A fresh bus per round, as at a scene end; a trigger of the ended loop
    // still in flight writes to its own round's record.
    event::ResetBus();
    eb.store(event::CurrentBus());
    auto seen = std::make_shared<Seen>();
    event::GlobalBind(
        [seen](event::CID, const std::any& p) {
          std::lock_guard lock(seen->mu);
          seen->payloads.push_back(std::any_cast<std::int64_t>(p));
          return event::ResultKeep;
        },
        "EnterFrame");
    event::Settle();

    std::int64_t gen = 0;
    auto done = logicLoop(gen);
    for (std::int64_t frame = 0; frame < 3; ++frame) {
      auto g = sceneCh.Recv();
      ASSERT_EQ(g, gen);
      std::lock_guard lock(seen->mu);
      ASSERT_GE(seen->payloads.size(), static_cast<std::size_t>(frame + 1));
      EXPECT_EQ(seen->payloads[frame], frame);
    }
    done->Fire();
  }
  event::ResetBus();
  FrameRate = 60;
}

TEST(DebugConsole, StopsReadingAtAnOverlongLineAndStillLocksTheView) {
  std::atomic<bool> marked{false};
  commands["mark"] = [&](const std::vector<std::string>&) { marked = true; };
  std::string input = "print abc\r\n\nc mark\n";
  input += std::string(maxConsoleLine, 'x') + "\n";  // with its line feed, one byte too long
  input += "print 0\n";
  std::FILE* in = fmemopen(input.data(), input.size(), "r");
  ASSERT_NE(in, nullptr);
  ::testing::internal::CaptureStdout();
  viewportLocked = false;
  task::Spawn([in] { debugConsole(in); });
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!marked && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(marked.load());
  // The first reset may still be taken between lines; the next ones only by
  // the reader that has stopped reading, and each is applied before the
  // reader takes the following one.
  for (int i = 0; i < 3; ++i) debugResetCh.Send(true);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, "Unable to parse abc\n");
  EXPECT_TRUE(viewportLocked.load());
}

}  // namespace
}  // namespace vorn
