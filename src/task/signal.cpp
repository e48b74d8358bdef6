/*
 * Implements ClearSignal on the Waiter queues that Select uses, and WaitGroup on one futex word
 * that holds the count and a parked flag.
 */
#include "task/signal.h"

#include <vector>

#include "task/park.h"
#include "task/select.h"

namespace task {

std::size_t ClearSignal::Broadcast() {
  std::vector<detail::Waiter*> wake;
  {
    std::lock_guard lock(mu_);
    ++epoch_;
    while (auto e = detail::ClaimFront(waiters_)) wake.push_back(e->w);
  }
  // Waiters are finished after the mutex is released, as Waiter requires.
  for (auto* w : wake) w->Finish();
  return wake.size();
}

void ClearSignal::Wait() {
  Select().Clear(*this).Wait();
}

bool ClearSignal::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  // Index 0 is the Clear case and index 1 the deadline.
  return Select().Clear(*this).Deadline(deadline).Wait() == 0;
}

std::size_t ClearSignal::Waiting() {
  std::lock_guard lock(mu_);
  return waiters_.size();
}

std::uint64_t ClearSignal::Epoch() {
  std::lock_guard lock(mu_);
  return epoch_;
}

void WaitGroup::Add(int n) {
  // The word changes in one step, and nothing of the group is touched after
  // it but the word's address: the waiter may already be gone.
  const std::uint32_t old =
      word_.fetch_add(static_cast<std::uint32_t>(n), std::memory_order_acq_rel);
  // n = -1 wraps to a decrement: old = kParked|1 gives a count of 0 with the flag set, so the
  // waiter is woken.
  if (((old + static_cast<std::uint32_t>(n)) & kCount) == 0 && (old & kParked) != 0) {
    detail::Unpark(word_);
  }
}

void WaitGroup::Done() {
  Add(-1);
}

void WaitGroup::Wait() {
  for (;;) {
    std::uint32_t w = word_.load(std::memory_order_acquire);
    if ((w & kCount) == 0) return;
    // The flag is set before parking so that Add knows to wake the waiter. A failed exchange
    // retries with a fresh load.
    if ((w & kParked) == 0 &&
        !word_.compare_exchange_weak(w, w | kParked, std::memory_order_acq_rel)) {
      continue;
    }
    detail::ParkWhile(word_, w | kParked);
  }
}

}  // namespace task
