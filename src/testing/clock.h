// A steady clock that moves only when a test moves it. Install FakeNow
// wherever a clock function is taken (render::SetNowFunc, stat::SetNow...).
#pragma once

#include <chrono>
#include <cstdint>

namespace testing_support {

// The fake clock's current time.
std::chrono::steady_clock::time_point FakeNow();
// Sets the fake clock to sinceEpoch.
void SetFakeTime(std::chrono::nanoseconds sinceEpoch);
// Moves the fake clock forward by d.
void AdvanceFakeTime(std::chrono::nanoseconds d);

}  // namespace testing_support
