// Grenades: smoke, incendiary, flash and EMP throwables with a number of
// charges. A thrower launches a thrown object (effects/thrown.h) with a copy
// of the grenade's Image and its Effect, which detonates where the object
// stands when its life runs out.
//
//   auto g = grenades::NewSmokeGrenade();                // 2 charges
//   if (g.Ammo > 0) {
//     effects::NewThrown(x, y, aimX, aimY, g.Image->Copy(), g.Effect, 240);
//     g.Ammo.Add(-1);
//   }
//
// A grenade is a value: the player's slots and the state kept across scenes
// hold copies. Copies share the effect; each has its own images and count.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "trelo/tools/tool.h"
#include "vorn/render/font.h"
#include "vorn/render/renderable.h"

namespace trelo::tools::grenades {

// The charge count that fills the heads-up grenade bar.
inline constexpr std::int64_t MaxAmmo = 5;
// Charges of a new grenade, and what a thrower's life gives a thrown grenade.
inline constexpr std::int64_t StartAmmo = 2;
inline constexpr std::int64_t ThrownLife = 240;

struct Grenade : Tool {
  // Charges left.
  Count Ammo;
  // The kind: its colour in AmmoColorMap and on the grenade bar.
  Label AmmoType = -1;
  // The detonation at (x, y). It runs on the caller's task: the particle
  // sources start there, and the blast waits until the firing channel takes
  // its sound.
  std::function<void(double x, double y)> Effect;
  // The small picture shown in flight; throwers pass a copy.
  std::shared_ptr<vorn::render::Modifiable> Image;
  // The blast sound's index in the firing channel's list.
  std::int64_t soundIndex = 0;

  // The inventory box at (x, y): a 32 by 32 icon box (layer 0) and the
  // charge count in font f at (x + 13, y + 42), layer l. Returns
  // [count text] and [icon box]; the caller binds the box's clicks.
  Drawn InactiveRender(const std::shared_ptr<vorn::render::Font>& f, double x, double y,
                       std::int64_t l) const;
};

Grenade NewSmokeGrenade();
Grenade NewIncendiaryGrenade();
Grenade NewFlashGrenade();
Grenade NewEMPGrenade();

// The smoke zone of a detonation at (x, y): 60 by 60, labelled SmokeLabel,
// centred there.
inline constexpr double SmokeZoneSize = 60;

}  // namespace trelo::tools::grenades
