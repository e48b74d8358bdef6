// The game's shared text fonts by name.
//
// The game's first scene makes the manager and files "menu", "game",
// "select", "terminalScreen", "green", "black" and "largeBlack" beside the
// manager's own "def"; afterwards it is only read, from any task:
//
//   auto title = class_::Fonts()->Get("menu")->NewStrText("Trelo", 20, 40);
//
// Null until the first scene sets it.
#pragma once

#include <memory>

#include "vorn/render/font.h"

namespace trelo::class_ {

std::shared_ptr<vorn::render::FontManager> Fonts();
void SetFonts(std::shared_ptr<vorn::render::FontManager> m);

}  // namespace trelo::class_
