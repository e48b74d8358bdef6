/*
 * Adapts a characters::player record to the hud::Player interface that the display reads.
 * playerView keeps a shared pointer to the player and forwards each query to it. Reads of the
 * device, firearm and grenade slots take the player's own lock, while health, the icons and the
 * Ammos counters are read without it. PlayerView wraps only a non-null player, and the InitUI
 * overload builds the display from that wrapper.
 */
#include "trelo/hud/player_view.h"

#include <mutex>
#include <utility>

namespace trelo::hud {

namespace player = characters::player;
namespace render = vorn::render;

namespace {

class playerView final : public Player {
 public:
  explicit playerView(player::PlayerPtr p) : p_(std::move(p)) {}

  std::int64_t HudHealth() const override { return p_->Health(); }
  // A slot past the device list or a nil device reports battery 0, so the bar shows empty. The
  // size check runs before the lock is taken.
  std::int64_t HudBattery(std::size_t slot) const override {
    if (slot >= p_->Devices.size()) return 0;
    std::lock_guard g(*p_->Lock());
    const auto& d = p_->Devices[slot];
    return d.IsNil() ? 0 : d.Ammo;
  }
  std::shared_ptr<render::Renderable> GetFirearmIcon() const override {
    return p_->GetFirearmIcon();
  }
  std::shared_ptr<render::Renderable> GetGrenadeIcon() const override {
    return p_->GetGrenadeIcon();
  }
  std::shared_ptr<render::Renderable> GetKeycardRenderable() const override {
    return p_->GetKeycardRenderable();
  }
  vorn::collision::Label HudAmmoType() const override {
    std::lock_guard g(*p_->Lock());
    return p_->Firearms[0].AmmoType;
  }
  std::int64_t HudAmmoPerShot() const override {
    std::lock_guard g(*p_->Lock());
    return p_->Firearms[0].AmmoPerShot;
  }
  tools::ammo::Counter HudAmmo(std::size_t i) const override {
    // An index past the ammunition slots gives a null counter rather than reading past them.
    return i < p_->Ammos.size() ? p_->Ammos[i].Ref() : nullptr;
  }
  vorn::collision::Label HudGrenadeType() const override {
    const auto cur = current();
    if (cur < 0) return -1;
    std::lock_guard g(*p_->Lock());
    return p_->Grenades[static_cast<std::size_t>(cur)].AmmoType;
  }
  tools::ammo::Counter HudGrenadeAmmo() const override {
    const auto cur = current();
    if (cur < 0) return nullptr;
    std::lock_guard g(*p_->Lock());
    return p_->Grenades[static_cast<std::size_t>(cur)].Ammo.Ref();
  }
  vorn::physics::Vector HudPosition() const override {
    return static_cast<const vorn::physics::Vector&>(*p_);
  }

 private:
  // The current grenade slot, or -1 outside the four.
  std::int64_t current() const {
    // CurGrenade is loaded once and checked against the grenade list. A value outside it makes
    // HudGrenadeType return -1 and HudGrenadeAmmo return null.
    const std::int64_t cur = p_->CurGrenade.load();
    return (cur >= 0 && cur < static_cast<std::int64_t>(p_->Grenades.size())) ? cur : -1;
  }

  player::PlayerPtr p_;
};

}  // namespace

std::shared_ptr<Player> PlayerView(player::PlayerPtr p) {
  if (!p) return nullptr;
  return std::make_shared<playerView>(std::move(p));
}

UIRadar InitUI(const player::PlayerPtr& p) {
  return InitUI(PlayerView(p));
}

}  // namespace trelo::hud
