// Firearm upgrades: a scope, a stock, a trelo magazine, a cylinder or a
// silencer, each improving one stat of a firearm once.
//
//   InitFirearms();                                  // builds the prototypes
//   auto p = firearms::NewUpgrade(x, y, firearms::ScopeUpgrade);   // world pickup
//   ...
//   gun.AddUpgrade(*firearms::Upgrades()[firearms::ScopeUpgrade]); // false: has one
//
// The prototypes and their pickup images are made once per process; every
// firearm that takes an upgrade keeps its own Copy, whose icon the inventory
// panel moves freely.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "trelo/effects/pickup.h"
#include "trelo/tools/firearms/firearm.h"
#include "vorn/physics/vector.h"
#include "vorn/render/renderable.h"

namespace trelo::tools::firearms {

// Upgrade kinds: index of the prototype list and member of a firearm's
// Upgraded set.
inline constexpr Label ScopeUpgrade = 0;
inline constexpr Label StockUpgrade = 1;
inline constexpr Label TreloMagazineUpgrade = 2;
inline constexpr Label CylinderUpgrade = 3;
inline constexpr Label SilencerUpgrade = 4;
inline constexpr std::int64_t UpgradeKinds = 5;

// The bonus code of an upgrade pickup.
inline constexpr std::int64_t UpgradeBonus = 17;

// Applies an upgrade; false when the firearm already has one of its kind (or
// cannot take upgrades), in which case nothing changes.
using UpgradeFunc = bool (*)(Firearm& f);

// The embedded vector is the icon's offset from the top-left corner of the
// firearm's inventory panel.
struct Upgrade : vorn::physics::Vector {
  // The icon: the upgrade's image over the upgrade background.
  std::shared_ptr<vorn::render::Modifiable> R;
  UpgradeFunc fn = nullptr;

  // A new upgrade with the offset in new storage, a copy of the icon and the
  // same function.
  Upgrade Copy() const;
};

// Damage + 5.
bool AddScope(Firearm& f);
// Spread halved, toward zero.
bool AddStock(Firearm& f);
// The trelo kind accepted.
bool AddTrelo(Firearm& f);
// Delay halved, toward zero.
bool EnhanceCylinder(Firearm& f);
// Volume - 1.5.
bool AddSilencer(Firearm& f);

// The five prototypes by kind; all null before the first InitFirearms.
std::array<std::shared_ptr<const Upgrade>, UpgradeKinds> Upgrades();

// A world pickup of the kind's upgrade at (x, y): bonus UpgradeBonus, no
// shine, the kind's pickup image itself (shared by every pickup of the kind)
// and the prototype as payload (std::shared_ptr<const Upgrade>). Null, with
// a warning, for a kind outside 0 to 4 or before InitFirearms.
std::shared_ptr<effects::Pickup> NewUpgrade(double x, double y, std::int64_t kind);

}  // namespace trelo::tools::firearms
