// Special doodads: solid level objects with an "onHit" handler of their own
// (terminals, encoders). A bullet stops on the doodad's space and a stab
// reaches it; both send it "onHit" with {ammunition kind, damage}.
//
//   auto d = effects::NewSpecialDoodad(16 * x, 16 * y, 0, -16, 32, 16, onTerminalHit, picture);
//   if (!d) return;  // no picture: nothing was made
//
// The picture may sit away from the collision box (offx, offy); its draw
// layer follows the box: int(y) + 32.
#pragma once

#include <memory>
#include <string>

#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/render/renderable.h"

namespace trelo::effects {

// A registered solid whose unlabelled space carries its entity id.
class SpecialDoodad : public vorn::entities::Solid {
 public:
  std::string Describe() const override;
};

// Registers a special doodad whose w by h space lies at (x, y), filed in
// the world tree; moves r to (x + offx, y + offy) and draws it on the world
// level at layer int(y) + 32; binds handler to "onHit" on the doodad's id.
// Without a renderable nothing is made: an error is logged and null
// returned.
std::shared_ptr<SpecialDoodad> NewSpecialDoodad(double x, double y, double offx, double offy,
                                                double w, double h, vorn::event::Bindable handler,
                                                std::shared_ptr<vorn::render::Renderable> r);

}  // namespace trelo::effects
