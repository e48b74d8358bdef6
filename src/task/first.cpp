/*
 * Provides the timer sources for FirstOf and FirstOf's wait. The steady source only adds a timeout
 * case to the Select. ManualTimers records each armed timer as a due time on its own clock, with a
 * weak reference to a Done that the Select listens on, and Advance fires the ones that become due.
 * Wait first decides from signal epochs without parking. Otherwise it puts the timer and every
 * signal case into one Select, whose callbacks write the outcome into r.
 */
#include "task/first.h"

#include <algorithm>
#include <utility>

namespace task {

namespace {

class steadyTimers : public Timers {
 public:
  std::shared_ptr<void> Arm(Select& sel, std::chrono::nanoseconds d) override {
    sel.Timeout(d);
    return nullptr;
  }
};

}  // namespace

Timers& SteadyTimers() {
  // Never destroyed: waiters may still arm timers while the process exits.
  static steadyTimers& t = *new steadyTimers;
  return t;
}

std::shared_ptr<void> ManualTimers::Arm(Select& sel, std::chrono::nanoseconds d) {
  // Only the returned token owns the Done, and pending_ keeps a weak reference, so a waiter that
  // has dropped its token no longer counts as armed.
  auto done = std::make_shared<Done>();
  // A non-positive delay fires at once, before the Select starts listening.
  if (d <= std::chrono::nanoseconds::zero()) {
    done->Fire();
  } else {
    std::lock_guard lock(mu_);
    pending_.push_back({now_ + d, done});
  }
  sel.OnDone(*done);
  return done;
}

void ManualTimers::Advance(std::chrono::nanoseconds d) {
  std::vector<std::shared_ptr<Done>> due;
  {
    std::lock_guard lock(mu_);
    now_ += d;
    std::erase_if(pending_, [&](const entry& e) {
      // A timer that is not yet due stays, unless its waiter is gone.
      if (e.at > now_) return e.done.expired();
      if (auto p = e.done.lock()) due.push_back(std::move(p));
      return true;
    });
  }
  for (auto& p : due) p->Fire();
}

std::size_t ManualTimers::Armed() {
  std::lock_guard lock(mu_);
  return static_cast<std::size_t>(std::count_if(pending_.begin(), pending_.end(),
                                                [](const entry& e) { return !e.done.expired(); }));
}

std::vector<std::chrono::nanoseconds> ManualTimers::Due() {
  std::lock_guard lock(mu_);
  std::vector<std::chrono::nanoseconds> out;
  for (const entry& e : pending_) {
    if (!e.done.expired()) out.push_back(e.at);
  }
  std::sort(out.begin(), out.end());
  return out;
}

FirstOf& FirstOf::After(std::chrono::nanoseconds d) {
  timer_ = d;
  return *this;
}

FirstOf& FirstOf::Wake(WakeAll& ch, std::uint64_t since) {
  wakes_.push_back({&ch, since});
  return *this;
}

FirstOf& FirstOf::Clear(ClearSignal& s, std::uint64_t since) {
  clear_ = signalCase{&s, since};
  return *this;
}

FirstOf::Result FirstOf::Wait() {
  // Broadcasts that came already decide before any waiting, in priority order.
  if (clear_ && clear_->sig->Epoch() != clear_->since) return {Cleared, 0};
  for (std::size_t i = 0; i < wakes_.size(); ++i) {
    if (wakes_[i].sig->Epoch() != wakes_[i].since) return {Woken, i};
  }
  Result r{Timer, 0};
  Select sel;
  std::shared_ptr<void> token;
  if (timer_) {
    token = timers_.Arm(sel, *timer_);
  }
  for (std::size_t i = 0; i < wakes_.size(); ++i) {
    sel.ClearSince(*wakes_[i].sig, wakes_[i].since, [&r, i] { r = {Woken, i}; });
  }
  if (clear_) sel.ClearSince(*clear_->sig, clear_->since, [&r] { r = {Cleared, 0}; });
  if (!timer_ && wakes_.empty() && !clear_) return r;  // nothing to wait for
  sel.Wait();
  return r;
}

}  // namespace task
