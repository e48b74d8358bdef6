/*
 * Places liquids while a level runs: each maker builds a Collision-derived tile from the caller's
 * renderable and a new space of its label, then positions it at the cell's pixel coordinates. The
 * space is filed in the world tree only if no space overlapping it carries one of the refused
 * labels. The overlap test and the filing happen under LiquidPlaceLock, so two requests for one
 * cell cannot both succeed. The four makers differ only in their label and their refused list.
 */
#include "trelo/tile/liquid.h"

#include <initializer_list>
#include <span>
#include <utility>

#include "trelo/class/labels.h"
#include "vorn/collision/tree.h"

namespace trelo::tile {

namespace {

namespace collision = vorn::collision;
using collision::Label;

// A Collision tile holding a given renderable and space: the run-time
// liquids are plain collision tiles, not the transient liquid kinds.
class placedLiquid : public Collision {
 public:
  // The slots are set directly rather than through AssignRenderable, so the id stays NoTileID and
  // the tile is not transient.
  placedLiquid(std::shared_ptr<vorn::render::Renderable> r, collision::SpacePtr s) {
    setR(std::move(r));
    setSpace(std::move(s));
  }
};

std::shared_ptr<Collision> place(std::int64_t x, std::int64_t y,
                                 std::shared_ptr<vorn::render::Renderable> r, Label label,
                                 std::initializer_list<Label> refusedOver) {
  // Read before r is moved into the tile, since r is empty afterwards.
  const bool drawn = r != nullptr;
  auto t = std::make_shared<placedLiquid>(
      std::move(r), collision::NewLabeledSpace(0, 0, TileWidthf64, TileHeightf64, label));
  // The cell is scaled to pixels: cell (3, 2) becomes (48, 32).
  const double px = TileWidthf64 * static_cast<double>(x);
  const double py = TileHeightf64 * static_cast<double>(y);
  t->SetFirstPos(px, py);
  // SetFirstPos leaves the space alone without a renderable; the tile is
  // still filed at its cell.
  auto s = t->GetSpace();
  if (!drawn) s->Relocate(px, py, TileWidthf64, TileHeightf64);
  // The lock is held from here until return, covering both the HitLabel test and the Add.
  std::lock_guard lock(LiquidPlaceLock());
  if (collision::DefTree()->HitLabel(
          s, std::span<const Label>(refusedOver.begin(), refusedOver.size()))) {
    // A refused tile is dropped; its space was never filed, and its renderable was shifted but
    // never drawn.
    return nullptr;
  }
  collision::Add(s);
  return t;
}

}  // namespace

// Created on first use; it is recursive so a handler that already holds it can call a maker.
std::recursive_mutex& LiquidPlaceLock() {
  static std::recursive_mutex mu;
  return mu;
}

std::shared_ptr<Collision> NewWaterTile(std::int64_t x, std::int64_t y,
                                        std::shared_ptr<vorn::render::Renderable> r) {
  // Fire is not in the refused list, so water can be placed over a burning cell.
  return place(x, y, std::move(r), class_::WaterLabel,
               {class_::WaterLabel, class_::OilLabel, class_::TreloLabel, class_::WallLabel,
                class_::DoorLabel});
}

std::shared_ptr<Collision> NewOilTile(std::int64_t x, std::int64_t y,
                                      std::shared_ptr<vorn::render::Renderable> r) {
  return place(x, y, std::move(r), class_::OilLabel,
               {class_::WaterLabel, class_::OilLabel, class_::FireLabel, class_::WallLabel,
                class_::DoorLabel});
}

std::shared_ptr<Collision> NewFireTile(std::int64_t x, std::int64_t y,
                                       std::shared_ptr<vorn::render::Renderable> r) {
  return place(x, y, std::move(r), class_::FireLabel,
               {class_::WaterLabel, class_::TreloLabel, class_::FireLabel, class_::WallLabel,
                class_::DoorLabel});
}

std::shared_ptr<Collision> NewTreloTile(std::int64_t x, std::int64_t y,
                                        std::shared_ptr<vorn::render::Renderable> r) {
  return place(x, y, std::move(r), class_::TreloLabel,
               {class_::OilLabel, class_::TreloLabel, class_::FireLabel, class_::WallLabel,
                class_::DoorLabel});
}

}  // namespace trelo::tile
