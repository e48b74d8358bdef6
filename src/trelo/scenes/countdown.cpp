#include "trelo/scenes/countdown.h"

#include <string>
#include <utility>

#include "task/spawn.h"
#include "trelo/class/fonts.h"
#include "trelo/class/soundfonts.h"
#include "trelo/stat/stat.h"
#include "trelo/ui/ui.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"

namespace trelo::scenes {

namespace event = vorn::event;
namespace audio = vorn::audio;

std::atomic<std::int64_t> alertCountdown{-10};
std::atomic<std::int64_t> cautionCountdown{0};
std::atomic<std::int64_t> levelTime{-10};
std::mutex alertTriggerMutex;

namespace {

constexpr std::int64_t alertFrames = 499;
constexpr std::int64_t cautionFrames = 999;
constexpr std::int64_t idleCount = -10;

enum class alertState { idle, alert, caution };

// Everything below is guarded by alertTriggerMutex.
alertState state = alertState::idle;
bool levelOver = true;  // no level runs before the first start
bool sweepDone = false;
std::shared_ptr<ui::UI> alertUI;
std::shared_ptr<ui::UI> levelTimeUI;
std::shared_ptr<audio::Audio> music;
tresk::audio::PlayHandoff musicStarted;  // the outcome of music's play

// The displays read the counters through shared pointers; the counters are
// never destroyed, so the pointers own nothing.
std::shared_ptr<const std::atomic<std::int64_t>> shown(const std::atomic<std::int64_t>& v) {
  return {std::shared_ptr<void>{}, &v};
}

// Decrements v by one when it is above 0 and says whether it did. A
// concurrent store (an alert's reset to 499, the console's level time) is
// never overwritten: the decrement applies to the value it read or retries.
bool countDown(std::atomic<std::int64_t>& v) {
  std::int64_t cur = v.load();
  while (cur > 0) {
    if (v.compare_exchange_weak(cur, cur - 1)) return true;
  }
  return false;
}

void hide(const std::shared_ptr<ui::UI>& e) {
  if (e) e->SetRenderable(nullptr);
}

// A counter display at (x, 50) in the "game" font, layer 0 of the screen
// level; null while the fonts are not made.
std::shared_ptr<ui::UI> counterDisplay(const std::atomic<std::int64_t>& v, double x) {
  const auto fonts = class_::Fonts();
  if (!fonts) return nullptr;
  return ui::NewIntText(fonts->Get("game"), shown(v), x, 50, 0);
}

// Stops m once its play has started: a stop that ran before the play's task
// had started the buffer would be undone by it and leave the track looping.
void stopWhenStarted(const std::shared_ptr<audio::Audio>& m,
                     const tresk::audio::PlayHandoff& started) {
  if (!m) return;
  if (started) {
    if (auto outcome = started->Recv(); outcome && *outcome) {
      vorn::dlog::Error("Music play failed", **outcome);
    }
  }
  if (auto err = m->Stop()) vorn::dlog::Error("Music stop failed", *err);
}

// Stops the current music (on a task of its own, so the lock is not held
// while it waits for the play to start) and plays file through the sound
// font "music". A file missing from the sound cache is logged and leaves no
// music. Called with alertTriggerMutex held.
void switchMusicLocked(const std::string& file) {
  if (music) {
    task::Spawn(
        [m = std::move(music), started = std::move(musicStarted)] { stopWhenStarted(m, started); });
  }
  music = nullptr;
  musicStarted = nullptr;
  auto data = audio::GetSound(file);
  if (!data) {
    vorn::dlog::Error(data.error(), file);
    return;
  }
  const auto fonts = class_::SoundFonts();
  auto font = fonts ? fonts->Get("music") : nullptr;
  if (!font) {
    vorn::dlog::Error("No music sound font for", file);
    return;
  }
  music = audio::New(std::move(font), std::move(*data));
  musicStarted = music->Play();
}

}  // namespace

std::shared_ptr<audio::Audio> Music() {
  std::lock_guard lock(alertTriggerMutex);
  return music;
}

void StartCountdowns(std::int64_t frames) {
  std::lock_guard lock(alertTriggerMutex);
  levelOver = false;
  sweepDone = false;
  state = alertState::idle;
  switchMusicLocked("level3.wav");
  alertCountdown = idleCount;
  levelTime = frames;
  // The displays of an earlier level went with its scene; forget them so
  // the first alert undraws nothing of this one.
  alertUI = nullptr;
  levelTimeUI = counterDisplay(levelTime, 400);
}

void BindCountdowns() {
  event::GlobalBind(alertHandler, "Alert");
  event::GlobalBind(levelTimeTicker, "EnterFrame");
}

void EndCountdowns() {
  std::shared_ptr<audio::Audio> m;
  tresk::audio::PlayHandoff started;
  {
    std::lock_guard lock(alertTriggerMutex);
    levelOver = true;
    state = alertState::idle;
    alertCountdown = idleCount;
    m = std::move(music);
    started = std::move(musicStarted);
    music = nullptr;
    musicStarted = nullptr;
  }
  stopWhenStarted(m, started);
}

std::int64_t alertHandler(event::CID, const std::any&) {
  std::lock_guard lock(alertTriggerMutex);
  if (levelOver) return event::ResultKeep;
  switch (state) {
    case alertState::caution:
      return event::ResultKeep;
    case alertState::alert:
      alertCountdown = alertFrames;
      return event::ResultKeep;
    case alertState::idle:
      break;
  }
  event::GlobalBind(alertTicker, "EnterFrame");
  stat::Inc("AlertTriggered");
  hide(alertUI);
  alertUI = counterDisplay(alertCountdown, 300);
  switchMusicLocked("alert3.wav");
  alertCountdown = alertFrames;
  state = alertState::alert;
  return event::ResultKeep;
}

std::int64_t alertTicker(event::CID, const std::any&) {
  if (countDown(alertCountdown)) return event::ResultKeep;
  std::lock_guard lock(alertTriggerMutex);
  if (state != alertState::alert) return event::ResultUnbindSelf;
  // An alert may have reset the count since it was read.
  if (alertCountdown.load() > 0) return event::ResultKeep;
  event::Trigger("Caution");
  hide(alertUI);
  alertUI = counterDisplay(cautionCountdown, 300);
  cautionCountdown = cautionFrames;
  state = alertState::caution;
  event::GlobalBind(cautionTicker, "EnterFrame");
  return event::ResultUnbindSelf;
}

std::int64_t cautionTicker(event::CID, const std::any&) {
  if (countDown(cautionCountdown)) return event::ResultKeep;
  std::lock_guard lock(alertTriggerMutex);
  if (state != alertState::caution) return event::ResultUnbindSelf;
  hide(alertUI);
  event::Trigger("AlertOff");
  alertCountdown = idleCount;
  state = alertState::idle;
  if (!levelOver) switchMusicLocked("level3.wav");
  return event::ResultUnbindSelf;
}

std::int64_t levelTimeTicker(event::CID, const std::any&) {
  if (countDown(levelTime)) return event::ResultKeep;
  std::lock_guard lock(alertTriggerMutex);
  if (sweepDone) return event::ResultUnbindSelf;
  sweepDone = true;
  hide(levelTimeUI);
  event::Trigger("LevelSweep");
  return event::ResultUnbindSelf;
}

}  // namespace trelo::scenes
