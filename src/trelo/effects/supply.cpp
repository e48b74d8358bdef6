/*
 * Builds supply stations and empties them under damage. NewSupply checks the sheet, makes the heal
 * zone and the 8 by 16 body, draws a two-frame picture, files both spaces, binds onHitSupply and
 * lists the station's tile as a supply node. Each "onHit" passes through onHitSupply to Hit, which
 * lowers the shared atomic counter and, once it reaches 0 or below, shows "empty" and takes both
 * spaces out of the tree.
 */
#include "trelo/effects/supply.h"

#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/structure/path/nodes.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/loader.h"

namespace trelo::effects {

std::string TreloSupply::Describe() const {
  return "trelo::effects::TreloSupply " + Solid::String();
}

void TreloSupply::Hit(std::int64_t amount) {
  // fetch_sub returns the old value, so old minus amount is the new count. From 5, four hits of 1
  // leave 1 and return early; the fifth hit reaches 0 and empties the station. Hits of 0 never do.
  if (hitsLeft_.fetch_sub(amount) - amount > 0) return;
  // Every hit from here on repeats these steps, which change nothing more.
  vorn::collision::Remove(healSpace_);
  (void)picture_->Set("empty");
  vorn::collision::Remove(Space);
}

vorn::Result<std::shared_ptr<TreloSupply>> NewSupply(double x, double y) {
  const auto sheet = vorn::render::GetSheet(SupplySheet);
  // Both columns need a frame, because the picture uses At(0, 0) for "full" and At(1, 0) for
  // "empty".
  if (sheet.Rows(0) < 1 || sheet.Rows(1) < 1) {
    vorn::dlog::Error("Supply station sheet missing or too small:", SupplySheet);
    return vorn::Fail("Supply station sheet missing or too small");
  }
  // For a tile at (48, 64) the body sits at (48, 80) and the heal zone below it at (48, 96).
  auto heal = vorn::collision::NewLabeledSpace(x, y + 32, 16, 16, class_::SupplyLabel);
  auto picture =
      vorn::render::NewCompound("full", {{"full", sheet.At(0, 0)}, {"empty", sheet.At(1, 0)}});
  auto s = std::make_shared<TreloSupply>();
  const vorn::event::CID id = s->Init();
  static_cast<vorn::entities::Solid&>(*s) = vorn::entities::NewSolid(x, y + 16, 8, 16, picture, id);
  s->healSpace_ = std::move(heal);
  s->picture_ = picture;
  // The layer follows the body's top: int(64 + 16) + 32 = 112.
  ui::Draw(picture, vorn::alg::TruncToInt64(y + 16) + 32);
  vorn::collision::Add(s->healSpace_, s->Space);
  id.Bind(onHitSupply, "onHit");
  // After drawing, the picture moves 4 pixels right; at x = 48 it shows at 52.
  picture->ShiftX(4);
  // The node is the body's tile: (48 / 16, 80 / 16) = (3, 5).
  structure::path::AddSupply(
      {vorn::alg::TruncToInt64(x / 16), vorn::alg::TruncToInt64((y + 16) / 16)});
  return s;
}

std::int64_t onHitSupply(vorn::event::CID id, const std::any& payload) {
  const auto* hit = std::any_cast<OnHitPayload>(&payload);
  if (hit == nullptr || hit->size() != 2) return vorn::event::ResultKeep;
  // An id that no longer resolves to a TreloSupply fails the cast and is skipped, while the
  // binding is still kept.
  if (auto s = std::dynamic_pointer_cast<TreloSupply>(id.E())) s->Hit((*hit)[1]);
  return vorn::event::ResultKeep;
}

}  // namespace trelo::effects
