#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "task/rwlock.h"
#include "vorn/input.h"

namespace vorn {

namespace {

using Clock = std::chrono::steady_clock;

// Process-wide and never destroyed: handler tasks may read the key state
// while the process exits.
struct keyTables {
  task::RWLock keyLock;
  std::unordered_map<std::string, bool> keyState;
  // Lock order: keyLock before durationLock.
  task::RWLock durationLock;
  std::unordered_map<std::string, Clock::time_point> pressTimes;
  task::RWLock keyBindLock;
  std::unordered_map<std::string, std::string> keyBinds;
};

keyTables& tables() {
  static keyTables* t = new keyTables;
  return *t;
}

// When the key-hold timer started; held times count from it at the earliest.
std::atomic<bool> holdRunning{false};
std::atomic<Clock::rep> holdStart{0};

}  // namespace

std::string GetKeyBind(const std::string& key) {
  auto& t = tables();
  std::shared_lock lock(t.keyBindLock);
  auto it = t.keyBinds.find(key);
  return it == t.keyBinds.end() ? key : it->second;
}

void setDown(const std::string& key) {
  auto& t = tables();
  std::unique_lock lock(t.keyLock);
  t.keyState[key] = true;
  std::unique_lock dlock(t.durationLock);
  // A second press without a release keeps the first press's time.
  t.pressTimes.try_emplace(key, Clock::now());
}

void setUp(const std::string& key) {
  auto& t = tables();
  std::unique_lock lock(t.keyLock);
  std::unique_lock dlock(t.durationLock);
  t.keyState.erase(key);
  t.pressTimes.erase(key);
}

bool IsDown(const std::string& key) {
  auto& t = tables();
  std::shared_lock lock(t.keyLock);
  return t.keyState.contains(key);
}

std::pair<bool, std::chrono::nanoseconds> IsHeld(const std::string& key) {
  auto& t = tables();
  {
    std::shared_lock lock(t.keyLock);
    if (!t.keyState.contains(key)) return {false, std::chrono::nanoseconds(0)};
  }
  if (!holdRunning.load()) return {true, std::chrono::nanoseconds(0)};
  Clock::time_point pressed;
  {
    std::shared_lock lock(t.durationLock);
    auto it = t.pressTimes.find(key);
    if (it == t.pressTimes.end()) return {true, std::chrono::nanoseconds(0)};
    pressed = it->second;
  }
  const Clock::time_point start{Clock::duration(holdStart.load())};
  const Clock::time_point from = std::max(pressed, start);
  return {true, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - from)};
}

void keyHoldLoop() {
  if (holdRunning.load()) return;
  holdStart.store(Clock::now().time_since_epoch().count());
  holdRunning.store(true);
}

}  // namespace vorn
