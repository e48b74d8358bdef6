// Devices: the battery-powered tools the player carries (a fake-death pill,
// a hologram projector, infra-red and night-vision goggles, a portable
// cover, rations). A device switches on and off with its sounds, events and
// statistics; what it does in the world is done by the handlers of the
// global event its activation triggers ("FDPUsed", "IRGoggles" ...).
//
//   auto d = devices::NewIRGoggles();
//   if (d.Ammo > 0) { d.Ammo -= d.Usage; d.Activate(); }   // the carrier's rules
//   auto [rs, boxes] = d.BindRender(x, y, layer, {font});  // inventory panel
//
// A device is a value: slots hold copies, which share the actions, the icon
// and the sounds. The carrier keeps the battery (Ammo).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "trelo/tools/tool.h"
#include "vorn/audio/audio.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"
#include "vorn/render/font.h"
#include "vorn/render/renderable.h"

namespace trelo::tools::devices {

// Charge of a new device, and what one use of a one-shot device costs.
inline constexpr std::int64_t FullBattery = 10000;
inline constexpr std::int64_t OneShotUsage = 2000;

// True while infra-red goggles are on; read by the enemies on their tasks.
extern std::atomic<bool> IR_IN_USE;

struct Device;
using Action = std::function<void(Device&)>;

struct Device : Tool, Pickup {
  // Offset of the display renderable r from the point SetDisplayPos gets.
  vorn::physics::Vector offset;
  // Battery charge, kept by the carrier.
  std::int64_t Ammo = 0;
  std::string Desc;
  Action activate;
  Action deactivate;
  // The display renderable that follows the carrier; none of the six has one.
  std::shared_ptr<vorn::render::Renderable> r;
  // On, for the switchable devices (the goggles). The carrier's key and
  // frame handlers switch it from different tasks.
  AtomicValue<bool> Active;
  // Drains while on (the goggles).
  bool HasBattery = false;
  // Charge one activation costs.
  std::int64_t Usage = 0;
  std::shared_ptr<vorn::audio::Audio> activateSound;
  std::shared_ptr<vorn::audio::Audio> deactivateSound;

  // Plays the activation sound, when there is one, then runs activate.
  void Activate();
  // Plays the deactivation sound, when there is one, then runs deactivate.
  void Deactivate();
  // Moves r, when there is one, to (x, y) plus offset.
  void SetDisplayPos(double x, double y);

  bool IsNil() const override { return Tool::IsNil(); }
  // The small box at (x, y): [] and [icon box (l + 1), background box (l)].
  // fonts is not read.
  Drawn InactiveRender(double x, double y, std::int64_t l,
                       const std::vector<std::shared_ptr<vorn::render::Font>>& fonts) override;
  // The panel: the small box with a 160 by 64 background, the description
  // in lines of 19 bytes 12 pixels apart and the name, in the first font.
  // Returns [description lines, name] and [icon box, background box].
  // Without a font the texts are left out.
  Drawn ActiveRender(double x, double y, std::int64_t l,
                     const std::vector<std::shared_ptr<vorn::render::Font>>& fonts) override;
  // ActiveRender whose icon box asks the player to drop (right button) or
  // swap (other buttons) the device.
  Drawn BindRender(double x, double y, std::int64_t l,
                   const std::vector<std::shared_ptr<vorn::render::Font>>& fonts);
};

Device NewFakeDeathPill();
Device NewHologramProjector();
Device NewIRGoggles();
Device NewNVGoggles();
Device NewPortableCover();
Device NewRations();
// The empty device slot: no name, icon, actions or sounds, no charge.
Device NoDevice();

// The click handler of a clickable device panel's icon box: triggers
// "PlayerDropDevice" for a right-button release, else "PlayerSwapDevice".
std::int64_t deviceBoxClicked(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::tools::devices
