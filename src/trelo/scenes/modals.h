// The two panels that interrupt play in the level scenes: the pause text and
// the death panel.
//
//   event::GlobalBind(scenes::pause, "KeyDownP");            // hub and level
//   event::GlobalBind(scenes::DeathModal([p = player] { p->SetDead(); }),
//                     "PlayerDead");                          // level only
//
// P flips `paused` and triggers the global "Pause" with the new value (the
// player, its only listener, freezes or resumes); while paused, "Paused"
// shows centred in the view on the world level at layer 5. `paused`
// survives scene changes: after a level ended while paused, the next P only
// resumes.
//
// The death panel shows "Game Over", the campaign's progress as a line with
// one tick per level, and a "Continue" button whose release calls the
// scene's callback (which sets the player's Dead, ending the level). What it
// draws and binds belongs to the scene and goes with it.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "trelo/ui/ui.h"
#include "vorn/event/cid.h"
#include "vorn/render/text.h"

namespace trelo::scenes {

// The game is paused; never reset by a scene.
extern std::atomic<bool> paused;

// The "Paused" text made at the last pause, or null.
std::shared_ptr<vorn::render::Text> PauseText();

// "KeyDownP": flips `paused` in one atomic step, triggers "Pause" with the
// new value, then shows the text when pausing or marks the last one undrawn
// when resuming. Returns 0.
std::int64_t pause(vorn::event::CID id, const std::any& payload);

// What the death panel made, for the scene and for tests.
struct DeathPanel {
  std::shared_ptr<ui::UI> panel;
  std::shared_ptr<vorn::render::Text> title;
  std::shared_ptr<vorn::render::Renderable> toGo;     // purple part of the line
  std::shared_ptr<vorn::render::Renderable> cleared;  // green part of the line
  std::vector<std::shared_ptr<vorn::render::Renderable>> ticks;
  std::shared_ptr<ui::TextBox> button;  // "Continue"
};

// Draws the death panel on the screen level for the campaign progress
// (zonesCleared of totalZones) and binds the button's "MouseReleaseOn" to
// onContinue. A non-positive totalZones draws no ticks.
DeathPanel ShowDeathPanel(std::int64_t zonesCleared, std::int64_t totalZones,
                          std::function<void()> onContinue);

// The "PlayerDead" handler: ShowDeathPanel for the campaign's zonesCleared
// and totalZones, the button calling setDead. The handler returns 0.
vorn::event::Bindable DeathModal(std::function<void()> setDead);

// A measured text width (1/64 pixel) rounded to whole pixels.
constexpr std::int64_t RoundedWidth(std::int64_t w) {
  return (w + 32) >> 6;
}

}  // namespace trelo::scenes
