/*
 * Builds the six carried devices and the empty slot, and draws a device's inventory box and panel.
 * Each factory goes through make, which sets a full charge, a 32 by 32 icon box in the device's
 * colour, a Usage (0 for battery devices, OneShotUsage otherwise), the two actions and, for each
 * sound file named, a sound on the "game" entry of the sound fonts. Activate and Deactivate play
 * the matching sound first and then run the stored action. The one-shot devices get their action
 * from triggers, which fires a global event and may bump a stat. ActiveRender and BindRender both
 * go through panel, which starts from InactiveRender's two boxes, swaps in a larger background and
 * adds the wrapped description and the name; only BindRender makes the icon box clickable.
 */
#include "trelo/tools/devices/device.h"

#include <utility>

#include "trelo/class/soundfonts.h"
#include "trelo/stat/stat.h"
#include "trelo/ui/ui.h"
#include "vorn/event/bus.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/primitives.h"

namespace trelo::tools::devices {

using vorn::render::Color;
using vorn::render::Font;

// Stored true by the IR goggles' activate action and false by their deactivate action; atomic
// because other tasks read it.
std::atomic<bool> IR_IN_USE{false};

namespace {

// Shared by the small box's background and the panel's background.
constexpr Color boxColor = Color::RGBA(60, 150, 80, 255);
// Description lines: bytes per line and the step between lines.
constexpr std::int64_t descLine = 19;
// With these, the fake-death pill's 70-byte description becomes lines of 19, 19, 19 and 13 bytes,
// as the tests check.
constexpr double descStep = 12;

// The sound of a cached file on the "game" font; none when either is missing.
std::shared_ptr<vorn::audio::Audio> sound(const std::string& file) {
  const auto fonts = class_::SoundFonts();
  auto font = fonts ? fonts->Get("game") : nullptr;
  auto data = vorn::audio::GetSound(file);
  // Either part missing leaves the device silent, and play then skips the null sound.
  if (!font || !data) return nullptr;
  return vorn::audio::New(std::move(font), std::move(*data));
}

// Play's result is discarded, so a failed sound never stops the action that follows it in Activate
// or Deactivate.
void play(const std::shared_ptr<vorn::audio::Audio>& s) {
  if (s) (void)s->Play();
}

// Shared builder of all six devices. A one-shot device costs OneShotUsage per use, a fifth of
// FullBattery; a battery device costs 0 here. A null sound name means no sound.
Device make(std::string name, Color icon, std::string desc, bool battery, Action on, Action off,
            const char* onSound, const char* offSound) {
  Device d;
  d.Name = std::move(name);
  d.Icon = vorn::render::NewColorBox(32, 32, icon);
  // Zero offset: a display renderable, once set, sits exactly on SetDisplayPos's point.
  d.offset = vorn::physics::NewVector(0, 0);
  d.Ammo = FullBattery;
  d.Desc = std::move(desc);
  d.activate = std::move(on);
  d.deactivate = std::move(off);
  d.HasBattery = battery;
  d.Usage = battery ? 0 : OneShotUsage;
  if (onSound) d.activateSound = sound(onSound);
  if (offSound) d.deactivateSound = sound(offSound);
  return d;
}

// The event and stat names are moved into the closure, so every copy of the device fires the same
// event on each use; an empty statName skips the stat.
Action triggers(std::string event, std::string statName = {}) {
  return [event = std::move(event), statName = std::move(statName)](Device&) {
    vorn::event::Trigger(event);
    if (!statName.empty()) stat::Inc(statName);
  };
}

// Deactivate action of the one-shot devices: deactivating them changes nothing.
void nothing(Device&) {}

// The device panel; bind makes the icon box clickable.
Drawn panel(Device& d, double x, double y, std::int64_t l,
            const std::vector<std::shared_ptr<Font>>& fonts, bool bind) {
  // out.second[0] is the icon box and out.second[1] the background, the order InactiveRender
  // always gives.
  Drawn out = d.InactiveRender(x, y, l, fonts);
  if (bind) {
    // The icon box is used as its CID to bind deviceBoxClicked to mouse releases on it; only
    // BindRender passes bind.
    static_cast<const vorn::event::CID&>(*out.second[0]).Bind(deviceBoxClicked, "MouseReleaseOn");
  }
  auto& bg = out.second[1];
  if (bg->R) bg->R->UnDraw();
  // The 52 by 52 renderable is undrawn and replaced by a 160 by 64 one; the box's mouse space is
  // left as it was, so it stays 52 wide.
  bg->R = vorn::render::NewColorBox(160, 64, boxColor);
  // For (100, 50) the background sits at (90, 27), 12 pixels above the small box's 39.
  bg->SetPos(x - 10, y - 23);
  ui::StaticDraw(bg->R, l);
  // Without a font there is nothing to write with.
  if (fonts.empty() || !fonts[0]) return out;
  const auto& f = fonts[0];
  // Description lines start 40 pixels right of the icon, on layer l + 1 above the background on l.
  for (auto& line : f->NewStrText(d.Desc, x + 40, y + 3)->Wrap(descLine, descStep)) {
    ui::StaticDraw(line, l + 1);
    out.first.push_back(std::move(line));
  }
  // The name goes 10 pixels above the icon and is appended last, so callers find it at the back of
  // out.first.
  auto name = f->NewStrText(d.Name, x, y - 10);
  ui::StaticDraw(name, l + 1);
  out.first.push_back(std::move(name));
  return out;
}

}  // namespace

// No charge check here; the carrier decides whether a use is allowed and pays Usage.
void Device::Activate() {
  play(activateSound);
  if (activate) activate(*this);
}

void Device::Deactivate() {
  play(deactivateSound);
  if (deactivate) deactivate(*this);
}

void Device::SetDisplayPos(double x, double y) {
  // None of the six factories sets r, so this does nothing unless a caller supplies one.
  if (r) r->SetPos(x + offset.X(), y + offset.Y());
}

Drawn Device::InactiveRender(double x, double y, std::int64_t l,
                             const std::vector<std::shared_ptr<Font>>&) {
  Drawn out;
  // Always two boxes, icon then background, so panel and callers can index 0 and 1. Without an
  // Icon (NoDevice) a 1 by 1 empty box keeps the icon's place.
  if (Icon) {
    out.second.push_back(ui::NewBox(0, x, y, 32, 32, Icon->Copy(), l + 1));
  } else {
    out.second.push_back(ui::NewBox(0, x, y, 1, 1, vorn::render::EmptyRenderable(), l + 1));
  }
  // 10 left of and 11 above (x, y): for (100, 50) the background starts at (90, 39) around the
  // 32-pixel icon.
  out.second.push_back(
      ui::NewBox(0, x - 10, y - 11, 52, 52, vorn::render::NewColorBox(52, 52, boxColor), l));
  return out;
}

Drawn Device::ActiveRender(double x, double y, std::int64_t l,
                           const std::vector<std::shared_ptr<Font>>& fonts) {
  return panel(*this, x, y, l, fonts, false);
}

Drawn Device::BindRender(double x, double y, std::int64_t l,
                         const std::vector<std::shared_ptr<Font>>& fonts) {
  return panel(*this, x, y, l, fonts, true);
}

// The button is read from the last mouse event, not from the payload. ResultKeep keeps the binding
// for later clicks.
std::int64_t deviceBoxClicked(vorn::event::CID, const std::any&) {
  if (vorn::mouse::LastMouseEvent().Button == "RightMouse") {
    vorn::event::Trigger("PlayerDropDevice");
  } else {
    vorn::event::Trigger("PlayerSwapDevice");
  }
  return vorn::event::ResultKeep;
}

Device NewFakeDeathPill() {
  return make("FDP", Color::RGBA(255, 50, 50, 255),
              "A pill hidden in your teeth that induces a state mistakable for death.", false,
              triggers("FDPUsed", "DeathFaked"), nothing, nullptr, nullptr);
}

Device NewHologramProjector() {
  return make("Hologram Projector", Color::RGBA(255, 50, 255, 255),
              "A device that, when placed, puts up a holographic distraction.", false,
              triggers("ProjectorPlaced"), nothing, "Powerup_2.wav", nullptr);
}

// Activate sets Active before it triggers the event; Deactivate clears IR_IN_USE first. Both
// goggles share the timed "GogglesOn" stat.
Device NewIRGoggles() {
  return make(
      "IR Goggles", Color::RGBA(255, 50, 0, 255),
      "Infra-red Goggles that make distant heat sources visible.", true,
      [](Device& d) {
        d.Active = true;
        vorn::event::Trigger("IRGoggles", true);
        IR_IN_USE.store(true);
        stat::TriggerOn("GogglesOn");
      },
      [](Device& d) {
        IR_IN_USE.store(false);
        d.Active = false;
        vorn::event::Trigger("IRGoggles", false);
        stat::TriggerOff("GogglesOn");
      },
      "Powerup_1.wav", "Powerdown_1.wav");
}

// Same as the IR goggles but never touches IR_IN_USE.
Device NewNVGoggles() {
  return make(
      "NV Goggles", Color::RGBA(0, 255, 50, 255),
      "Night-Vision Goggles. Extends how far you can see.", true,
      [](Device& d) {
        d.Active = true;
        vorn::event::Trigger("NVGoggles", true);
        stat::TriggerOn("GogglesOn");
      },
      [](Device& d) {
        d.Active = false;
        vorn::event::Trigger("NVGoggles", false);
        stat::TriggerOff("GogglesOn");
      },
      "Powerup_1.wav", "Powerdown_1.wav");
}

Device NewPortableCover() {
  return make("Portable Cover", Color::RGBA(40, 50, 60, 255),
              "A fast-deploying shield that can absorb incoming fire.", false,
              triggers("CoverPlaced"), nothing, "Bounce_1.wav", nullptr);
}

Device NewRations() {
  return make("Rations", Color::RGBA(200, 255, 255, 255),
              "Use for a health boost. (Used automatically before death)", false,
              triggers("RationUsed", "Ration"), nothing, nullptr, nullptr);
}

// Default members only: Ammo 0, no icon, actions or sounds; IsNil is true for it.
Device NoDevice() {
  return Device{};
}

}  // namespace trelo::tools::devices
