// The controls screen: a key diagram, a mouse, and one coloured description
// per action; pointing at a key or button draws a line in its colour to its
// description.
#include <array>
#include <memory>
#include <string>
#include <utility>

#include "trelo/class/fonts.h"
#include "trelo/scenes/scenes.h"
#include "trelo/ui/ui.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/font.h"
#include "vorn/render/mods.h"
#include "vorn/render/primitives.h"
#include "vorn/scene.h"

namespace trelo::scenes {

namespace render = vorn::render;
namespace event = vorn::event;

namespace {

// Origin of the whole screen: every key, the mouse, the title, the description rows and the hover
// line ends are placed relative to it.
constexpr double keybindsX = 180;
constexpr double keybindsY = 100;

// One key of the diagram: its offset from the origin, an extra shift of its label added to the 10
// px inset, and the label, which also selects its colour.
struct keybind {
  double x, y, txtX, txtY;
  std::string str;
};

// Keys step by 34 px (a 32 px box plus a 2 px gap), so A, S and D sit one row below W; the 64 px
// wide Shift and Ctrl sit three steps to the left.
const std::array<keybind, 10> keybinds{{
    {0, 0, -4, 0, "W"},
    {-34, 34, 0, 0, "A"},
    {0, 34, 0, 0, "S"},
    {34, 34, 0, 0, "D"},
    {-34, 0, 0, 0, "Q"},
    {34, 0, 0, 0, "E"},
    {34, 68, 0, 0, "C"},
    {102, 0, 0, 0, "I"},
    {-102, 68, 0, 0, "Shift"},
    {-102, 102, 0, 0, "Ctrl"},
}};

// The colour is what ties a key to its description: descriptionAnchorY finds the row by this
// colour, so each described control needs its own colour. W, A, S and D share one row, and any
// unlisted name gets the "RightClick" colour.
render::Color controlColor(const std::string& control) {
  using C = render::Color;
  if (control == "W" || control == "A" || control == "S" || control == "D") {
    return C::RGBA(255, 100, 0, 255);
  }
  if (control == "Q") return C::RGBA(100, 255, 0, 255);
  if (control == "E") return C::RGBA(100, 0, 255, 255);
  if (control == "C") return C::RGBA(255, 0, 100, 255);
  if (control == "I") return C::RGBA(0, 255, 100, 255);
  if (control == "Shift") return C::RGBA(0, 100, 255, 255);
  if (control == "Ctrl") return C::RGBA(255, 100, 255, 255);
  if (control == "LeftClick") return C::RGBA(100, 255, 255, 255);
  return C::RGBA(255, 255, 100, 255);  // "RightClick"
}

struct description {
  render::Color c;
  std::string text;
};

// Built once on first use; the index of an entry is its row, drawn at y keybindsY + 20 * index.
const std::array<description, 9>& descriptionList() {
  static const std::array<description, 9> list{{
      {controlColor("W"), "Direction keys"},
      {controlColor("Q"), "Activate Devices"},
      {controlColor("E"), "Stab and Interact in world"},
      {controlColor("C"), "Toggle Crawl"},
      {controlColor("I"), "Open inventory"},
      {controlColor("Shift"), "Run"},
      {controlColor("Ctrl"), "Free Aim"},
      {controlColor("LeftClick"), "Shoot and Interact with UI"},
      {controlColor("RightClick"), "Throw grenade in free aim"},
  }};
  return list;
}

// All four channels must match; descriptionAnchorY relies on this to find a description by its
// colour.
bool sameColor(render::Color a, render::Color b) {
  return a.R == b.R && a.G == b.G && a.B == b.B && a.A == b.A;
}

// A hover line from (x, y) to the description of colour c, shown while the
// pointer is on box and hidden when it leaves.
void hoverLine(const std::shared_ptr<ui::Uibox>& box, double x, double y, render::Color c) {
  // The line ends at x 372 (keybindsX + 192), the left edge of the description texts, at the row
  // of colour c.
  std::shared_ptr<render::Renderable> line =
      render::NewThickLine(x, y, keybindsX + 192, static_cast<double>(descriptionAnchorY(c)), c, 2);
  // On failure the error is logged and the two bindings below are still made.
  if (auto err = vorn::mouse::PhaseCollision(box->Space); !err) {
    vorn::dlog::Error(err.error().Text());
  }
  box->Bind(
      [line](event::CID, const std::any&) {
        // Layer 50010 keeps the line above the mouse buttons at 50001.
        ui::StaticDraw(line, 50010);
        return event::ResultKeep;
      },
      "MouseCollisionStart");
  box->Bind(
      [line](event::CID, const std::any&) {
        // The lambdas keep the line alive, so hiding it only moves its layer and the next
        // MouseCollisionStart draws the same line again.
        line->SetLayer(render::UndrawnLayer);
        return event::ResultKeep;
      },
      "MouseCollisionStop");
}

}  // namespace

void keybindsStart(const std::string&, const std::any&) {
  // A second click on "Main Menu" of the last visit may have set the flag
  // again after the scene ended; it must not end this visit at once.
  toMenu = false;
  const auto menu = class_::Fonts()->Get("menu");
  // The title sits at (60, 90), above the diagram.
  ui::StaticDraw(menu->NewStrText("Keybinds", keybindsX - 120, keybindsY - 10), 60000);

  for (const auto& k : keybinds) {
    const double w = k.str == "Ctrl" || k.str == "Shift" ? 64 : 32;
    const double x = keybindsX + k.x;
    const double y = keybindsY + k.y;
    const auto c = controlColor(k.str);
    // The key's box is filled with the key's own colour, so the box and its hover line share one
    // colour.
    auto box = ui::NewTextBox(0, x, y, w, 32, 10 + k.txtX, 10 + k.txtY, menu,
                              render::NewColorBox(static_cast<std::int64_t>(w), 32, c), 0);
    if (box->Text) box->Text->SetString(k.str);
    // The line starts at the middle of the box's right edge; for W at (180, 100) with width 32
    // that is (212, 116).
    hoverLine(box, x + w, y + 16, c);
  }

  // The grey mouse body is 66 by 96 at (282, 202); the two 32 px buttons lie along its top edge,
  // 34 px apart.
  ui::NewBox(0, keybindsX + 102, keybindsY + 102, 66, 96,
             render::NewColorBox(66, 96, render::Color::RGBA(170, 170, 170, 255)), 0);
  const std::pair<const char*, double> buttons[] = {{"LeftClick", keybindsX + 102},
                                                    {"RightClick", keybindsX + 136}};
  for (const auto& [control, x] : buttons) {
    const auto c = controlColor(control);
    // Layer 50001 draws the buttons over the body, which is drawn at layer 0.
    auto box = ui::NewBox(0, x, keybindsY + 102, 32, 32, render::NewColorBox(32, 32, c), 50001);
    hoverLine(box, x + 32, keybindsY + 118, c);
  }

  const auto& lines = descriptionList();
  // Rows are 20 px apart from y 100; "Run", index 5, is drawn at y 200.
  for (std::size_t k = 0; k < lines.size(); ++k) {
    auto g = menu->Generator();
    g.Color = lines[k].c;
    ui::NewText(g.Generate(), lines[k].text, keybindsX + 192,
                keybindsY + 20 * static_cast<double>(k), 0);
  }

  auto back = render::NewColorBox(120, 32, render::Color::RGBA(0, 100, 255, 255));
  back->Modify({render::CutRound(0.05, 0.25)});
  auto mainMenu = ui::NewTextBox(0, 420, 400, 120, 32, 10, 10, menu, back, 0);
  if (mainMenu->Text) mainMenu->Text->SetString("Main Menu");
  mainMenu->Bind(
      [](event::CID, const std::any&) {
        // Only sets the flag; the scene ends when keybindsLoop next reads it.
        toMenu = true;
        return event::ResultKeep;
      },
      "MouseReleaseOn");
}

bool keybindsLoop() {
  // exchange reads and clears the flag in one step, so one click ends exactly one visit, and the
  // loop returns false only when the flag was set.
  return !toMenu.exchange(false);
}

// Linear search for the first description of colour c; Shift has index 5, giving 100 - 6 + 100 =
// 194. With no match i is 9, which gives 274, one row below the last.
std::int64_t descriptionAnchorY(render::Color c) {
  const auto& lines = descriptionList();
  std::size_t i = 0;
  while (i < lines.size() && !sameColor(lines[i].c, c)) ++i;
  return static_cast<std::int64_t>(keybindsY) - 6 + 20 * static_cast<std::int64_t>(i);
}

void addKeybindScene() {
  (void)vorn::AddScene("keybinds", keybindsStart, keybindsLoop,
                       []() -> std::pair<std::string, std::shared_ptr<vorn::SceneResult>> {
                         // Leaving this screen always goes to "menu" without a result.
                         return {"menu", nullptr};
                       });
}

}  // namespace trelo::scenes
