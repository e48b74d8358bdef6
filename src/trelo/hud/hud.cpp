/*
 * Keeps one HUD state (the player, its elements and the scene number) behind hudLock, built by
 * InitUI and read or changed by the event handlers. Handlers that call back into the player, such
 * as the equipment refresh, copy what they need under the lock and make those calls after
 * releasing it. itemUpdate, slideInUI, radarDown and LevelStartSlide spawn waiter tasks that race
 * a timer against the hand-over signals and the clear-delays signal. Each waiter keeps the scene
 * number it started under and acts only while sceneRuns still holds for it.
 */
#include "trelo/hud/hud.h"

#include <atomic>
#include <cmath>
#include <mutex>
#include <utility>
#include <vector>

#include "task/spawn.h"
#include "trelo/tools/tool.h"
#include "vorn/alg/numeric.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"
#include "vorn/timing/timing.h"

namespace trelo::hud {

namespace render = vorn::render;
namespace event = vorn::event;
using render::Color;

// Never destroyed: waiters may still look at them while the process exits.
task::WakeAll& keycardCh = *new task::WakeAll;
task::WakeAll& deviceCh = *new task::WakeAll;
task::WakeAll& weaponCh = *new task::WakeAll;
task::WakeAll& nadeCh = *new task::WakeAll;
task::WakeAll& overrideSlideCh = *new task::WakeAll;

namespace {

constexpr Color deviceBoxColor = Color::RGBA(0, 200, 0, 255);
constexpr std::int64_t batteryHeight = 3;
constexpr std::int64_t healthHeight = 8;

// Null means the steady timers; each waiter reads this once, when it starts waiting, so SetTimers
// only affects waiters started after it.
std::atomic<task::Timers*> timers{nullptr};

task::Timers& currentTimers() {
  task::Timers* t = timers.load();
  return t != nullptr ? *t : task::SteadyTimers();
}

// The HUD state; every field is guarded by hudLock.
struct state {
  std::shared_ptr<Player> player;
  Elements e;
  std::uint64_t scene = 0;  // the clear signal's count when InitUI ran
};

// Guards the state below and also inventoryHeldOut, which slideInUI, slideAwayUI and Current touch
// only while holding it.
std::mutex hudLock;
state& hud() {
  static state& s = *new state;
  return s;
}
// Module state that no scene resets.
bool inventoryHeldOut = false;

// A scene's number is this value as InitUI saw it; sceneRuns treats the scene as ended once the
// value differs.
std::uint64_t sceneNow() {
  return vorn::timing::ClearDelayCh.Epoch();
}

// Non-positive charge gives 0. Example: 2500 gives ceil(51 × 2500 / 10000) = ceil(12.75) = 13
// pixels, and 10000 gives the full 51.
std::int64_t batteryWidth(std::int64_t b) {
  return b <= 0 ? 0 : FillWidth(batteryMaxWidth, static_cast<double>(b), playerMaxBattery);
}

// The equipment refresh gives elements new renderables outside hudLock, so
// an element's renderable is only reached through the element.
void undraw(const std::shared_ptr<ui::UI>& u) {
  if (u) u->UnDraw();
}

void setLayer(const std::shared_ptr<ui::UI>& u, std::int64_t layer) {
  if (u) u->SetLayer(layer);
}

// The element and channel of an item code.
struct item {
  std::shared_ptr<ui::UI> ui;
  task::WakeAll* ch = nullptr;
};

// An unknown code yields a null element and null channel; itemUpdate takes the null channel as the
// sign to ignore the event.
item itemOf(const Elements& e, std::int64_t code) {
  switch (code) {
    case DeviceItem:
      return {e.deviceUI, &deviceCh};
    case FirearmItem:
      return {e.weaponUI, &weaponCh};
    case GrenadeItem:
      return {e.nadeUI, &nadeCh};
    case KeycardItem:
      return {e.keycardUI, &keycardCh};
    default:
      return {};
  }
}

void slide(const std::shared_ptr<ui::UI>& u, double x) {
  if (u) u->Slide(x);
}

// The four sliding elements in their order, with their codes.
std::vector<std::pair<std::shared_ptr<ui::UI>, std::int64_t>> sliders(const Elements& e) {
  // slideInUI copies this list into its waiter, so the waiter slides these elements even if a
  // later InitUI replaces the state's.
  return {{e.keycardUI, KeycardItem},
          {e.deviceUI, DeviceItem},
          {e.weaponUI, FirearmItem},
          {e.nadeUI, GrenadeItem}};
}

// Steps 1 and 2 of the equipment refresh: the gauge's two bars.
void refreshBars(const Player& p, const tools::ammo::AmmoDisplay& d) {
  // Ammunition kinds 19 to 29 map to slots 0 to 10; for example, kind 24 reads slot 5.
  if (d.Firearm) {
    const vorn::collision::Label k = p.HudAmmoType();
    tools::ammo::Counter c;
    // Only the eleven ammunition kinds have a slot; any other kind shows 0.
    if (k >= 19 && k <= 29) c = p.HudAmmo(static_cast<std::size_t>(k - 19));
    // Update always receives a counter: a missing one is replaced by a fresh zero counter.
    if (!c) c = std::make_shared<std::atomic<std::int64_t>>(0);
    d.Firearm->Update(tools::AmmoColor(k), p.HudAmmoPerShot(), std::move(c));
  }
  if (d.Nades) {
    tools::ammo::Counter c = p.HudGrenadeAmmo();
    if (!c) c = std::make_shared<std::atomic<std::int64_t>>(0);
    d.Nades->Update(tools::AmmoColor(p.HudGrenadeType()), 1, std::move(c));
  }
}

// The equipment refresh without payload.
void refresh() {
  std::shared_ptr<Player> p;
  Elements e;
  {
    std::lock_guard l(hudLock);
    p = hud().player;
    e = hud().e;
  }
  if (!p) return;
  if (e.ammoUI) refreshBars(*p, *e.ammoUI);
  if (e.keycardUI) e.keycardUI->SetRenderable(p->GetKeycardRenderable());
  if (e.weaponUI) e.weaponUI->SetRenderable(p->GetFirearmIcon());
}

// Redraws battery bar i with width w (negated for bar 1 by the callers) in
// colour c; an empty bar stays at the HUD layer unless `always` lifts it.
void redrawBattery(const Elements& e, std::size_t i, std::int64_t w, Color c, bool always) {
  const auto& bar = e.batteryFill[i];
  if (!bar) return;
  bar->SetRenderable(render::NewColorBox(w, batteryHeight, c));
  // A zero-width bar keeps its layer (0 from InitUI, under the frame) unless `always` is set; any
  // drawn width lifts the bar to fillLayer.
  if (w != 0 || always) setLayer(bar, fillLayer);
}

// The battery handlers' shared part: `active` picks the active device's bar.
std::int64_t batteryChange(const std::any& payload, bool active) {
  const auto* b = std::any_cast<std::int64_t>(&payload);
  if (b == nullptr) return 0;
  std::lock_guard l(hudLock);
  const Elements& e = hud().e;
  const bool flip = e.leftDeviceIsOne;
  // With leftDeviceIsOne false, the active battery goes to bar 0 and the other to bar 1; after a
  // swap sets it true, the two trade bars.
  const std::size_t i = (active == flip) ? 1 : 0;
  const std::int64_t w = batteryWidth(*b);
  // Bar 1 grows leftwards from x 375, so its width is passed negated.
  redrawBattery(e, i, i == 1 ? -w : w, active ? activeBatteryColor : otherBatteryColor, false);
  return 0;
}

// Whether the scene numbered `scene` still runs.
bool sceneRuns(std::uint64_t scene) {
  return sceneNow() == scene;
}

}  // namespace

double onScreenPosition(std::int64_t item) {
  switch (item) {
    case KeycardItem:
    case DeviceItem:
      return 20;
    case FirearmItem:
      return 607;
    case GrenadeItem:
      return 575;
    default:
      return 0;
  }
}

double offScreenPosition(std::int64_t item) {
  switch (item) {
    case KeycardItem:
    case DeviceItem:
      return -65;
    case FirearmItem:
      return 692;
    case GrenadeItem:
      return 660;
    default:
      return 0;
  }
}

// Example: health 73 gives ceil(117 × 73 / 100) = ceil(85.41) = 86 pixels.
std::int64_t FillWidth(double maxWidth, double value, double maxValue) {
  return vorn::alg::TruncToInt64(std::ceil(maxWidth * value / maxValue));
}

void SetTimers(task::Timers* t) {
  timers.store(t);
}

void SetRadarActive(bool on) {
  std::lock_guard l(hudLock);
  hud().e.radarActive = on;
}

// inventoryHeldOut lives outside the state, so it is copied into the snapshot here.
Elements Current() {
  std::lock_guard l(hudLock);
  Elements e = hud().e;
  e.inventoryHeldOut = inventoryHeldOut;
  return e;
}

// Everything is built before the lock is taken and then swapped in; the previous scene's elements
// are replaced, not undrawn here.
UIRadar InitUI(std::shared_ptr<Player> player) {
  Elements e;
  UIRadar out;
  // A null player leaves the HUD state as it was.
  if (!player) return out;
  out.Points = std::make_shared<effects::RadarPoints>();
  out.Radar =
      effects::NewRadar(100, 100, out.Points, effects::RadarPoint::Of(player->HudPosition()));
  e.radarUI = ui::NewUI(0, 516, 20, out.Radar, 0);
  e.deviceUI = ui::NewUI(0, 20, 439, render::NewColorBox(32, 32, deviceBoxColor), 0);
  e.weaponUI = ui::NewUI(0, 607, 440, player->GetFirearmIcon(), 2);
  e.nadeUI = ui::NewUI(0, 575, 440, player->GetGrenadeIcon(), 2);
  e.ammoUI = tools::ammo::NewAmmoDisplay(591, 253, 1);
  refreshBars(*player, *e.ammoUI);
  // Without its picture (logged by the loader) the bar is built without the frame.
  e.healthUI = ui::NewUI(0, 256, 439, render::LoadSprite("128x16/health_bar.png"), 1);
  // A health of 0 or less shows no fill, as in playerHurt.
  const std::int64_t h = player->HudHealth();
  const std::int64_t hw =
      h <= 0 ? 0 : FillWidth(healthMaxWidth, static_cast<double>(h), playerMaxHealth);
  e.healthFill = ui::NewUI(0, 260, 445, render::NewColorBox(hw, healthHeight, healthColor), 0);
  e.batteryFill[0] = ui::NewUI(0, 269, 440, nullptr, 0);
  e.batteryFill[0]->SetRenderable(
      render::NewColorBox(batteryWidth(player->HudBattery(0)), batteryHeight, activeBatteryColor));
  // Layer 0 puts both battery bars beneath the frame at layer 1 until a handler lifts them.
  setLayer(e.batteryFill[0], 0);
  e.batteryFill[1] = ui::NewUI(0, 375, 440, nullptr, 0);
  e.batteryFill[1]->SetRenderable(render::NewColorBox(-batteryWidth(player->HudBattery(1)),
                                                      batteryHeight, initialOtherBatteryColor));
  setLayer(e.batteryFill[1], 0);
  e.keycardUI = ui::NewUI(0, 20, 339, player->GetKeycardRenderable(), 0);
  e.leftDeviceIsOne = false;

  std::lock_guard l(hudLock);
  state& s = hud();
  s.player = std::move(player);
  s.e = std::move(e);
  s.scene = sceneNow();
  return out;
}

std::int64_t deviceSwap(event::CID, const std::any& payload) {
  const auto* v = std::any_cast<std::vector<std::int64_t>>(&payload);
  if (v == nullptr || v->size() != 2) return 0;
  std::lock_guard l(hudLock);
  Elements& e = hud().e;
  // Each swap flips leftDeviceIsOne. Example: {10000, 2500} from the cleared state gives bar 0 a
  // width of 13 in the other colour and bar 1 a width of −51 in the active colour.
  const bool wasClear = !e.leftDeviceIsOne;
  e.leftDeviceIsOne = wasClear;
  const std::int64_t vals[2] = {wasClear ? (*v)[1] : (*v)[0], wasClear ? (*v)[0] : (*v)[1]};
  const std::size_t activeIdx = wasClear ? 1 : 0;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::int64_t w = batteryWidth(vals[i]) * (i == 0 ? 1 : -1);
    // `always` lifts even an empty bar above the frame.
    redrawBattery(e, i, w, i == activeIdx ? activeBatteryColor : otherBatteryColor, true);
  }
  return 0;
}

std::int64_t deviceBatteryChange(event::CID, const std::any& payload) {
  return batteryChange(payload, true);
}

std::int64_t subDeviceBatteryChange(event::CID, const std::any& payload) {
  return batteryChange(payload, false);
}

std::int64_t hideUI(event::CID, const std::any& payload) {
  const auto* show = std::any_cast<bool>(&payload);
  if (show == nullptr) return 0;
  {
    std::lock_guard l(hudLock);
    const Elements& e = hud().e;
    // True undraws the radar and the four sliding icons and false draws them again, whatever
    // radarActive says.
    for (const auto* u : {&e.radarUI, &e.keycardUI, &e.weaponUI, &e.deviceUI, &e.nadeUI}) {
      if (!*u) continue;
      if (*show) {
        undraw(*u);
      } else {
        (*u)->Draw();
      }
    }
  }
  // Runs after the lock is released, because refresh takes the lock itself.
  if (!*show) refresh();
  return 0;
}

std::int64_t playerHurt(event::CID, const std::any& payload) {
  const auto* h = std::any_cast<std::int64_t>(&payload);
  if (h == nullptr) return 0;
  std::lock_guard l(hudLock);
  const auto& fill = hud().e.healthFill;
  if (!fill) return 0;
  // A health of zero or less hides the fill instead of drawing a zero-width box.
  if (*h <= 0) {
    undraw(fill);
    return 0;
  }
  fill->SetRenderable(
      render::NewColorBox(FillWidth(healthMaxWidth, static_cast<double>(*h), playerMaxHealth),
                          healthHeight, healthColor));
  setLayer(fill, fillLayer);
  return 0;
}

std::int64_t itemUpdate(event::CID, const std::any& payload) {
  const auto* code = std::any_cast<std::int64_t>(&payload);
  if (code == nullptr) return 0;
  {
    std::lock_guard l(hudLock);
    const state& s = hud();
    const item it = itemOf(s.e, *code);
    if (it.ch == nullptr) return 0;
    slide(it.ui, onScreenPosition(*code));
    // The broadcast wakes this element's earlier waiters on their own channel, and they end
    // without sliding.
    it.ch->Broadcast();  // earlier slide-outs of this element end without sliding
    // While the inventory is held out, no slide-out waiter starts; slideInUI's waiter slides the
    // element away on release.
    if (!inventoryHeldOut && it.ui && sceneRuns(s.scene)) {
      // Both counts are taken after the broadcast above, so only later broadcasts wake the new
      // waiter.
      const std::uint64_t own = it.ch->Epoch(), over = overrideSlideCh.Epoch();
      const std::uint64_t scene = s.scene;
      const double away = offScreenPosition(*code);
      task::Spawn([u = it.ui, ch = it.ch, own, over, scene, away] {
        const auto r = task::FirstOf(currentTimers())
                           .After(slideOutDelay)
                           .Wake(*ch, own)
                           .Wake(overrideSlideCh, over)
                           .Clear(vorn::timing::ClearDelayCh, scene)
                           .Wait();
        // The timer or a wake with index 1 slides the element out; any other result, including a
        // later change of the same item, leaves it for the newer waiter.
        const bool out =
            r.what == task::FirstOf::Timer || (r.what == task::FirstOf::Woken && r.index == 1);
        if (out && sceneRuns(scene)) u->Slide(away);
      });
    }
  }
  refresh();
  return 0;
}

std::int64_t slideInUI(event::CID, const std::any&) {
  std::lock_guard l(hudLock);
  const state& s = hud();
  auto four = sliders(s.e);
  // The waiter has no timer: only the override signal or the scene's end finishes it.
  for (const auto& [u, code] : four) slide(u, onScreenPosition(code));
  if (sceneRuns(s.scene)) {
    const std::uint64_t over = overrideSlideCh.Epoch();
    const std::uint64_t scene = s.scene;
    task::Spawn([four, over, scene] {
      const auto r = task::FirstOf(currentTimers())
                         .Wake(overrideSlideCh, over)
                         .Clear(vorn::timing::ClearDelayCh, scene)
                         .Wait();
      if (r.what != task::FirstOf::Woken || !sceneRuns(scene)) return;
      for (const auto& [u, code] : four) slide(u, offScreenPosition(code));
    });
  }
  // Set last, still under the lock, so itemUpdate calls after this start no slide-out waiters of
  // their own.
  inventoryHeldOut = true;
  return 0;
}

std::int64_t slideAwayUI(event::CID, const std::any&) {
  std::lock_guard l(hudLock);
  // Releases slideInUI's waiters and, through index 1, the pending itemUpdate waiters, which then
  // slide their elements away.
  overrideSlideCh.Broadcast();
  inventoryHeldOut = false;
  return 0;
}

std::int64_t inventoryUpdate(event::CID, const std::any& payload) {
  // Only a payload that is the bool true skips the refresh; an empty payload or any other type
  // refreshes.
  if (const auto* b = std::any_cast<bool>(&payload); b != nullptr && *b) return 0;
  refresh();
  return 0;
}

std::int64_t grenadeUpdate(event::CID, const std::any& payload) {
  const auto* r = std::any_cast<std::shared_ptr<render::Renderable>>(&payload);
  // An empty any, another type or a null renderable is ignored.
  if (r == nullptr || !*r) return 0;
  std::lock_guard l(hudLock);
  const auto& nade = hud().e.nadeUI;
  if (!nade) return 0;
  nade->SetRenderable(*r);
  (*r)->UnDraw();
  return 0;
}

std::int64_t radarDown(event::CID, const std::any&) {
  std::lock_guard l(hudLock);
  state& s = hud();
  if (s.e.radarActive) {
    s.e.radarActive = false;
    undraw(s.e.radarUI);
  }
  const std::uint64_t scene = s.scene;
  if (!sceneRuns(scene)) return 0;
  // Every call starts its own timer, so after repeated EMPs the earliest timer to expire decides
  // when the radar returns.
  task::Spawn([scene] {
    const auto r = task::FirstOf(currentTimers())
                       .After(radarDownTime)
                       .Clear(vorn::timing::ClearDelayCh, scene)
                       .Wait();
    if (r.what != task::FirstOf::Timer) return;
    std::lock_guard l(hudLock);
    state& s = hud();
    // A later InitUI belongs to another scene: its radar is not ours to draw.
    if (!sceneRuns(scene) || s.scene != scene || s.e.radarActive) return;
    s.e.radarActive = true;
    if (s.e.radarUI) s.e.radarUI->Draw();
  });
  return 0;
}

std::int64_t radarTrigger(event::CID, const std::any&) {
  std::lock_guard l(hudLock);
  Elements& e = hud().e;
  if (e.radarActive) {
    undraw(e.radarUI);
  } else if (e.radarUI) {
    e.radarUI->Draw();
  }
  // The flag flips even without a radar element.
  e.radarActive = !e.radarActive;
  return 0;
}

void LevelStartSlide(std::chrono::nanoseconds d) {
  slideInUI(0, {});
  std::uint64_t scene;
  {
    std::lock_guard l(hudLock);
    // Read after slideInUI, so the waiter belongs to the same scene as the slide-in.
    scene = hud().scene;
  }
  if (!sceneRuns(scene)) return;
  task::Spawn([d, scene] {
    const auto r =
        task::FirstOf(currentTimers()).After(d).Clear(vorn::timing::ClearDelayCh, scene).Wait();
    // slideAwayUI broadcasts the override signal, which ends slideInUI's waiter and slides the
    // four icons away.
    if (r.what == task::FirstOf::Timer && sceneRuns(scene)) slideAwayUI(0, {});
  });
}

}  // namespace trelo::hud
