/*
 * Adapts the scene's player record to the heads-up display's player interface, and HudOf wraps a
 * player in it. The record is held only weakly, so each getter first locks it and returns a
 * neutral value once the player is gone: 0, -1, null or a zero vector. Fields that the player's
 * own code changes (devices, firearms, grenades) are read under the player's record lock, taken
 * after the bounds checks.
 */
#include <mutex>

#include "trelo/scenes/levelscenes.h"

namespace trelo::scenes {

namespace {

using PlayerRecord = characters::player::Player;

// What the heads-up display reads of the scene's player. Holds the player
// weakly: the HUD's handlers may outlive the scene that made it.
class hudPlayer final : public hud::Player {
 public:
  explicit hudPlayer(const std::shared_ptr<PlayerRecord>& p) : p_(p) {}

  std::int64_t HudHealth() const override {
    const auto p = p_.lock();
    return p ? p->Health() : 0;
  }
  std::int64_t HudBattery(std::size_t slot) const override {
    const auto p = p_.lock();
    // The slot is checked against the device count before the lock is taken; a device with an
    // empty name reads as 0.
    if (!p || slot >= p->Devices.size()) return 0;
    std::lock_guard lock(*p->Lock());
    const auto& d = p->Devices[slot];
    return d.Name.empty() ? 0 : d.Ammo;
  }
  std::shared_ptr<vorn::render::Renderable> GetFirearmIcon() const override {
    const auto p = p_.lock();
    return p ? p->GetFirearmIcon() : nullptr;
  }
  std::shared_ptr<vorn::render::Renderable> GetGrenadeIcon() const override {
    const auto p = p_.lock();
    return p ? p->GetGrenadeIcon() : nullptr;
  }
  std::shared_ptr<vorn::render::Renderable> GetKeycardRenderable() const override {
    const auto p = p_.lock();
    return p ? p->GetKeycardRenderable() : nullptr;
  }
  vorn::collision::Label HudAmmoType() const override {
    const auto p = p_.lock();
    if (!p) return -1;
    std::lock_guard lock(*p->Lock());
    // Only the first firearm's ammo type is shown.
    return p->Firearms[0].AmmoType;
  }
  std::int64_t HudAmmoPerShot() const override {
    const auto p = p_.lock();
    if (!p) return 0;
    std::lock_guard lock(*p->Lock());
    return p->Firearms[0].AmmoPerShot;
  }
  tools::ammo::Counter HudAmmo(std::size_t i) const override {
    const auto p = p_.lock();
    // An index past the ammo list gives null rather than a counter.
    if (!p || i >= p->Ammos.size()) return nullptr;
    return p->Ammos[i].Ref();
  }
  vorn::collision::Label HudGrenadeType() const override {
    const auto p = p_.lock();
    if (!p) return -1;
    const auto g = p->CurGrenade.load();
    // A negative or out-of-range current grenade index reads as no grenade, -1.
    if (g < 0 || static_cast<std::size_t>(g) >= p->Grenades.size()) return -1;
    std::lock_guard lock(*p->Lock());
    return p->Grenades[static_cast<std::size_t>(g)].AmmoType;
  }
  tools::ammo::Counter HudGrenadeAmmo() const override {
    const auto p = p_.lock();
    if (!p) return nullptr;
    const auto g = p->CurGrenade.load();
    if (g < 0 || static_cast<std::size_t>(g) >= p->Grenades.size()) return nullptr;
    std::lock_guard lock(*p->Lock());
    return p->Grenades[static_cast<std::size_t>(g)].Ammo.Ref();
  }
  vorn::physics::Vector HudPosition() const override {
    const auto p = p_.lock();
    // The position is the player's Vector base, copied out; a dropped player reads as the zero
    // vector.
    return p ? static_cast<const vorn::physics::Vector&>(*p) : vorn::physics::Vector{};
  }

 private:
  std::weak_ptr<PlayerRecord> p_;
};

}  // namespace

std::shared_ptr<hud::Player> HudOf(const std::shared_ptr<characters::player::Player>& p) {
  return std::make_shared<hudPlayer>(p);
}

}  // namespace trelo::scenes
