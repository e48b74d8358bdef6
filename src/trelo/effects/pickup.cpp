/*
 * Builds pickups as 16 by 16 solids labelled PickupLabel, drawn at layer y + 32, each with an
 * optional rarity glitter. Destroy stops that glitter before removing the solid.
 */
#include "trelo/effects/pickup.h"

#include "trelo/class/labels.h"
#include "trelo/effects/recipes.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"

namespace trelo::effects {

std::string Pickup::Describe() const {
  return "trelo::effects::Pickup " + Solid::String();
}

void Pickup::Destroy() {
  if (effect_) effect_->Stop();
  Solid::Destroy();
}

std::shared_ptr<Pickup> NewPickup(double x, double y, std::int64_t bonus, double rarity,
                                  std::shared_ptr<vorn::render::Renderable> r) {
  auto p = std::make_shared<Pickup>();
  const vorn::event::CID id = p->Init();
  static_cast<vorn::entities::Solid&>(*p) = vorn::entities::NewSolid(x, y, 16, 16, r, id);
  p->Space->UpdateLabel(class_::PickupLabel);
  if (r) ui::Draw(r, vorn::alg::TruncToInt64(y) + 32);
  p->Bonus = bonus;
  // Any rarity other than NoGlitter (-1) starts a glitter centred 8 pixels in, on the world stack
  // level.
  if (rarity != NoGlitter) {
    auto glitter = RarityShine(x + 8, y + 8, rarity);
    p->effect_ = glitter->Generate(ui::WorldStackLevel);
    const vorn::physics::Vector pos = *p;
    glitter->ChangeBaseGenerator([&pos](vorn::render::particle::BaseGenerator& b) {
      // Attaching the generator's position to the pickup's at offset (8, 8) makes the glitter
      // follow the pickup's moves.
      b.Position = b.Position.Attach(pos, 8, 8);
    });
  }
  return p;
}

}  // namespace trelo::effects
