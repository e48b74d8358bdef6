/*
 * Applies the five upgrade kinds to a firearm and makes world pickups of the upgrade prototypes.
 * Each Add function first files its kind in the firearm's Upgraded set through takeKind, and
 * changes its one stat only when that succeeds, so a kind is applied at most once.
 * Firearm::AddUpgrade runs the upgrade's function and, on success, appends a Copy of the upgrade
 * to the firearm's Upgrades list.
 */
#include "trelo/tools/firearms/upgrade.h"

#include "trelo/class/labels.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/dlog/dlog.h"

namespace trelo::tools::firearms {

Upgrade Upgrade::Copy() const {
  Upgrade u;
  // Vector::Copy gives the offset new storage, so shifting the copy leaves the original's offset
  // alone.
  static_cast<vorn::physics::Vector&>(u) = vorn::physics::Vector::Copy();
  u.R = R ? R->Copy() : nullptr;
  u.fn = fn;
  return u;
}

namespace {

// Marks kind applied on f; false when f cannot take upgrades or has one of
// the kind already.
bool takeKind(Firearm& f, Label kind) {
  return f.Upgraded && f.AmmoTypes && f.Upgraded->Insert(kind);
}

}  // namespace

bool AddScope(Firearm& f) {
  if (!takeKind(f, ScopeUpgrade)) return false;
  f.Damage = f.Damage + 5;
  return true;
}

bool AddStock(Firearm& f) {
  if (!takeKind(f, StockUpgrade)) return false;
  f.Spread = f.Spread / 2;
  return true;
}

bool AddTrelo(Firearm& f) {
  if (!takeKind(f, TreloMagazineUpgrade)) return false;
  f.AmmoTypes->Insert(class_::TreloLabel);
  return true;
}

bool EnhanceCylinder(Firearm& f) {
  if (!takeKind(f, CylinderUpgrade)) return false;
  f.Delay = f.Delay / 2;
  return true;
}

bool AddSilencer(Firearm& f) {
  if (!takeKind(f, SilencerUpgrade)) return false;
  f.Volume = f.Volume - 1.5;
  return true;
}

bool Firearm::AddUpgrade(const Upgrade& u) {
  // The knife and the empty firearm have no sets to record an upgrade in.
  if (!Upgraded || !AmmoTypes || !Upgrades || !u.fn) return false;
  if (!u.fn(*this)) return false;
  // A copy rather than u itself, so the firearm can move its icon without moving the prototype's.
  Upgrades->Append(std::make_shared<Upgrade>(u.Copy()));
  return true;
}

std::shared_ptr<effects::Pickup> NewUpgrade(double x, double y, std::int64_t kind) {
  if (kind < 0 || kind >= UpgradeKinds) {
    vorn::dlog::Warn("No upgrade of kind", kind);
    return nullptr;
  }
  const auto im = LoadedImages();
  if (!im) {
    vorn::dlog::Warn("Upgrade pickup made before InitFirearms");
    return nullptr;
  }
  const auto k = static_cast<std::size_t>(kind);
  auto p =
      effects::NewPickup(x, y, UpgradeBonus, effects::NoGlitter, im->upgradePickupRenderables[k]);
  p->Payload = im->Upgrades[k];
  return p;
}

}  // namespace trelo::tools::firearms
