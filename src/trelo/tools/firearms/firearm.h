// Firearms: the knife, pistols, rifles and sprayers that the player and the
// guards carry, and how a shot acts on the world.
//
//   auto gun = firearms::NewPistol();              // kinds.h
//   auto hit = gun.Fire(x, y, aimDegrees, shooterID);
//   if (!hit.IsNil() && hit.Zone->GetLabel() == class_::GoonLabel) ...
//
// A Firearm is a value: inventory slots, pickup payloads and enemy records
// hold copies. Copies share the accepted kinds (AmmoTypes), the applied
// upgrade kinds (Upgraded), the upgrade list and the push force; the rest is
// each copy's own. The knife and the empty firearm have none of the shared
// parts. The loaded kind and the stats that upgrades change may be written
// by one task while the holder fires on another, so they are atomic.
//
// Every shot hands a positional sound request to the firing channel FiringCh
// and waits until the channel's task takes it: the shots of all shooters of
// a scene are paced by that channel.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "task/shared_slot.h"
#include "trelo/tools/tool.h"
#include "vorn/audio/channel.h"
#include "vorn/collision/ray.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"
#include "vorn/render/font.h"
#include "vorn/render/renderable.h"

namespace trelo::tools::firearms {

using vorn::collision::Label;

using tools::AtomicValue;

// A set of labels shared by the copies of a firearm, read and changed from
// any task.
class LabelSet {
 public:
  LabelSet() = default;
  LabelSet(std::initializer_list<Label> ls) : s_(ls) {}

  bool Has(Label l) const;
  // Adds l; false when it was there already.
  bool Insert(Label l);
  std::size_t Len() const;
  // The labels in ascending order.
  std::vector<Label> Labels() const;

 private:
  mutable std::mutex mu_;
  std::set<Label> s_;
};

using LabelSetPtr = std::shared_ptr<LabelSet>;

struct Firearm;
struct Upgrade;

// The upgrades a firearm has taken, in the order applied; shared by its copies.
class UpgradeList {
 public:
  void Append(std::shared_ptr<Upgrade> u);
  std::vector<std::shared_ptr<Upgrade>> Items() const;
  std::size_t Len() const;

 private:
  mutable std::mutex mu_;
  std::vector<std::shared_ptr<Upgrade>> us_;
};

// A firing function: the firearm, the muzzle point, the aim angle (degrees
// from +x toward +y, which points down the screen) and the shooter's id.
using FireFunc = vorn::collision::Point (*)(const Firearm& f, double x, double y, double angle,
                                            vorn::event::CID owner);

// A firearm fills a pickup slot and draws its inventory pictures (panel.h).
struct Firearm : Tool, Pickup {
  // The firing function: gunFire, sprayFire or stab; none for the empty firearm.
  FireFunc fire = nullptr;
  // Logic frames the holder waits after a shot (the holder counts them).
  AtomicValue<std::int64_t> Delay;
  // Prefix of the holder's firing animation ("stab", "pistol", "rifle").
  std::string Anim;
  AtomicValue<std::int64_t> Damage;
  // The kind now loaded.
  AtomicValue<Label> AmmoType;
  // The kinds this firearm accepts.
  LabelSetPtr AmmoTypes;
  // Half-width in degrees of a bullet's deviation; a sprayer's spray width.
  AtomicValue<std::int64_t> Spread;
  // Ammunition the holder pays per shot.
  std::int64_t AmmoPerShot = 0;
  // A sprayer's spray duration; 0 for other firearms.
  std::int64_t Range = 0;
  // The first of this firearm's sounds in the firing channel's list, and how
  // many consecutive ones a shot chooses among.
  std::int64_t soundIndex = 0;
  std::int64_t sounds = 0;
  // Volume of the noise a bullet shot makes.
  AtomicValue<double> Volume;
  // Upgrade kinds applied (upgrade.h) and the applied upgrades.
  LabelSetPtr Upgraded;
  std::shared_ptr<UpgradeList> Upgrades;
  // Push force of a shot.
  vorn::physics::Cell force;

  // Fires once from (x, y) at angle for owner and returns the point hit:
  // its Zone is none when nothing was hit, and a sprayer's point (0, 0)
  // means nothing. Callers do their own cooldown and ammunition checks. The
  // empty firearm does nothing.
  vorn::collision::Point Fire(double x, double y, double angle, vorn::event::CID owner) const;

  // Applies u; on success appends a Copy of it to Upgrades (upgrade.h).
  bool AddUpgrade(const Upgrade& u);

  bool IsNil() const override { return Tool::IsNil(); }
  // The small box at (x, y): [] and [icon box (l + 1), background box (l)
  // in the quality colour]. fonts is not read.
  Drawn InactiveRender(double x, double y, std::int64_t l,
                       const std::vector<std::shared_ptr<vorn::render::Font>>& fonts) override;
  // The panel: background in the quality colour, icon, the five kinds of
  // the family (those not accepted faded), the upgrades, the stat lines in
  // fonts[0] (upgraded stats in fonts[1]) and the name. Returns [kind
  // pictures, upgrade pictures, Damage, Ammo Use, Spread and Delay lines,
  // name] and [icon box, background box]. With fewer than two fonts the
  // texts are left out.
  Drawn ActiveRender(double x, double y, std::int64_t l,
                     const std::vector<std::shared_ptr<vorn::render::Font>>& fonts) override;
  // The panel whose icon asks to drop (right button) or swap the firearm and
  // whose accepted kinds ask to load that kind. Returns [upgrade pictures,
  // the four stat lines, name] and [five kind boxes, icon box, background
  // box].
  Drawn BindRender(double x, double y, std::int64_t l,
                   const std::vector<std::shared_ptr<vorn::render::Font>>& fonts);
};

// Bullet fire of pistols and rifles: a 640-pixel ray past the shooter,
// pickups, liquids, fire and floor, a tracer in the loaded kind's colour for
// 50 ms, the hit effect, "onHit" {AmmoType, Damage} and "push" on what was
// hit, the recoil on the shooter, the sound and the global "Noise"
// {x, y, Volume}.
vorn::collision::Point gunFire(const Firearm& f, double x, double y, double angle,
                               vorn::event::CID owner);
// Spray fire: starts the loaded kind's spray and sends the sound; returns an
// empty point.
vorn::collision::Point sprayFire(const Firearm& f, double x, double y, double angle,
                                 vorn::event::CID owner);
// The knife: every space within 20 pixels but the holder's own, doors, feet,
// floor and the player gets "onHit" {PierceLabel, 10} and a hit effect; then
// the sound. Returns the first point met, or an empty point.
vorn::collision::Point stab(const Firearm& f, double x, double y, double angle,
                            vorn::event::CID owner);

// The payload of the global "Noise": x, y and the volume.
using NoisePayload = std::vector<double>;

// The round count that fills the heads-up firearm bar.
inline constexpr std::int64_t MaxAmmo = 250;

// Length of a bullet's ray and of the knife's.
inline constexpr double ShotLength = 640;
inline constexpr double StabLength = 20;
// How long a tracer shows.
inline constexpr std::chrono::milliseconds TracerTime{50};

// The firing channel of the running scene, null when it could not be made.
// InitFirearms replaces it; a firing whose channel is missing skips its
// sound with a warning, and one whose channel has ended returns at once.
// Never destroyed: tasks may still read it at exit.
extern task::SharedSlot<vorn::audio::SoundChannel>& FiringCh;

// The firing channel's sounds, by index.
extern const std::vector<std::string> firingSounds;

// A handler for an ammunition box of the inventory: triggers the global
// "PlayerSwapAmmo" with kind as payload and keeps its binding.
vorn::event::Bindable setAmmoType(Label kind);

// How tracers are taken away after TracerTime: render::UndrawAfter unless a
// test installs a clock of its own. Null restores the default.
using UndrawAfterFunc = void (*)(std::shared_ptr<vorn::render::Renderable>,
                                 std::chrono::nanoseconds);
void SetTracerUndraw(UndrawAfterFunc f);

}  // namespace trelo::tools::firearms
