// Liquids placed while a level runs ("TilePlace"): a plain Collision tile on
// one cell whose 16 by 16 space carries the liquid's label, made unless the
// cell already holds something the liquid may not lie on.
//
//   auto r = catalogueCopy(WaterTileID);          // the caller's picture
//   if (auto t = tile::NewWaterTile(col, row, r)) {
//     t->SetLayer(16 * row + 32);
//     t->Draw();
//   }
//
//   maker          label          refused over (labels of overlapping spaces)
//   NewWaterTile   WaterLabel 26  water, oil, trelo, wall, door
//   NewOilTile     OilLabel 27    water, oil, fire, wall, door
//   NewFireTile    FireLabel 28   water, trelo, fire, wall, door
//   NewTreloTile   TreloLabel 29  oil, trelo, fire, wall, door
//
// Spaces that only touch along an edge do not overlap. The result has id
// NoTileID and is not transient, so a run-time liquid stays for the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "trelo/tile/kinds.h"
#include "vorn/render/renderable.h"

namespace trelo::tile {

// Each returns the new tile, its space filed in the world tree at
// (16x, 16y) and its renderable shifted there, or null when refused. A null
// renderable gives a tile that is filed but never drawn.
std::shared_ptr<Collision> NewWaterTile(std::int64_t x, std::int64_t y,
                                        std::shared_ptr<vorn::render::Renderable> r);
std::shared_ptr<Collision> NewOilTile(std::int64_t x, std::int64_t y,
                                      std::shared_ptr<vorn::render::Renderable> r);
std::shared_ptr<Collision> NewFireTile(std::int64_t x, std::int64_t y,
                                       std::shared_ptr<vorn::render::Renderable> r);
std::shared_ptr<Collision> NewTreloTile(std::int64_t x, std::int64_t y,
                                        std::shared_ptr<vorn::render::Renderable> r);

// The lock under which the makers test a cell and file a liquid there, so
// two requests for one cell cannot both pass the test. A handler that also
// checks and updates its level grid holds it across the check, the maker
// and the update (it may be taken again by the same task).
std::recursive_mutex& LiquidPlaceLock();

}  // namespace trelo::tile
