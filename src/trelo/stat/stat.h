// Play statistics counted from bus events, for the results screen.
//
// Game code triggers a global event named after the statistic: counted ones
// carry a Stat (how much to add), timed ones a TimedStat (start or stop):
//
//   stat::Inc("ShotFired");           // Stat{"ShotFired", 1}
//   stat::TriggerOn("Running");       // TimedStat{"Running", true}
//
// The game-level scene binds TrackStats and TrackTimeStats globally to the
// names it tracks; they add counts, and for timed statistics the time between
// start and stop in nanoseconds, into the process-wide statistics, which are
// never cleared. A name nobody bound is triggered and nothing is counted.
//
// All functions may be called from any task. The counts and the start times
// are guarded by two locks that are never held together.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <string>

#include "vorn/event/cid.h"

namespace trelo::stat {

// Payload of a counted statistic.
struct Stat {
  std::string name;
  std::int64_t inc = 0;
};

// Payload of a timed statistic: on starts the clock, !on stops it.
struct TimedStat {
  std::string name;
  bool on = false;
};

// Triggers the global event name with Stat{name, inc}.
void Trigger(const std::string& name, std::int64_t inc);
// Trigger(name, 1).
void Inc(const std::string& name);
// Triggers the global event name with TimedStat{name, on}.
void TriggerTimed(const std::string& name, bool on);
void TriggerOn(const std::string& name);
void TriggerOff(const std::string& name);

// Handlers that count a statistic whenever the event they are bound to
// runs: each call does Trigger(name, inc) (TriggerTimed(name, on)) and keeps
// its binding.
vorn::event::Bindable Bind(const std::string& name, std::int64_t inc);
vorn::event::Bindable TimedBind(const std::string& name, bool on);
vorn::event::Bindable TimedOn(const std::string& name);
vorn::event::Bindable TimedOff(const std::string& name);

// The handler for counted statistics: adds a Stat's inc to its name.
// Another payload is ignored with a warning. Always returns 0.
std::int64_t TrackStats(vorn::event::CID id, const std::any& payload);
// The handler for timed statistics. A start records now as the name's start
// (a start while running moves it); a stop adds the time since the latest
// start, which stays recorded, so a second stop adds the time since the same
// start again. A stop for a name never started adds nothing (warning), as
// does another payload. Always returns 0.
std::int64_t TrackTimeStats(vorn::event::CID id, const std::any& payload);

// The count of name, or for a timed statistic its total in nanoseconds; 0
// for a name never added to.
std::int64_t Statistics(const std::string& name);
// Whether a start was ever recorded for name.
bool IsTimed(const std::string& name);

// The clock timed statistics read; steady_clock::now unless replaced (tests).
using Now = std::chrono::steady_clock::time_point (*)();
void SetNow(Now now);

}  // namespace trelo::stat
