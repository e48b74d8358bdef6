// The pieces of the game's menus and heads-up display, and the helpers all
// game code uses to put a renderable on a draw-stack level.
//
//   ui::StaticDraw(panel, 10);                          // screen-fixed level
//   auto ok = ui::NewTextBox(0, 20, 40, 120, 24, 8, 6, font, button, 20);
//   ok->Text->SetString("OK");
//   ok->Bind(onClick, "MousePressOn");                  // the mouse tree finds it
//   auto hud = ui::NewUI(0, 640, 20, radar, 5);
//   hud->Slide(516);                                    // 2 pixels per logic frame
//
// Widgets live for their scene: their bindings, mouse spaces and drawn
// renderables are dropped at scene end with the bus, the mouse tree and the
// draw stack. Boxes and elements are owned by shared_ptr, as the entity list
// holds them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "vorn/collision/space.h"
#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/font.h"
#include "vorn/render/renderable.h"
#include "vorn/render/text.h"

namespace trelo::ui {

// Draw-stack levels of the game's stack.
inline constexpr std::int64_t FloorStackLevel = 0;
inline constexpr std::int64_t WorldStackLevel = 2;
inline constexpr std::int64_t ScreenStackLevel = 3;

// Sets r's layer and adds it to the screen-fixed level (errors ignored; a
// null r is skipped).
void StaticDraw(const std::shared_ptr<vorn::render::Renderable>& r, std::int64_t layer);
// The same on the world level; returns r.
std::shared_ptr<vorn::render::Renderable> Draw(std::shared_ptr<vorn::render::Renderable> r,
                                               std::int64_t layer);
// The same on the floor level.
void FloorDraw(const std::shared_ptr<vorn::render::Renderable>& r, std::int64_t layer);

// What the slide handler needs of the entity it moves.
class sliding {
 public:
  virtual ~sliding() = default;
  virtual void SetPos(double x, double y) = 0;
  virtual double X() const = 0;
  virtual double Y() const = 0;
};

// A clickable box: a solid whose space lives in the mouse tree (in screen
// pixels), not in the world tree. Game code may start a mouse phase on its
// space (the embedded CollisionPhase).
class Uibox : public vorn::entities::Solid, public vorn::mouse::CollisionPhase, public sliding {
 public:
  // Registers the box (which must be owned by a shared_ptr), stores the id
  // in it and returns it.
  vorn::event::CID Init() override;
  std::string Describe() const override;

  // Moves the position, R (when there is one) and the mouse space.
  void SetPos(double x, double y) override;
  double X() const override { return Solid::X(); }
  double Y() const override { return Solid::Y(); }
  // Takes the old space out of the mouse tree and files s there instead.
  void SetMouseSpace(vorn::collision::SpacePtr s);

 protected:
  std::mutex mu_;  // guards Space and R against a slide running on a handler task
};

// A box with a text label that follows it; the label starts as "Init" and
// the game sets its text.
class TextBox : public Uibox {
 public:
  std::string Describe() const override;

  std::shared_ptr<vorn::render::Text> Text;
};

// A screen-fixed element showing one renderable; it can slide sideways.
class UI : public vorn::entities::Doodad, public sliding {
 public:
  vorn::event::CID Init() override;
  std::string Describe() const override;

  void SetPos(double x, double y) override;
  double X() const override { return Doodad::X(); }
  double Y() const override { return Doodad::Y(); }
  // Undraws the current renderable, moves r to the element's position and
  // draws it at layer 50000 of the screen-fixed level. A null r leaves the
  // element showing nothing.
  void SetRenderable(std::shared_ptr<vorn::render::Renderable> r);
  // Draws the renderable (when there is one) at layer 50000 of the
  // screen-fixed level.
  void Draw();
  // Undraws the renderable, or sets its layer (when there is one). These,
  // SetRenderable and Draw act on the renderable under the element's lock,
  // so that they may run on different tasks.
  void UnDraw();
  void SetLayer(std::int64_t layer);
  // Replaces every binding of the element by a handler on "EnterFrame" that
  // moves the element 2 pixels toward goal per frame, the last step shorter
  // so that it lands on goal, and unbinds itself once it stands there.
  void Slide(double goal);

 private:
  std::mutex mu_;  // guards R: SetRenderable and a slide may run on different tasks
};

// A box at (x, y) of w by h registered under cid (0: a new id), its space
// filed in the mouse tree; r, when given, is moved to (x, y) and drawn at
// layer on the screen-fixed level.
std::shared_ptr<Uibox> NewBox(vorn::event::CID cid, double x, double y, double w, double h,
                              std::shared_ptr<vorn::render::Renderable> r, std::int64_t layer);
// A box as NewBox with the label "Init" in font f, attached to the box at
// (txtX, h - txtY) and drawn at layer + 1 (no label without a font).
std::shared_ptr<TextBox> NewTextBox(vorn::event::CID cid, double x, double y, double w, double h,
                                    double txtX, double txtY,
                                    const std::shared_ptr<vorn::render::Font>& f,
                                    std::shared_ptr<vorn::render::Renderable> r,
                                    std::int64_t layer);
// An element at (x, y) registered under cid (0: a new id); r, when given, is
// moved to (x, y) and drawn at layer on the screen-fixed level.
std::shared_ptr<UI> NewUI(vorn::event::CID cid, double x, double y,
                          std::shared_ptr<vorn::render::Renderable> r, std::int64_t layer);
// An element showing the fixed text str in font f (nothing without a font).
std::shared_ptr<UI> NewText(const std::shared_ptr<vorn::render::Font>& f, std::string str, double x,
                            double y, std::int64_t layer);
// An element showing the current value of variable at each draw.
std::shared_ptr<UI> NewIntText(const std::shared_ptr<vorn::render::Font>& f,
                               std::shared_ptr<const std::atomic<std::int64_t>> variable, double x,
                               double y, std::int64_t layer);

}  // namespace trelo::ui
