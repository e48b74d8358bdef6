#include "vorn/timing/timing.h"

#include <optional>

#include "task/select.h"
#include "task/spawn.h"
#include "vorn/dlog/dlog.h"

namespace vorn::timing {

task::ClearSignal& ClearDelayCh = *new task::ClearSignal;

void DoAfter(std::chrono::nanoseconds d, const std::function<void()>& f) {
  task::Select sel;
  sel.Clear(ClearDelayCh);
  // A delay too long for the clock to represent waits for the clear signal only.
  const auto now = Clock::now();
  if (d < Clock::time_point::max() - now) {
    sel.Deadline(now + std::chrono::duration_cast<Clock::duration>(d));
  }
  if (sel.Wait() == 1) f();
}

std::shared_ptr<DynamicTicker> NewDynamicTicker() {
  auto t = std::shared_ptr<DynamicTicker>(new DynamicTicker());
  task::Spawn([t] { t->run(); });
  return t;
}

void DynamicTicker::run() {
  // The period timer: firings at start + k * period. Like a platform ticker it
  // holds one firing while the previous one waits and drops the rest, so a
  // firing taken late is followed at once by the one it held, then by the
  // next firing after that moment.
  periodTimer timer{Clock::now(), std::chrono::hours(1000)};
  Clock::time_point next = timer.start + timer.period;
  auto nextAfter = [&](Clock::time_point now) {
    return timer.start + (now - timer.start) / timer.period * timer.period + timer.period;
  };
  bool stop = false;
  auto onReset = [&](std::optional<periodTimer> p) {
    timer = *p;
    next = timer.start + timer.period;
  };
  auto onForce = [&](std::optional<bool> f) { stop = !*f; };

  while (!stop) {
    bool fired = false;
    task::Select()
        .Recv<periodTimer>(resetCh, onReset)
        .Recv<bool>(forceTick, onForce)
        .Deadline(next, [&] { fired = true; })
        .Wait();
    if (!fired) continue;
    const Clock::time_point t = next;
    next = nextAfter(Clock::now());
    // Offer the tick until the consumer takes it, a new period replaces the
    // timer (the tick is dropped) or a stop request comes.
    task::Select()
        .Send(C, t)
        .Recv<periodTimer>(resetCh, onReset)
        .Recv<bool>(forceTick, onForce)
        .Wait();
  }
  forceTick.Close();
  C.Close();
  resetCh.Close();
}

void DynamicTicker::SetTick(std::chrono::nanoseconds d) {
  if (d <= std::chrono::nanoseconds::zero()) {
    dlog::Error("Dynamic Ticker period must be above 0, got", d.count());
    return;
  }
  if (!resetCh.Send({Clock::now(), std::chrono::duration_cast<Clock::duration>(d)})) {
    dlog::Error("SetTick on a stopped Dynamic Ticker");
  }
}

void DynamicTicker::Stop() {
  if (!forceTick.Send(false)) dlog::Error("Dynamic Ticker stopped twice");
}

double FPS(Clock::time_point lastTime, Clock::time_point now) {
  const double seconds = std::chrono::duration<double>(now - lastTime).count();
  if (seconds <= 0) return 1200;
  return 1 / seconds;
}

}  // namespace vorn::timing
