// Internal: the parking record of a task blocked in a channel operation or a
// Select. A waiter may sit in the queues of several channels at once; the
// first party that claims it (compare-and-swap on `fired`) completes it, every
// other party finds it claimed and drops its stale entry.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace task::detail {

struct Waiter {
  std::atomic<int> fired{-1};  // index of the case that completed the wait
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;

  bool TryClaim(int idx) {
    int expected = -1;
    return fired.compare_exchange_strong(expected, idx, std::memory_order_acq_rel);
  }
  // Called by the claimer after it has written the waiter's result, and
  // after it has released the lock of the object the waiter was parked on:
  // once done is seen, the waiter may return and destroy that object. The
  // notify happens under the waiter's mutex so the waiter (and its condition
  // variable) cannot vanish before it.
  void Finish() {
    std::lock_guard lock(mu);
    done = true;
    cv.notify_one();
  }
  void AwaitDone() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return done; });
  }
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
