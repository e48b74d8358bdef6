// FirstOf: wait for the first of a timer, wake-all signals and a clear
// signal, and tell which.
//
//   const auto since = overrideCh.Epoch();        // taken when the waiter is made
//   const auto scene = ClearDelayCh.Epoch();
//   task::Spawn([=] {
//     auto r = task::FirstOf(task::SteadyTimers())
//                  .After(4s)
//                  .Wake(overrideCh, since)        // wake index 0
//                  .Clear(ClearDelayCh, scene)
//                  .Wait();
//     if (r.what == task::FirstOf::Timer) ...
//   });
//
// Every signal case counts broadcasts after the epoch it was given, so a
// broadcast that comes between making the waiter and its parking still
// reaches it, and one that came before it was made never does. Timers come
// from a Timers source: the steady clock in the game, ManualTimers in tests.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "task/select.h"
#include "task/signal.h"

namespace task {

// Where the timers of FirstOf come from.
class Timers {
 public:
  virtual ~Timers() = default;
  // Adds to sel a case that fires d from now (at once for d <= 0). The
  // returned token must live until sel.Wait returns.
  virtual std::shared_ptr<void> Arm(Select& sel, std::chrono::nanoseconds d) = 0;
};

// Timers of the steady clock.
Timers& SteadyTimers();

// Timers whose clock moves only through Advance: for tests.
class ManualTimers : public Timers {
 public:
  std::shared_ptr<void> Arm(Select& sel, std::chrono::nanoseconds d) override;
  // Moves the clock by d and fires every timer that is then due.
  void Advance(std::chrono::nanoseconds d);
  // Timers armed and not yet fired whose waiter is still waiting.
  std::size_t Armed();
  // Their due times on this clock (Advance's sum), ascending.
  std::vector<std::chrono::nanoseconds> Due();

 private:
  struct entry {
    std::chrono::nanoseconds at;
    std::weak_ptr<Done> done;
  };
  std::mutex mu_;
  std::chrono::nanoseconds now_{0};
  std::vector<entry> pending_;
};

class FirstOf {
 public:
  enum Kind { Timer, Woken, Cleared };
  struct Result {
    Kind what;
    std::size_t index;  // for Woken: which Wake case, in the order added
  };

  explicit FirstOf(Timers& timers = SteadyTimers()) : timers_(timers) {}

  // The timer: d from the start of Wait.
  FirstOf& After(std::chrono::nanoseconds d);
  // A wake-all signal, counting broadcasts after epoch `since`.
  FirstOf& Wake(WakeAll& ch, std::uint64_t since);
  // The clear signal, counting broadcasts after epoch `since`.
  FirstOf& Clear(ClearSignal& s, std::uint64_t since);

  // Blocks until one case fires. When several have fired already, the clear
  // signal wins over a wake and a wake over the timer.
  Result Wait();

 private:
  struct signalCase {
    ClearSignal* sig;
    std::uint64_t since;
  };
  Timers& timers_;
  std::optional<std::chrono::nanoseconds> timer_;
  std::vector<signalCase> wakes_;
  std::optional<signalCase> clear_;
};

}  // namespace task
