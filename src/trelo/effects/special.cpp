/*
 * Builds special doodads: solid level objects that stop shots and react to "onHit" through a
 * handler of their own. NewSpecialDoodad takes an entity id first, builds the solid around that
 * id, then places and draws the picture, files the space in the world tree, and binds the handler.
 */
#include "trelo/effects/special.h"

#include <utility>

#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"

namespace trelo::effects {

std::string SpecialDoodad::Describe() const {
  return "trelo::effects::SpecialDoodad " + Solid::String();
}

std::shared_ptr<SpecialDoodad> NewSpecialDoodad(double x, double y, double offx, double offy,
                                                double w, double h, vorn::event::Bindable handler,
                                                std::shared_ptr<vorn::render::Renderable> r) {
  if (!r) {
    vorn::dlog::Error("Special doodad at", x, y, "has no picture; none made");
    return nullptr;
  }
  auto d = std::make_shared<SpecialDoodad>();
  // The id is taken before the solid is built so that NewSolid can stamp it on the space; the test
  // checks that the space's CID equals this id.
  const vorn::event::CID id = d->Init();
  // Only the Solid base part is assigned. The id from Init still resolves to d afterwards.
  static_cast<vorn::entities::Solid&>(*d) = vorn::entities::NewSolid(x, y, w, h, r, id);
  r->SetPos(x + offx, y + offy);
  // The layer follows the box, not the picture. For y = 48 the layer is 80, and for y = 20.7 it is
  // 20 + 32 = 52.
  ui::Draw(r, vorn::alg::TruncToInt64(y) + 32);
  vorn::collision::Add(d->Space);
  // An empty handler is simply not bound; the doodad is still made.
  if (handler) id.Bind(std::move(handler), "onHit");
  return d;
}

}  // namespace trelo::effects
