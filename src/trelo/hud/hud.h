// The heads-up display of the scenes in which the player walks: a radar, a
// device box, keycard, firearm and grenade icons that slide in from the
// screen edges when their item changes, the ammunition gauge, the health bar
// with its fill and the two device battery bars, all on the screen-fixed
// level of the draw stack.
//
// How a scene uses it, after it has made the player and copied the carried
// equipment in:
//
//   auto radar = hud::InitUI(player);              // builds every element
//   hud::SetRadarActive(true);
//   event::GlobalBind(hud::deviceSwap, "DeviceSwap");   // and the other handlers
//   hud::inventoryUpdate(0, {});                   // the hub: draw the gauge once
//   hud::LevelStartSlide(5s);                      // a level: icons in, away after 5 s
//
// Tear-down needs nothing of the scene: the elements, their bindings and
// slides go with the scene's draw stack and bus, and every waiter the HUD
// starts (slide-outs, the held-out waiter, the radar's restore timer, the
// level-start release) ends on the clear-delays signal. Each waiter also
// carries the number of the scene that started it (the clear signal's count
// at InitUI) and acts only while that scene runs, so none acts after its
// scene has ended even if it began to wait just after the end.
//
// Handlers run on the bus's tasks next to the waiters; the flags and the
// elements' pictures are guarded by one HUD lock, never held while a task
// waits.
#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "task/first.h"
#include "task/signal.h"
#include "trelo/effects/radar.h"
#include "trelo/tools/ammo/ammo.h"
#include "trelo/ui/ui.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"
#include "vorn/render/image.h"
#include "vorn/render/renderable.h"

namespace trelo::hud {

// Item codes of "ItemUpdate".
inline constexpr std::int64_t DeviceItem = 7;
inline constexpr std::int64_t FirearmItem = 11;
inline constexpr std::int64_t GrenadeItem = 16;
inline constexpr std::int64_t KeycardItem = 35;

inline constexpr double healthMaxWidth = 117;
inline constexpr double playerMaxHealth = 100;
inline constexpr double batteryMaxWidth = 51;
inline constexpr double playerMaxBattery = 10000;

// Colours of the fills.
inline constexpr vorn::render::Color healthColor = vorn::render::Color::RGBA(200, 0, 0, 200);
inline constexpr vorn::render::Color activeBatteryColor =
    vorn::render::Color::RGBA(248, 224, 0, 255);
// The other device's bar as InitUI builds it, and as the handlers redraw it.
inline constexpr vorn::render::Color initialOtherBatteryColor =
    vorn::render::Color::RGBA(248, 148, 0, 255);
inline constexpr vorn::render::Color otherBatteryColor =
    vorn::render::Color::RGBA(248, 158, 10, 255);

// Layers of the screen-fixed level: the fills lie under the frame at level
// start and above it (fillLayer) once a handler has redrawn them.
inline constexpr std::int64_t fillLayer = 49999;
inline constexpr std::int64_t hudLayer = 50000;

// The x positions of the four sliding elements by item code, on screen and
// off it; 0 for a code without an element.
double onScreenPosition(std::int64_t item);
double offScreenPosition(std::int64_t item);

// How long an item stays in view after its change.
inline constexpr std::chrono::seconds slideOutDelay{4};
// How long an EMP keeps the radar down.
inline constexpr std::chrono::seconds radarDownTime{10};

// ceil(maxWidth × value / maxValue) as a whole number of pixels.
std::int64_t FillWidth(double maxWidth, double value, double maxValue);

// What the HUD reads of the player; the player record answers to it. Called
// from handler tasks, so every call must be safe from any task.
class Player {
 public:
  virtual ~Player() = default;

  // Health.
  virtual std::int64_t HudHealth() const = 0;
  // The battery (Ammo) of the device in slot 0 or 1; 0 for a free slot.
  virtual std::int64_t HudBattery(std::size_t slot) const = 0;
  // Copies of the active firearm's and the current grenade's icons, and the
  // keycard icon; may be null.
  virtual std::shared_ptr<vorn::render::Renderable> GetFirearmIcon() const = 0;
  virtual std::shared_ptr<vorn::render::Renderable> GetGrenadeIcon() const = 0;
  virtual std::shared_ptr<vorn::render::Renderable> GetKeycardRenderable() const = 0;
  // The active firearm's ammunition kind and what one shot takes.
  virtual vorn::collision::Label HudAmmoType() const = 0;
  virtual std::int64_t HudAmmoPerShot() const = 0;
  // The watched count of ammunition slot i (kind − 19), 0 to 10.
  virtual tools::ammo::Counter HudAmmo(std::size_t i) const = 0;
  // The current grenade's kind and its watched charge count (null when no
  // grenade is current).
  virtual vorn::collision::Label HudGrenadeType() const = 0;
  virtual tools::ammo::Counter HudGrenadeAmmo() const = 0;
  // The player's live position (its storage), which the radar centres on.
  virtual vorn::physics::Vector HudPosition() const = 0;
};

// The radar InitUI made and the point table enemies register on.
struct UIRadar {
  std::shared_ptr<effects::Radar> Radar;
  std::shared_ptr<effects::RadarPoints> Points;
};

// Builds the elements for player on the screen-fixed level, each at its
// top-left corner and layer: the radar (516, 20) at 0, the device box
// (20, 439) at 0, the firearm (607, 440) and grenade (575, 440) icons at 2,
// the ammunition gauge (591, 253) at 1 with its bars refreshed, the health
// bar's frame (256, 439) at 1, the health fill (260, 445) and the two
// battery bars (269, 440) and (375, 440, growing leftwards) at 0 beneath the
// frame, and the keycard icon (20, 339) at 0. Clears leftDeviceIsOne, takes
// the running scene's number and returns the radar (null without a player).
UIRadar InitUI(std::shared_ptr<Player> player);

// The handlers, bound globally by the scenes; each returns 0. A payload of
// another type than the event's own is ignored.
// "DeviceSwap": std::vector<std::int64_t> {new active battery, other battery}.
std::int64_t deviceSwap(vorn::event::CID id, const std::any& payload);
// "DeviceBatteryChange": std::int64_t, the active device's battery.
std::int64_t deviceBatteryChange(vorn::event::CID id, const std::any& payload);
// "SubDeviceBatteryChange": std::int64_t, the other device's battery.
std::int64_t subDeviceBatteryChange(vorn::event::CID id, const std::any& payload);
// "HideUI": bool, true when the inventory screen opens.
std::int64_t hideUI(vorn::event::CID id, const std::any& payload);
// "PlayerHurt": std::int64_t, the player's health.
std::int64_t playerHurt(vorn::event::CID id, const std::any& payload);
// "ItemUpdate": std::int64_t, an item code.
std::int64_t itemUpdate(vorn::event::CID id, const std::any& payload);
// "InventoryHeld" and "InventoryReleased": no payload.
std::int64_t slideInUI(vorn::event::CID id, const std::any& payload);
std::int64_t slideAwayUI(vorn::event::CID id, const std::any& payload);
// "EquipmentChange": none or bool; true does nothing.
std::int64_t inventoryUpdate(vorn::event::CID id, const std::any& payload);
// "GrenadeUpdate": std::shared_ptr<vorn::render::Renderable>, the new icon.
std::int64_t grenadeUpdate(vorn::event::CID id, const std::any& payload);
// "RadarDown" and "RadarTrigger": no payload.
std::int64_t radarDown(vorn::event::CID id, const std::any& payload);
std::int64_t radarTrigger(vorn::event::CID id, const std::any& payload);

// The level's start: slideInUI at once and slideAwayUI after d, unless the
// scene ends first. Returns at once.
void LevelStartSlide(std::chrono::nanoseconds d);

void SetRadarActive(bool on);

// The hand-over signals of the slides, made once per process: one per
// sliding element and overrideSlideCh for all of them. Waking all waiters
// (Broadcast) reaches every waiter started before it and never blocks.
extern task::WakeAll& keycardCh;
extern task::WakeAll& deviceCh;
extern task::WakeAll& weaponCh;
extern task::WakeAll& nadeCh;
extern task::WakeAll& overrideSlideCh;

// The timers the waiters use: the steady clock unless a test installs its
// own (null restores it).
void SetTimers(task::Timers* t);

// A snapshot of the HUD state, for the scenes and tests.
struct Elements {
  std::shared_ptr<ui::UI> radarUI, deviceUI, weaponUI, nadeUI, keycardUI, healthUI, healthFill;
  std::shared_ptr<ui::UI> batteryFill[2];
  std::shared_ptr<tools::ammo::AmmoDisplay> ammoUI;
  bool leftDeviceIsOne = false;
  bool radarActive = false;
  bool inventoryHeldOut = false;
};
Elements Current();

}  // namespace trelo::hud
