/*
 * Handles the two panels that interrupt play: the pause toggle with its centred "Paused" text, and
 * the death panel with its campaign progress line and "Continue" button. pause flips the shared
 * `paused` flag and the text together under pauseMu, and PauseText reads the text under the same
 * lock. DeathModal wraps ShowDeathPanel as a "PlayerDead" handler. It reads the campaign counters
 * at the moment the event arrives.
 */
#include "trelo/scenes/modals.h"

#include <cmath>
#include <mutex>
#include <utility>

#include "trelo/class/fonts.h"
#include "trelo/scenes/scenes.h"
#include "vorn/event/bus.h"
#include "vorn/render/primitives.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace trelo::scenes {

namespace event = vorn::event;
namespace render = vorn::render;
using render::Color;

std::atomic<bool> paused{false};

namespace {

// Guards pauseText, and makes a flip and its text one step, so that two
// presses handled at once leave the text matching `paused`.
std::mutex pauseMu;
std::shared_ptr<render::Text> pauseText;

// Null when no font manager is set or it has no font of that name.
std::shared_ptr<render::Font> font(const char* name) {
  const auto fonts = class_::Fonts();
  return fonts ? fonts->Get(name) : nullptr;
}

}  // namespace

std::shared_ptr<render::Text> PauseText() {
  std::lock_guard lock(pauseMu);
  return pauseText;
}

// "Pause" is triggered before any text work, so listeners hear of the flip even when no font is
// available.
std::int64_t pause(event::CID, const std::any&) {
  std::lock_guard lock(pauseMu);
  // Every flip happens under the lock, so load and store make one step.
  const bool now = !paused.load();
  paused.store(now);
  event::Trigger("Pause", now);
  if (!now) {
    // The text is marked undrawn rather than dropped, so PauseText still returns the last one.
    if (pauseText) pauseText->SetLayer(render::UndrawnLayer);
    return event::ResultKeep;
  }
  const auto f = font("game");
  // Without the "game" font the game is still paused, but no text is shown.
  if (!f) return event::ResultKeep;
  const auto view = vorn::ViewPos.Load();
  // The text is placed at the centre of the current view: view {100, 40} on 640x480 gives (420,
  // 280) before Center.
  auto t = f->NewStrText("Paused", static_cast<double>(view.X + vorn::ScreenWidth / 2),
                         static_cast<double>(view.Y + vorn::ScreenHeight / 2));
  t->Center();
  pauseText = t;
  ui::Draw(std::move(t), 5);
  return event::ResultKeep;
}

DeathPanel ShowDeathPanel(std::int64_t zonesCleared, std::int64_t totalZones,
                          std::function<void()> onContinue) {
  DeathPanel d;
  d.panel =
      ui::NewUI(0, 200, 160, render::NewColorBox(200, 200, Color::RGBA(250, 100, 100, 255)), 0);

  const auto menu = font("menu");
  if (menu) {
    const std::int64_t w = RoundedWidth(menu->MeasureString("Game Over"));
    d.title = menu->NewStrText("Game Over", static_cast<double>(300 - w / 2), 190);
    ui::StaticDraw(d.title, 60001);
  }

  // With two zones, step is 84, and one cleared zone puts c at 216 + 84 = 300.
  const double step = 168.0 / static_cast<double>(totalZones);
  const double c = 216 + static_cast<double>(zonesCleared) * step;
  const Color purple = Color::RGBA(100, 0, 100, 255);
  // The 2-pixel gaps at c on each side keep the purple and green parts from meeting.
  d.toGo = render::NewThickLine(c + 2, 264, 383, 264, purple, 2);
  ui::StaticDraw(d.toGo, 60001);
  d.cleared = render::NewThickLine(217, 264, c - 2, 264, Color::RGBA(0, 255, 0, 255), 2);
  ui::StaticDraw(d.cleared, 60001);
  // A campaign without levels has no finite positive step to walk by.
  if (totalZones > 0) {
    // Ticks run from one step past the start up to 385. For two zones they fall at 300 and 384,
    // and each is green when it lies at or before c + 1.
    for (double x = 216 + step; x <= 385; x += step) {
      auto tick = render::NewThickLine(x, 260, x, 268,
                                       x <= c + 1 ? Color::RGBA(100, 255, 100, 255) : purple, 1);
      ui::StaticDraw(tick, 60002);
      d.ticks.push_back(std::move(tick));
    }
  }

  const std::int64_t w = menu ? RoundedWidth(menu->MeasureString("Continue")) : 0;
  // (160 - w) / 2 centres the label in the 160-wide button.
  d.button = ui::NewTextBox(0, 220, 308, 160, 32, static_cast<double>((160 - w) / 2), 8, menu,
                            render::NewColorBox(160, 32, Color::RGBA(90, 90, 90, 255)), 1);
  if (d.button->Text) d.button->Text->SetString("Continue");
  d.button->Bind(
      [onContinue = std::move(onContinue)](event::CID, const std::any&) {
        // A null callback turns the release into a no-op.
        if (onContinue) onContinue();
        return event::ResultKeep;
      },
      "MouseReleaseOn");
  return d;
}

event::Bindable DeathModal(std::function<void()> setDead) {
  return [setDead = std::move(setDead)](event::CID, const std::any&) {
    // The returned DeathPanel is not kept here. What matters is what ShowDeathPanel draws and
    // binds.
    ShowDeathPanel(zonesCleared, totalZones, setDead);
    return event::ResultKeep;
  };
}

}  // namespace trelo::scenes
