/*
 * Keeps named statistics through the event bus. Trigger and TriggerTimed send a Stat or TimedStat
 * payload under the statistic's own name. TrackStats adds increments into a count map under
 * statLock. TrackTimeStats records a start time under statTimeLock and, on a stop, adds the
 * elapsed nanoseconds to the count of the same name. Statistics and IsTimed read the two maps, and
 * SetNow swaps the clock used for timing.
 */
#include "trelo/stat/stat.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"

namespace trelo::stat {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// Process-wide and never destroyed: handler tasks may still run at exit.
struct counts {
  std::mutex statLock;
  std::unordered_map<std::string, std::int64_t> statistics;
};
struct times {
  std::mutex statTimeLock;
  std::unordered_map<std::string, TimePoint> statTimes;
};

counts& theCounts() {
  // The static local is initialised once, even under concurrent first calls, and the object is
  // never deleted.
  static counts* c = new counts;
  return *c;
}
times& theTimes() {
  static times* t = new times;
  return *t;
}

// Atomic so that SetNow can replace the clock while handlers are reading it.
std::atomic<Now> nowFn{&std::chrono::steady_clock::now};

}  // namespace

void Trigger(const std::string& name, std::int64_t inc) {
  // The event name is the statistic's name, so a handler bound to that name receives the payload.
  vorn::event::Trigger(name, Stat{name, inc});
}

void Inc(const std::string& name) {
  Trigger(name, 1);
}

void TriggerTimed(const std::string& name, bool on) {
  vorn::event::Trigger(name, TimedStat{name, on});
}

void TriggerOn(const std::string& name) {
  TriggerTimed(name, true);
}
void TriggerOff(const std::string& name) {
  TriggerTimed(name, false);
}

vorn::event::Bindable Bind(const std::string& name, std::int64_t inc) {
  // name and inc are captured by value, so the handler does not depend on the caller's string
  // staying alive.
  return [name, inc](vorn::event::CID, const std::any&) -> std::int64_t {
    Trigger(name, inc);
    return vorn::event::ResultKeep;
  };
}

vorn::event::Bindable TimedBind(const std::string& name, bool on) {
  return [name, on](vorn::event::CID, const std::any&) -> std::int64_t {
    TriggerTimed(name, on);
    return vorn::event::ResultKeep;
  };
}

vorn::event::Bindable TimedOn(const std::string& name) {
  return TimedBind(name, true);
}
vorn::event::Bindable TimedOff(const std::string& name) {
  return TimedBind(name, false);
}

std::int64_t TrackStats(vorn::event::CID, const std::any& payload) {
  // The pointer form of any_cast returns null on a type mismatch instead of throwing.
  const auto* s = std::any_cast<Stat>(&payload);
  if (s == nullptr) {
    vorn::dlog::Warn("TrackStats got a payload that is not a Stat");
    return vorn::event::ResultKeep;
  }
  // The log line is written under the lock so that lines appear in the order
  // of the updates.
  counts& c = theCounts();
  std::lock_guard l(c.statLock);
  // operator[] starts an unknown name at 0; for example, two calls to Inc("x") leave 2.
  const std::int64_t v = c.statistics[s->name] += s->inc;
  vorn::dlog::Info("Statisitcs map updated: ", s->name, ":", v);
  return vorn::event::ResultKeep;
}

std::int64_t TrackTimeStats(vorn::event::CID, const std::any& payload) {
  const auto* s = std::any_cast<TimedStat>(&payload);
  if (s == nullptr) {
    vorn::dlog::Warn("TrackTimeStats got a payload that is not a TimedStat");
    return vorn::event::ResultKeep;
  }
  // The time is read before the lock is taken, so time spent waiting for the lock is not counted.
  const TimePoint now = nowFn.load()();
  std::int64_t elapsed = 0;
  {
    times& t = theTimes();
    std::lock_guard l(t.statTimeLock);
    if (s->on) {
      // A second start overwrites the first. A stop does not erase the start, so a start at 0 ns
      // with stops at 5 ns and 8 ns adds 13 in total.
      t.statTimes[s->name] = now;
      return vorn::event::ResultKeep;
    }
    const auto it = t.statTimes.find(s->name);
    if (it == t.statTimes.end()) {
      vorn::dlog::Warn("Timed statistic stopped without a start: ", s->name);
      return vorn::event::ResultKeep;
    }
    elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(now - it->second).count();
  }
  // statTimeLock is released before statLock is taken: never both at once.
  counts& c = theCounts();
  std::lock_guard l(c.statLock);
  // Elapsed time goes into the same map as plain counts, so a name used both ways sums the two.
  const std::int64_t v = c.statistics[s->name] += elapsed;
  vorn::dlog::Info("Stats map updated: ", s->name, ":", v);
  return vorn::event::ResultKeep;
}

std::int64_t Statistics(const std::string& name) {
  counts& c = theCounts();
  std::lock_guard l(c.statLock);
  const auto it = c.statistics.find(name);
  // An unknown name reads 0 and does not insert an entry.
  return it == c.statistics.end() ? 0 : it->second;
}

bool IsTimed(const std::string& name) {
  times& t = theTimes();
  std::lock_guard l(t.statTimeLock);
  // Stays true after a stop, since stops never remove the start time.
  return t.statTimes.contains(name);
}

void SetNow(Now now) {
  nowFn.store(now);
}

}  // namespace trelo::stat
