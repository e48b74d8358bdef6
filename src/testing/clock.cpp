/*
 * Holds the fake time as an atomic nanosecond count that tests set or advance and FakeNow reads,
 * so any thread can use it without a lock.
 */
#include "testing/clock.h"

#include <atomic>

namespace testing_support {
namespace {

std::atomic<std::int64_t> fakeNanos{0};

}  // namespace

std::chrono::steady_clock::time_point FakeNow() {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(fakeNanos.load()));
}

void SetFakeTime(std::chrono::nanoseconds sinceEpoch) {
  fakeNanos.store(sinceEpoch.count());
}

void AdvanceFakeTime(std::chrono::nanoseconds d) {
  fakeNanos.fetch_add(d.count());
}

}  // namespace testing_support
