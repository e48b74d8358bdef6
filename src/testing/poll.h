// Polling for tests that wait on other tasks: generous bounds only, so a
// slow or loaded machine still passes.
#pragma once

#include <chrono>
#include <thread>

namespace testing_support {

// Calls pred every millisecond until it holds (true) or limit has passed
// (false).
template <class Pred>
bool Eventually(Pred pred, std::chrono::steady_clock::duration limit = std::chrono::seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace testing_support
