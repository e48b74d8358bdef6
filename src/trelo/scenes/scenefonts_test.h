// The text fonts the game's first scene makes, for tests of the screens
// that use them; with the shared drawing stack of the game (floor, two
// world levels, the screen level) and helpers to see a frame.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "testing/bus.h"
#include "trelo/class/fonts.h"
#include "trelo/ui/ui.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/font.h"
#include "vorn/render/primitives.h"

namespace trelo::scenes::testing {

inline void SetGameFonts() {
  namespace render = vorn::render;
  // The engine's own font (DejaVu Sans) at the game's default size and DPI.
  render::SetFontDefaults("", "", "", "none", "white", "", 12, 72);
  auto fonts = render::NewFontManager();
  const auto gen = [](std::optional<render::Color> c, double size) {
    render::FontGenerator g;
    g.Color = c;
    g.Size = size;
    return g;
  };
  (void)fonts->NewFont("menu", gen(render::FontColor("white"), 20));
  (void)fonts->NewFont("game", gen(render::FontColor("white"), 25));
  (void)fonts->NewFont("black", gen(render::FontColor("black"), 0));
  (void)fonts->NewFont("largeBlack", gen(render::FontColor("black"), 25));
  class_::SetFonts(fonts);
}

class ScreenTest : public testing_support::BusFixture {
 protected:
  static void SetUpTestSuite() {
    BusFixture::SetUpTestSuite();
    SetGameFonts();
  }
  void SetUp() override {
    BusFixture::SetUp();
    vorn::mouse::DefTree()->Clear();
    vorn::render::SetDrawStack({vorn::render::NewCompositeR(), vorn::render::NewCompositeR(),
                                vorn::render::NewHeap(false), vorn::render::NewHeap(true)});
  }

  // The screen level drawn alone on black, as a frame shows it.
  static vorn::render::Image screen() {
    vorn::render::PreDraw();
    vorn::render::Image img(640, 480);
    vorn::render::NewColorBox(640, 480, vorn::render::Color::RGBA(0, 0, 0, 255))->Draw(img);
    vorn::render::GlobalDrawStack()->Level(ui::ScreenStackLevel)->draw(img, {0, 0}, 640, 480);
    return img;
  }

  // A release of button at (x, y) on the mouse tree.
  static void release(float x, float y, const char* button = "LeftMouse") {
    vorn::mouse::Propagate("MouseReleaseOn", vorn::mouse::Event{x, y, button, "MouseRelease"});
  }
};

}  // namespace trelo::scenes::testing
