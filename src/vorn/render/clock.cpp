/*
 * Lets tests swap the time source: Now calls the installed function when one is set, otherwise
 * timing::Clock::now, and NowNanos turns that time into nanoseconds since the clock's epoch.
 */
#include "vorn/render/clock.h"

#include <atomic>

namespace vorn::render {

namespace {
std::atomic<NowFunc> nowFunc{nullptr};
}  // namespace

timing::Clock::time_point Now() {
  const NowFunc f = nowFunc.load(std::memory_order_acquire);
  return f ? f() : timing::Clock::now();
}

std::int64_t NowNanos() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Now().time_since_epoch()).count();
}

void SetNowFunc(NowFunc f) {
  nowFunc.store(f, std::memory_order_release);
}

}  // namespace vorn::render
