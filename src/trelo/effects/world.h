// The world level of the game's draw stack and the helper that puts a
// renderable there at a layer. They stand in for WorldStackLevel and Draw of
// trelo/ui, which this package switches to once that package is on main.
#pragma once

#include <cstdint>
#include <memory>

#include "vorn/render/drawstack.h"
#include "vorn/render/renderable.h"

namespace trelo::effects {

inline constexpr std::int64_t WorldStackLevel = 2;

// Sets r's layer and adds it to the world level (the level's error is not
// looked at).
inline void worldDraw(const std::shared_ptr<vorn::render::Renderable>& r, std::int64_t layer) {
  r->SetLayer(layer);
  (void)vorn::render::Draw(r, WorldStackLevel);
}

}  // namespace trelo::effects
