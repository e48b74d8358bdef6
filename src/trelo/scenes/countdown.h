// The game level's alarm clock, level timer and music.
//
// An "Alert" from any character starts an alert: a 499-frame countdown shown
// at (300, 50), the music switched to "alert3.wav" and one "AlertTriggered"
// counted. When it runs out the level triggers "Caution" and counts 999 more
// frames; then "AlertOff", and "level3.wav" plays again. Independently the
// level time counts down from the level's start and triggers "LevelSweep"
// once when it reaches 0.
//
// A level scene drives it like this:
//
//   // start function
//   scenes::StartCountdowns(6000);       // level music, counters, level-time display
//   scenes::BindCountdowns();            // or bind the two handlers from a table:
//   //   "Alert" -> alertHandler, "EnterFrame" -> levelTimeTicker (both global)
//   // end function
//   scenes::EndCountdowns();             // music stopped, the level marked over
//
// alertTicker and cautionTicker bind and unbind themselves; the scene's end
// drops them with the bus. Once EndCountdowns has run, a handler still in
// flight from the ended level switches no music and starts no alert, so no
// alert track outlives its level.
//
// Every value here may be touched from any task: the counters are atomic,
// everything else (the state of the alert, the displays, the music) is
// guarded by alertTriggerMutex. Sound stops never wait while holding it.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "vorn/audio/audio.h"
#include "vorn/event/cid.h"

namespace trelo::scenes {

// Frames left of the alert; -10 while no alert or caution runs (any value of
// -5 or below means idle). Shown at (300, 50) during an alert.
extern std::atomic<std::int64_t> alertCountdown;
// Frames left of the caution; shown at (300, 50) during a caution.
extern std::atomic<std::int64_t> cautionCountdown;
// Frames left of the level time, shown at (400, 50); -10 before any level.
extern std::atomic<std::int64_t> levelTime;
// The alert lock.
extern std::mutex alertTriggerMutex;

// The music playing now; null when none plays (before any level, after a
// level's end, or when the last track was missing from the sound cache).
std::shared_ptr<vorn::audio::Audio> Music();

// Starts a level's countdowns: marks the level running, stops any music and
// starts "level3.wav" through the sound font "music", leaves the alert idle,
// sets levelTime to frames and shows it at (400, 50) in the "game" font,
// layer 0 of the screen level. A frames of 0 or below gives "LevelSweep" on
// the first tick.
void StartCountdowns(std::int64_t frames);
// Binds alertHandler to "Alert" and levelTimeTicker to "EnterFrame",
// globally.
void BindCountdowns();
// Ends the level's countdowns: under the alert lock marks the level over and
// takes the music; then stops it once its play has started. Afterwards no
// alert or caution switches the music until the next StartCountdowns.
void EndCountdowns();

// "Alert": in idle starts the alert (ticker, statistic, display, alert
// music); during an alert sets the count back to 499; during a caution, or
// once the level is over, does nothing. Returns 0.
std::int64_t alertHandler(vorn::event::CID id, const std::any& payload);
// "EnterFrame" during an alert: counts down; at 0 triggers "Caution", shows
// cautionCountdown from 999, binds cautionTicker and unbinds itself (3).
std::int64_t alertTicker(vorn::event::CID id, const std::any& payload);
// "EnterFrame" during a caution: counts down; at 0 hides the display,
// triggers "AlertOff", returns to idle, switches back to the level music
// (unless the level is over) and unbinds itself (3).
std::int64_t cautionTicker(vorn::event::CID id, const std::any& payload);
// "EnterFrame" of the level: counts levelTime down; at 0 hides its display,
// triggers "LevelSweep" and unbinds itself (3), only once per level.
std::int64_t levelTimeTicker(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::scenes
