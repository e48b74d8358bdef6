/*
 * Implements Select's non-template cases and its two-pass Wait. Wait holds every distinct case
 * mutex while it tries the queue cases, then the default or a passed deadline. Otherwise it puts
 * one Waiter in every queue and parks. The party that claims the Waiter records the case index in
 * fired. Wait then leaves every queue and runs only that case's callback, outside the locks.
 */
#include "task/select.h"

#include <algorithm>
#include <cstdint>

namespace task {

struct Select::ClearCase : Case {
  ClearCase(ClearSignal& s, std::optional<std::uint64_t> since, std::function<void()> f)
      : sig(s), since(since), fn(std::move(f)) {}
  std::mutex* Mutex() override { return &sig.mu_; }
  // Without an epoch only a later broadcast counts.
  bool TryNow(detail::Waiter*&) override { return since && sig.epoch_ != *since; }
  void Enqueue(detail::Waiter* w, int idx) override { sig.waiters_.push_back({w, idx}); }
  void Dequeue(detail::Waiter* w) override { detail::RemoveWaiter(sig.waiters_, w); }
  void Complete() override {
    if (fn) fn();
  }
  ClearSignal& sig;
  std::optional<std::uint64_t> since;
  std::function<void()> fn;
};

// Deadline and default: no queue, only a callback.
struct Select::PlainCase : Case {
  explicit PlainCase(std::function<void()> f) : fn(std::move(f)) {}
  std::mutex* Mutex() override { return nullptr; }
  bool TryNow(detail::Waiter*&) override { return false; }
  void Enqueue(detail::Waiter*, int) override {}
  void Dequeue(detail::Waiter*) override {}
  void Complete() override {
    if (fn) fn();
  }
  std::function<void()> fn;
};

Select& Select::Clear(ClearSignal& s, std::function<void()> fn) {
  cases_.push_back(std::make_unique<ClearCase>(s, std::nullopt, std::move(fn)));
  return *this;
}

Select& Select::ClearSince(ClearSignal& s, std::uint64_t since, std::function<void()> fn) {
  cases_.push_back(std::make_unique<ClearCase>(s, since, std::move(fn)));
  return *this;
}

Select& Select::Deadline(Clock::time_point t, std::function<void()> fn) {
  // A later deadline adds no case, so its callback never runs. An earlier one adds a case and
  // moves deadlineIdx_ to it, leaving the older case inert.
  if (deadline_ && *deadline_ <= t) return *this;  // the earliest deadline wins
  deadline_ = t;
  cases_.push_back(std::make_unique<PlainCase>(std::move(fn)));
  deadlineIdx_ = static_cast<int>(cases_.size()) - 1;
  return *this;
}

Select& Select::Default(std::function<void()> fn) {
  cases_.push_back(std::make_unique<PlainCase>(std::move(fn)));
  defaultIdx_ = static_cast<int>(cases_.size()) - 1;
  return *this;
}

std::vector<std::mutex*> Select::sortedMutexes() {
  std::vector<std::mutex*> ms;
  for (auto& c : cases_) {
    if (auto* m = c->Mutex()) ms.push_back(m);
  }
  // Address order gives every Select one lock order over shared channels. unique drops repeats, so
  // a channel listed twice is not locked twice.
  std::sort(ms.begin(), ms.end(), std::less<std::mutex*>());
  ms.erase(std::unique(ms.begin(), ms.end()), ms.end());
  return ms;
}

namespace {

// Per-thread xorshift, seeded from the address of its own thread_local so threads start from
// different states.
std::uint32_t fastRandom() {
  thread_local std::uint32_t s =
      0x9e3779b9u ^ static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&s));
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}

void lockAll(const std::vector<std::mutex*>& ms) {
  for (auto* m : ms) m->lock();
}
void unlockAll(const std::vector<std::mutex*>& ms) {
  for (auto it = ms.rbegin(); it != ms.rend(); ++it) (*it)->unlock();
}

}  // namespace

int Select::Wait() {
  const auto ms = sortedMutexes();
  const int n = static_cast<int>(cases_.size());

  // Pass 1: take a ready case, starting at a random one for fairness.
  lockAll(ms);
  // The n > 0 test guards the modulo. With n = 3 and a draw of 7, start is 1 and cases are tried
  // in the order 1, 2, 0.
  const int start = n > 0 ? static_cast<int>(fastRandom() % static_cast<std::uint32_t>(n)) : 0;
  for (int k = 0; k < n; ++k) {
    const int i = (start + k) % n;
    detail::Waiter* wake = nullptr;
    if (cases_[i]->Mutex() && cases_[i]->TryNow(wake)) {
      unlockAll(ms);
      // Finish comes only after unlocking: once the counterpart sees done it may destroy the
      // channel.
      if (wake) wake->Finish();
      cases_[i]->Complete();
      return i;
    }
  }
  // The default wins over a passed deadline.
  if (defaultIdx_ >= 0 || (deadline_ && *deadline_ <= Clock::now())) {
    unlockAll(ms);
    const int i = defaultIdx_ >= 0 ? defaultIdx_ : deadlineIdx_;
    cases_[i]->Complete();
    return i;
  }

  // Pass 2: park on every case, then wait for the first claim.
  detail::Waiter w;
  // Enqueuing under the same locks as pass 1 means no counterpart can slip in between the check
  // and the enqueue.
  for (int i = 0; i < n; ++i) cases_[i]->Enqueue(&w, i);
  unlockAll(ms);

  // At the deadline the wait claims itself, unless a case claimed it first:
  // that case's Finish is then on its way.
  if (!w.AwaitDoneUntil(deadline_) && !w.TryClaim(deadlineIdx_)) w.AwaitDone();

  lockAll(ms);
  // w lives on this stack, so it must leave every queue, including those of cases that lost,
  // before Wait returns.
  for (auto& c : cases_) c->Dequeue(&w);
  unlockAll(ms);

  const int fired = w.fired.load(std::memory_order_acquire);
  cases_[fired]->Complete();
  return fired;
}

}  // namespace task
