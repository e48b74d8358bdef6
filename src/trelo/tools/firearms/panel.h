// The inventory pictures of firearms beyond their own methods: the quality
// colour of a panel, the ammunition strip and the click handler of a
// clickable panel's icon.
//
//   auto [rs, boxes] = gun.BindRender(x, y, layer, {black, green});
//   auto strip = firearms::RenderAmmo(font, counts, 280, 10);
//
// Panels are built on the inventory handler's task; the caller undraws the
// renderables and destroys the boxes when the inventory closes. Every
// picture drawn is a copy, so a panel redrawn before the old one left the
// draw stack never puts one picture on it twice.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "trelo/tools/firearms/firearm.h"
#include "vorn/render/font.h"

namespace trelo::tools::firearms {

// Player ammunition slots shown by the strip, and how many counts it reads.
inline constexpr std::int64_t AmmoSlots = 11;
// The player's slot of each bullet kind and of each spray kind, in panel
// order (slot = kind - 19).
extern const std::array<std::int64_t, 5> playerAmmoMap;
extern const std::array<std::int64_t, 5> sprayAmmoMap;

// The panel colour of f: (50 + trunc(200 q), 50 + trunc(150 q), 50, 255)
// for the quality q.
vorn::render::Color QualityColor(const Firearm& f);

// The ammunition strip at (x, y): two rows of five 64 by 64 cells, 69
// pixels apart, bullets above sprays, each a background, the kind's picture
// and the player's count of it (counts are indexed by slot) in font f.
// Returns the renderables, per cell background, picture, count; no boxes.
// A count missing from counts is left out.
Drawn RenderAmmo(const std::shared_ptr<vorn::render::Font>& f, std::span<const std::int64_t> counts,
                 double x, double y);

// The click handler of a clickable panel's icon: "PlayerDropFirearm" for a
// right-button release, else "PlayerSwapFirearm".
std::int64_t firearmBoxClicked(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::tools::firearms
