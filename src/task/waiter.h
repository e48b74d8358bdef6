// Internal: the parking record of a task blocked in a channel operation or a
// Select. A waiter may sit in the queues of several channels at once; the
// first party that claims it (compare-and-swap on `fired`) completes it, every
// other party finds it claimed and drops its stale entry.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

#include "task/park.h"

namespace task::detail {

struct Waiter {
  std::atomic<int> fired{-1};  // index of the case that completed the wait

  bool TryClaim(int idx) {
    int expected = -1;
    return fired.compare_exchange_strong(expected, idx, std::memory_order_acq_rel);
  }
  // Called by the claimer after it has written the waiter's result, and
  // after it has released the lock of the object the waiter was parked on:
  // once done is seen, the waiter may return and destroy that object and
  // itself, so the store of done is the last touch of the waiter's memory.
  void Finish() {
    if (state_.exchange(kDone, std::memory_order_acq_rel) == kParked) Unpark(state_, 1);
  }
  void AwaitDone() { (void)AwaitDoneUntil(std::nullopt); }
  // Waits for Finish until the deadline; false when the deadline passed
  // first (Finish may still come).
  bool AwaitDoneUntil(std::optional<std::chrono::steady_clock::time_point> deadline) {
    for (;;) {
      std::uint32_t s = state_.load(std::memory_order_acquire);
      if (s == kDone) return true;
      if (s == kPending && !state_.compare_exchange_weak(s, kParked, std::memory_order_acq_rel)) {
        continue;
      }
      if (!deadline) {
        ParkWhile(state_, kParked);
        continue;
      }
      const auto left = *deadline - std::chrono::steady_clock::now();
      if (left.count() <= 0) return false;
      ParkWhile(state_, kParked, std::chrono::nanoseconds(left));
    }
  }

 private:
  static constexpr std::uint32_t kPending = 0;
  static constexpr std::uint32_t kParked = 1;  // the waiting task sleeps on state_
  static constexpr std::uint32_t kDone = 2;
  std::atomic<std::uint32_t> state_{kPending};
};

// Pops entries from the front of a waiter queue until one can be claimed and
// returns that entry; entries of waiters that another party already claimed
// are dropped on the way.
template <class Queue>
auto ClaimFront(Queue& q) -> std::optional<typename Queue::value_type> {
  while (!q.empty()) {
    auto e = q.front();
    q.pop_front();
    if (e.w->TryClaim(e.idx)) return e;
  }
  return std::nullopt;
}

template <class Queue>
void RemoveWaiter(Queue& q, const Waiter* w) {
  for (auto it = q.begin(); it != q.end();) {
    if (it->w == w) {
      it = q.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace task::detail
