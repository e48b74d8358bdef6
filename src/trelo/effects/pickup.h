// Pickups: items lying in the level, 16 by 16 solids labelled PickupLabel
// that the player collects by touching them.
//
//   auto p = effects::NewPickup(x, y, HealthPickupBonus, 0.7, sprite);
//   p->Payload = firearm;   // what it carries, when anything
//   ...
//   p->Destroy();           // collected: the glitter stops, the pickup leaves
//
// A pickup with a rarity other than -1 glitters from its middle in a colour
// from grey (rarity 0) to gold (rarity 1); the glitter follows the pickup.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/entities/entities.h"
#include "vorn/render/particle/source.h"
#include "vorn/render/renderable.h"

namespace trelo::effects {

// The rarity of a pickup that does not glitter.
inline constexpr double NoGlitter = -1;

class Pickup : public vorn::entities::Solid {
 public:
  std::string Describe() const override;

  // Stops the glitter (when there is one), then removes the pickup.
  void Destroy() override;
  // The running glitter; null without one.
  const std::shared_ptr<vorn::render::particle::Source>& Effect() const { return effect_; }

  // The bonus code the player reads.
  std::int64_t Bonus = 0;
  // The carried item, set by the caller after NewPickup.
  std::any Payload;

 private:
  friend std::shared_ptr<Pickup> NewPickup(double, double, std::int64_t, double,
                                           std::shared_ptr<vorn::render::Renderable>);
  std::shared_ptr<vorn::render::particle::Source> effect_;
};

// A registered pickup at (x, y) drawn with r, its space in the world tree.
std::shared_ptr<Pickup> NewPickup(double x, double y, std::int64_t bonus, double rarity,
                                  std::shared_ptr<vorn::render::Renderable> r);

}  // namespace trelo::effects
