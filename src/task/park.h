// Internal: parking a thread on a 32-bit atomic word (Linux futex), for the
// pool's idle workers, the wait-group and tasks blocked in a channel or a
// Select, whose hand-offs happen dozens of times a frame. A condition variable notified under its
// mutex wakes a waiter that at once blocks again on that mutex (two more system calls); parking on
// the word costs one call on each side, and none when the word changed before
// the waiter slept. (Polling before parking was tried and left out: on a
// loaded machine the poll burns the processor that the task handing over
// the next job needs.)
//
// Waking touches only the word's address, never its memory: a waker may wake
// a word whose owner has already returned (the kernel then finds no waiter,
// or wakes one that rechecks its word). Every waiter rechecks, so a return
// without a change of the word is harmless.
#pragma once

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <ctime>

namespace task::detail {

static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));

// Sleeps while the word holds expected, at most for `within` (no limit when
// negative). Returns on a wake, on a change of the word, on the time limit or
// spuriously: callers recheck.
inline void ParkWhile(const std::atomic<std::uint32_t>& word, std::uint32_t expected,
                      std::chrono::nanoseconds within = std::chrono::nanoseconds(-1)) {
  timespec ts{};
  const timespec* limit = nullptr;
  if (within.count() >= 0) {
    ts.tv_sec = static_cast<time_t>(within.count() / 1'000'000'000);
    ts.tv_nsec = static_cast<long>(within.count() % 1'000'000'000);
    limit = &ts;
  }
  ::syscall(SYS_futex, &word, FUTEX_WAIT_PRIVATE, expected, limit, nullptr, 0);
}

// Wakes up to n threads parked on the word.
inline void Unpark(const std::atomic<std::uint32_t>& word, int n = INT_MAX) {
  ::syscall(SYS_futex, &word, FUTEX_WAKE_PRIVATE, n, nullptr, nullptr, 0);
}

}  // namespace task::detail
