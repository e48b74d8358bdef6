// The player's equipment carried from scene to scene.
#include <algorithm>

#include "trelo/scenes/scenes.h"

namespace trelo::scenes {

// Never destroyed, like the rest of the campaign state.
std::array<tools::firearms::Firearm, 2>& Firearms = *new std::array<tools::firearms::Firearm, 2>;
std::array<tools::grenades::Grenade, 4>& Grenades = *new std::array<tools::grenades::Grenade, 4>;
std::array<tools::devices::Device, 2>& Devices = *new std::array<tools::devices::Device, 2>;
std::array<std::shared_ptr<tools::Pickup>, 5>& Pickups =
    *new std::array<std::shared_ptr<tools::Pickup>, 5>;

namespace {

// A carried device arrives switched off: a device left on at a scene's end
// would drain its battery in the next scene while doing nothing there.
void switchOff(tools::devices::Device& d) {
  d.Active = false;
}

}  // namespace

void CopySlotsIn(characters::player::Player& p) {
  {
    std::lock_guard g(*p.Lock());
    p.Firearms = Firearms;
    p.Grenades = Grenades;
    p.Devices = Devices;
    for (std::size_t i = 0; i < Pickups.size(); ++i) {
      p.Pickups[i] = characters::player::ClonePickup(Pickups[i]);
    }
  }
  for (std::size_t i = 0; i < ammoKinds; ++i) p.Ammos[i].Store(storedAmmos[i]);
  p.Keycard.store(keycard);
  p.CurGrenade.store(curGrenade);
  p.SetHealth(health);
}

void CopySlotsOut(characters::player::Player& p, bool levelCompleted) {
  tools::devices::IR_IN_USE.store(false);
  {
    std::lock_guard g(*p.Lock());
    Firearms = p.Firearms;
    Grenades = p.Grenades;
    Devices = p.Devices;
    for (std::size_t i = 0; i < Pickups.size(); ++i) {
      Pickups[i] = characters::player::ClonePickup(p.Pickups[i]);
    }
  }
  for (auto& d : Devices) switchOff(d);
  for (auto& slot : Pickups) {
    if (auto* d = dynamic_cast<tools::devices::Device*>(slot.get())) switchOff(*d);
  }
  for (std::size_t i = 0; i < ammoKinds; ++i) storedAmmos[i] = p.Ammos[i].Load();
  keycard = p.Keycard.load();
  curGrenade = p.CurGrenade.load();
  // A hit in the frame that reached the exit must not carry a dying player
  // into the hub, which has no death handling.
  health = levelCompleted ? std::max<std::int64_t>(1, p.Health()) : p.Health();
}

}  // namespace trelo::scenes
