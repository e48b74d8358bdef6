// The player's own operations on its equipment and health.
#include <iostream>

#include "trelo/characters/player/player.h"
#include "trelo/class/labels.h"
#include "trelo/effects/bonus.h"
#include "trelo/effects/recipes.h"
#include "trelo/effects/thrown.h"
#include "trelo/stat/stat.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/upgrade.h"
#include "vorn/alg/numeric.h"
#include "vorn/event/bus.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"

namespace trelo::characters::player {

namespace render = vorn::render;
namespace firearms = tools::firearms;
namespace devices = tools::devices;

namespace {

// Pickup codes without a maker of their own elsewhere.
constexpr std::int64_t FakeDeathPillBonus = 1;
constexpr std::int64_t HologramProjectorBonus = 2;
constexpr std::int64_t IRGogglesBonus = 3;
constexpr std::int64_t NVGogglesBonus = 4;
constexpr std::int64_t PortableCoverBonus = 5;
constexpr std::int64_t PistolBonus = 8;
constexpr std::int64_t RifleBonus = 9;
constexpr std::int64_t SprayBonus = 10;
constexpr std::int64_t HealthPickupBonus = 18;
constexpr std::int64_t SmallHealBonus = 19;
constexpr std::int64_t MediumHealBonus = 20;
constexpr std::int64_t LargeHealBonus = 21;
// Amount reported with the AmmoGained stat for every ammunition pickup, whatever count was really
// added (200, 50, or 5 per slot for the all-ammo bonus).
constexpr std::int64_t ammoGained = 200;

// Sends nothing when the channel is unset, so a player built without sound channels can still be
// hurt or fire; Hurt sends 1 for heavy hits and 0 otherwise.
void sendSound(const std::shared_ptr<vorn::audio::SoundChannel>& ch, std::int64_t n) {
  if (ch) vorn::audio::Send(ch, std::make_shared<vorn::audio::Signal>(n));
}

// The ammunition slot of a kind, or -1 outside the eleven.
std::int64_t ammoSlot(Label kind) {
  // The slot is the kind's offset from AmmoLabelBase, e.g. AmmoLabelBase+3 gives slot 3, while
  // AmmoLabelBase-1 or AmmoLabelBase+AmmoSlots give -1.
  const std::int64_t i = static_cast<std::int64_t>(kind) - AmmoLabelBase;
  return (i >= 0 && i < static_cast<std::int64_t>(AmmoSlots)) ? i : -1;
}

}  // namespace

// Bind and sleep hits feed the player's status instead of its health: bind offers a tenth of the
// amount, sleep the whole amount, and either way the damage returned is 1. Any other kind passes
// its amount through unchanged, e.g. a bind hit of 40 offers 4.0 to ConsumeStatus and returns 1.
std::int64_t Player::ApplyResistance(Label kind, std::int64_t amount) {
  Label status = -1;
  double offer = 0;
  if (kind == class_::BindLabel) {
    status = class_::BindLabel;
    offer = static_cast<double>(amount) * 0.1;
  } else if (kind == class_::SleepLabel) {
    status = class_::SleepLabel;
    offer = static_cast<double>(amount);
  } else {
    return amount;
  }
  if (ConsumeStatus(status, offer)) {
    // The particle shows only when ConsumeStatus reports that the offer took hold.
    effects::StatusParticle(X(), Y(), status)->Generate(ui::WorldStackLevel);
  }
  return 1;
}

bool Player::Hurt(std::int64_t damage) {
  bool dead = false;
  bool changed = false;
  std::int64_t health = 0;
  {
    // The health read, the change and the stun scaling happen under the record lock; the event and
    // the sound go out after it is released.
    std::lock_guard g(recordLock());
    const std::int64_t before = GetHealth();
    // A negative health marks a player already dying: it stays untouched and no event or sound
    // follows.
    if (before < 0) return true;
    dead = Healthy::Hurt(damage);
    health = GetHealth();
    changed = health != before;
    // A hit while asleep shrinks the stun gradient to 70% of its value.
    if (Status && Status->slept) Status->stunGradient *= 0.7;
  }
  // PlayerHurt fires only when the health really changed, and carries the new value.
  if (changed) vorn::event::Trigger("PlayerHurt", health);
  // The hit sound plays even for a hit that changed nothing; damage of 5 or more sends 1, less
  // sends 0.
  sendSound(hitSoundCh, damage >= 5 ? 1 : 0);
  return dead;
}

void Player::Heal(std::int64_t amount) {
  std::int64_t health = 0;
  {
    std::lock_guard g(recordLock());
    Healthy::Heal(amount);
    health = GetHealth();
  }
  // Unlike Hurt, PlayerHurt fires on every heal, even one that left the health as it was.
  vorn::event::Trigger("PlayerHurt", health);
}

void Player::FireGun(double angle) {
  // A running cooldown refuses the shot; each shot sets the cooldown to the firearm's Delay.
  if (shootCooldown.load() != 0) return;
  firearms::Firearm f;
  {
    std::lock_guard g(recordLock());
    // The active firearm is copied out under the lock, so the shot works on that copy while the
    // slot may change.
    f = Firearms[0];
  }
  const std::int64_t slot = ammoSlot(f.AmmoType);
  // A kind outside the ammunition slots has no count to read: refused.
  if (slot < 0) {
    sendSound(outOfAmmoCh, 0);
    return;
  }
  const std::int64_t a = Ammos[slot].Load();
  const bool crawl = crawling.load();
  // Firing needs a count above zero, or -1 for unlimited, and while crawling only the pistol may
  // fire. E.g. crawling with a rifle and 30 rounds returns silently; only an empty count plays the
  // out-of-ammo sound.
  if (!((a == -1 || a > 0) && (!crawl || f.Name == "Pistol"))) {
    if (a == 0) sendSound(outOfAmmoCh, 0);
    return;
  }
  const std::string dir = GetDir();
  const auto [dx, dy] = MuzzleOffset(dir, crawl);
  f.Fire(X() + dx, Y() + dy, angle, CID(id));
  shootCooldown.store(f.Delay);
  stat::Inc("ShotFired");
  if (a != -1) {
    // A count that goes below zero after the shot is reset to 0, e.g. 3 left and 5 per shot leaves
    // 0, not -2.
    if (Ammos[slot].Add(-f.AmmoPerShot) < 0) Ammos[slot].Store(0);
    stat::Trigger("AmmoSpent", f.AmmoPerShot);
  }
  moving.store(false);
  // The name joins an optional crawl prefix, the firearm's Anim and the facing, e.g. "crawl" +
  // Anim + "LT".
  SetAnimation((crawl ? "crawl" : "") + f.Anim + dir);
  // A moving firing animation locks movement until playerAnimationEnd gives it back.
  if (anim && !anim->IsStatic()) canMove.store(false);
}

void Player::ThrowGrenade(double mx, double my) {
  const std::int64_t cur = CurGrenade.load();
  // A selection outside the grenade list, e.g. -1, throws nothing.
  if (cur < 0 || cur >= static_cast<std::int64_t>(Grenades.size())) return;
  tools::grenades::Grenade g;
  {
    std::lock_guard l(recordLock());
    g = Grenades[cur];
    // The charge check and the decrement sit under one lock together, so an empty grenade returns
    // before anything is spent or animated.
    if (g.Ammo.Load() < 1) return;
    Grenades[cur].Ammo.Add(-1);
  }
  canMove.store(false);
  std::shared_ptr<render::Renderable> pic =
      g.Image ? std::shared_ptr<render::Renderable>(g.Image->Copy()) : render::EmptyRenderable();
  effects::NewThrown(
      X(), Y(), mx, my, pic,
      [e = g.Effect](double x, double y) {
        if (e) e(x, y);
      },
      tools::grenades::ThrownLife);
  SetAnimation("throw" + GetDir());
}

std::shared_ptr<render::Renderable> Player::GetGrenadeIcon() const {
  const std::int64_t cur = CurGrenade.load();
  if (cur < 0 || cur >= static_cast<std::int64_t>(Grenades.size())) {
    return render::EmptyRenderable();
  }
  std::lock_guard g(recordLock());
  const auto& icon = Grenades[cur].Icon;
  return icon ? std::shared_ptr<render::Renderable>(icon->Copy()) : render::EmptyRenderable();
}

std::shared_ptr<render::Renderable> Player::GetFirearmIcon() const {
  std::lock_guard g(recordLock());
  const auto& icon = Firearms[0].Icon;
  return icon ? std::shared_ptr<render::Renderable>(icon->Copy()) : render::EmptyRenderable();
}

std::shared_ptr<render::Renderable> Player::GetKeycardRenderable() const {
  const char* file = nullptr;
  // Keycards 1 to 4 pick a sprite; any other value, 0 included, shows nothing.
  switch (Keycard.load()) {
    case 1:
      file = "64x64/green_key.png";
      break;
    case 2:
      file = "64x64/blue_key.png";
      break;
    case 3:
      file = "64x64/yellow_key.png";
      break;
    case 4:
      file = "64x64/purple_key.png";
      break;
    default:
      return render::EmptyRenderable();
  }
  auto s = render::LoadSprite(file);
  return s ? std::shared_ptr<render::Renderable>(s) : render::EmptyRenderable();
}

void Player::Place(double x, double y) {
  std::lock_guard g(recordLock());
  // The animation is drawn 16 above the body's position.
  if (anim) anim->SetPos(x, y - 16);
  static_cast<vorn::physics::Vector&>(*this).SetPos(x, y);
  const auto cur = Animation();
  // The draw layer follows the truncated y plus 48 for upward crawl or prone poses, else plus 32,
  // e.g. y 100.7 gives layer 148 or 132.
  const std::int64_t lift = (cur == "crawlUP" || cur == "proneUP") ? 48 : 32;
  if (anim) anim->SetLayer(vorn::alg::TruncToInt64(y) + lift);
  // The active device's display is kept 250 up and left of the player.
  Devices[0].SetDisplayPos(x - 250, y - 250);
}

void Player::SetPosition(double x, double y) {
  // Unlike Place alone, this also centres the view on the player.
  Place(x, y);
  CentreView(*this);
}

bool Player::AddFirearm(const firearms::Firearm& f) {
  bool toActive = false;
  {
    std::lock_guard g(recordLock());
    // The active slot fills first, then the second, then the first empty or nil pickup; false,
    // with nothing stored, only when all of them are taken. Only a new active firearm announces
    // ItemUpdate.
    if (Firearms[0].IsNil()) {
      Firearms[0] = f;
      toActive = true;
    } else if (Firearms[1].IsNil()) {
      Firearms[1] = f;
    } else {
      auto slot = std::find_if(Pickups.begin(), Pickups.end(),
                               [](const auto& p) { return !p || p->IsNil(); });
      if (slot == Pickups.end()) return false;
      *slot = std::make_shared<firearms::Firearm>(f);
    }
  }
  stat::Inc("FirearmPickedUp");
  if (toActive) vorn::event::Trigger("ItemUpdate", FirearmItem);
  return true;
}

bool Player::AddDevice(const devices::Device& d) {
  int where = -1;
  {
    std::lock_guard g(recordLock());
    // The same fill order as AddFirearm; the active slot announces the item and its battery, the
    // second slot only its battery, and a pickup neither.
    if (Devices[0].IsNil()) {
      Devices[0] = d;
      where = 0;
    } else if (Devices[1].IsNil()) {
      Devices[1] = d;
      where = 1;
    } else {
      auto slot = std::find_if(Pickups.begin(), Pickups.end(),
                               [](const auto& p) { return !p || p->IsNil(); });
      if (slot == Pickups.end()) return false;
      *slot = std::make_shared<devices::Device>(d);
    }
  }
  if (where == 0) {
    vorn::event::Trigger("ItemUpdate", DeviceItem);
    vorn::event::Trigger("DeviceBatteryChange", d.Ammo);
  } else if (where == 1) {
    vorn::event::Trigger("SubDeviceBatteryChange", d.Ammo);
  }
  return true;
}

bool Player::AddBonus(std::int64_t bonus, const std::any& payload) {
  std::cout << "Entering AddBonus " << bonus << " "
            << (payload.has_value() ? payload.type().name() : "none") << std::endl;
  // Ammo counts are added without the record lock, unlike grenade charges.
  const auto addAmmo = [&](std::size_t slot, std::int64_t n) { Ammos[slot].Add(n); };
  // Every grenade pickup gives two charges to the slot its kind uses.
  const auto addCharges = [&](std::size_t slot) {
    std::lock_guard g(recordLock());
    Grenades[slot].Ammo.Add(2);
  };
  // Device and firearm pickups return whether the item found room; grenade, heal and unknown codes
  // report true; the ammo cases break out of the switch to record AmmoGained.
  switch (bonus) {
    case FakeDeathPillBonus:
      return AddDevice(devices::NewFakeDeathPill());
    case HologramProjectorBonus:
      return AddDevice(devices::NewHologramProjector());
    case IRGogglesBonus:
      return AddDevice(devices::NewIRGoggles());
    case NVGogglesBonus:
      return AddDevice(devices::NewNVGoggles());
    case PortableCoverBonus:
      return AddDevice(devices::NewPortableCover());
    case effects::RationsBonus:
      return AddDevice(devices::NewRations());
    case PistolBonus:
      return AddFirearm(firearms::NewPistol());
    case RifleBonus:
      return AddFirearm(firearms::NewRifle());
    case SprayBonus:
      return AddFirearm(firearms::NewSpray());
    case firearms::ToolBonus:
      if (const auto* f = std::any_cast<firearms::Firearm>(&payload)) return AddFirearm(*f);
      if (const auto* d = std::any_cast<devices::Device>(&payload)) return AddDevice(*d);
      // A tool payload that is neither a firearm nor a device is still reported as taken.
      return true;
    case effects::SmokeGrenadeBonus:
      addCharges(3);
      return true;
    case effects::IncendiaryGrenadeBonus:
      addCharges(2);
      return true;
    case effects::EMPGrenadeBonus:
      addCharges(0);
      return true;
    case effects::FlashGrenadeBonus:
      addCharges(1);
      return true;
    case firearms::UpgradeBonus: {
      const auto* u = std::any_cast<std::shared_ptr<const firearms::Upgrade>>(&payload);
      // A missing or null upgrade payload refuses the pickup.
      if (u == nullptr || !*u) return false;
      std::lock_guard g(recordLock());
      return Firearms[0].AddUpgrade(**u);
    }
    case HealthPickupBonus:
    case SmallHealBonus:
      Heal(20);
      return true;
    case MediumHealBonus:
      Heal(50);
      return true;
    case LargeHealBonus:
      Heal(100);
      return true;
    case firearms::SmokeAmmoBonus:
      addAmmo(1, 200);
      break;
    case firearms::ExtinguisherAmmoBonus:
      addAmmo(7, 200);
      break;
    case firearms::FireAmmoBonus:
      addAmmo(9, 200);
      break;
    case effects::TreloAmmoBonus:
      addAmmo(10, 200);
      break;
    case effects::OilAmmoBonus:
      addAmmo(8, 200);
      break;
    case firearms::PierceAmmoBonus:
      addAmmo(4, 50);
      break;
    case effects::BindAmmoBonus:
      addAmmo(2, 50);
      break;
    case effects::SleepAmmoBonus:
      addAmmo(3, 50);
      break;
    case firearms::NormalAmmoBonus:
      addAmmo(5, 50);
      break;
    case effects::LaserAmmoBonus:
      addAmmo(6, 50);
      break;
    case effects::AllAmmoBonus:
      // Slot 0 is skipped; every other slot gains 5.
      for (std::size_t i = 1; i < AmmoSlots; ++i) addAmmo(i, 5);
      break;
    default:
      return true;
  }
  stat::Trigger("AmmoGained", ammoGained);
  return true;
}

}  // namespace trelo::characters::player
