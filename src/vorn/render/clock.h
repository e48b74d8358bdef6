// The clock the time-driven renderables (animations, sequences, scroll boxes)
// read when they are drawn. It is the steady clock unless a test installs a
// clock of its own.
#pragma once

#include <cstdint>

#include "vorn/timing/timing.h"

namespace vorn::render {

using NowFunc = timing::Clock::time_point (*)();

// The current time of the installed clock.
timing::Clock::time_point Now();
// The installed clock's time in nanoseconds since its epoch.
std::int64_t NowNanos();
// Installs f as the clock; null restores the steady clock. Meant for tests,
// before the renderables under test are made.
void SetNowFunc(NowFunc f);

}  // namespace vorn::render
