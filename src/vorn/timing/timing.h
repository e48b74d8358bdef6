// Timing: delayed calls that a scene's end cancels, a ticker whose period can
// change while it runs, and the frame-rate function.
//
//   task::Spawn([r] { timing::DoAfter(50ms, [r] { r->UnDraw(); }); });
//
//   auto t = timing::NewDynamicTicker();
//   t->SetTick(16666666ns);            // ticks begin with the first period
//   while (auto stamp = t->C.Recv()) { ... }   // ends after Stop
//   t->Stop();
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "task/chan.h"
#include "task/signal.h"

namespace vorn::timing {

using Clock = std::chrono::steady_clock;

inline constexpr double nanoPerSecond = 1e9;

// The clear-delays signal. At scene end the scene loop broadcasts on it: every
// task waiting on it at that moment (delayed calls, sound channels, timed game
// tasks) ends; a task that starts waiting afterwards is not affected.
// Never destroyed: tasks may still wait on it while the process exits.
extern task::ClearSignal& ClearDelayCh;

// Waits on the calling task for d, then calls f there; returns without
// calling f when ClearDelayCh is broadcast first. A delay of zero or less
// calls f at once. Callers start it on a task of their own.
void DoAfter(std::chrono::nanoseconds d, const std::function<void()>& f);

// A ticker whose period can change while it runs. Its own task owns the
// period timer; SetTick and Stop reach it only through hand-offs, so they may
// come from any task. A slow consumer loses ticks instead of receiving a
// burst: at most the tick on offer plus one held firing are ever pending.
class DynamicTicker {
 public:
  // Tick hand-off (unbuffered), carrying the firing's scheduled time. It is
  // closed once the ticker stops, which releases a waiting consumer.
  task::Chan<Clock::time_point> C;

  // Sets a new period, whose first firing comes d after this call; a tick
  // still waiting for its consumer is dropped. Returns once the ticker's task
  // has taken it. A period of zero or less, or a stopped ticker, logs an
  // error and returns at once.
  void SetTick(std::chrono::nanoseconds d);
  // Stops the ticker; returns once its task has taken the request. A second
  // Stop logs "Dynamic Ticker stopped twice" and does nothing else.
  void Stop();

 private:
  friend std::shared_ptr<DynamicTicker> NewDynamicTicker();

  struct periodTimer {
    Clock::time_point start;
    Clock::duration period;
  };
  void run();

  task::Chan<periodTimer> resetCh;
  task::Chan<bool> forceTick;  // false asks the task to stop
};

// A new ticker whose task is running; no tick comes before the first SetTick.
std::shared_ptr<DynamicTicker> NewDynamicTicker();

// Frames per second for one frame from lastTime to now; 1200 when the
// interval is zero or negative.
double FPS(Clock::time_point lastTime, Clock::time_point now);

}  // namespace vorn::timing
