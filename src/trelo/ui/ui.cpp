#include "trelo/ui/ui.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"

namespace trelo::ui {

namespace render = vorn::render;
namespace event = vorn::event;
namespace entities = vorn::entities;

namespace {

// Elements that are redrawn go to this layer of the screen-fixed level.
constexpr std::int64_t redrawLayer = 50000;
constexpr double slideStep = 2;

void drawAt(const std::shared_ptr<render::Renderable>& r, std::int64_t layer, std::int64_t level) {
  if (!r) return;
  r->SetLayer(layer);
  (void)render::Draw(r, level);
}

// Registers e (owned by a shared_ptr) and returns its new id; 0, logged,
// for a record that no shared_ptr owns, which the entity list cannot hold.
event::CID registerShared(entities::Doodad& e) {
  auto self = e.weak_from_this().lock();
  if (!self) {
    vorn::dlog::Error("A widget must be made by its constructor to be registered");
    return 0;
  }
  e.id = event::NextID(std::move(self));
  return e.id;
}

// Fills box's solid part and files its space in the mouse tree.
void fillBox(Uibox& box, event::CID cid, double x, double y, double w, double h,
             std::shared_ptr<render::Renderable> r, std::int64_t layer) {
  static_cast<entities::Solid&>(box) = entities::NewSolid(x, y, w, h, r, cid);
  vorn::mouse::Add(box.Space);
  StaticDraw(r, layer);
}

}  // namespace

void StaticDraw(const std::shared_ptr<render::Renderable>& r, std::int64_t layer) {
  drawAt(r, layer, ScreenStackLevel);
}

std::shared_ptr<render::Renderable> Draw(std::shared_ptr<render::Renderable> r,
                                         std::int64_t layer) {
  drawAt(r, layer, WorldStackLevel);
  return r;
}

void FloorDraw(const std::shared_ptr<render::Renderable>& r, std::int64_t layer) {
  drawAt(r, layer, FloorStackLevel);
}

// Uibox

event::CID Uibox::Init() {
  return registerShared(*this);
}

std::string Uibox::Describe() const {
  return "trelo::ui::Uibox " + Solid::String();
}

void Uibox::SetPos(double x, double y) {
  std::lock_guard l(mu_);
  Doodad::SetPos(x, y);
  (void)vorn::mouse::UpdateSpace(Solid::X(), Solid::Y(), W, H, Space);
}

void Uibox::SetMouseSpace(vorn::collision::SpacePtr s) {
  std::lock_guard l(mu_);
  if (Space) vorn::mouse::Remove(Space);
  Space = std::move(s);
  if (Space) vorn::mouse::Add(Space);
}

std::string TextBox::Describe() const {
  return "trelo::ui::TextBox " + Solid::String();
}

// UI

event::CID UI::Init() {
  return registerShared(*this);
}

std::string UI::Describe() const {
  return "trelo::ui::UI " + Doodad::String();
}

void UI::SetPos(double x, double y) {
  std::lock_guard l(mu_);
  Doodad::SetPos(x, y);
}

// The undraw of the old renderable and the draw of the new one happen under
// the element's lock: a draw that came after the lock was let go could put
// back a renderable that a concurrent SetRenderable had already replaced and
// undrawn, and the element would show two pictures for good.
void UI::SetRenderable(std::shared_ptr<render::Renderable> r) {
  std::lock_guard l(mu_);
  if (R) R->UnDraw();
  R = std::move(r);
  if (R) R->SetPos(Doodad::X(), Doodad::Y());
  StaticDraw(R, redrawLayer);
}

void UI::Draw() {
  std::lock_guard l(mu_);
  StaticDraw(R, redrawLayer);
}

void UI::UnDraw() {
  std::lock_guard l(mu_);
  if (R) R->UnDraw();
}

void UI::SetLayer(std::int64_t layer) {
  std::lock_guard l(mu_);
  if (R) R->SetLayer(layer);
}

void UI::Slide(double goal) {
  const event::Bindable slide = [goal](event::CID id, const std::any&) -> std::int64_t {
    const std::shared_ptr<event::Entity> e = id.E();
    auto* s = dynamic_cast<sliding*>(e.get());
    if (s == nullptr) {
      // Nothing under the id can move: the slide is over.
      vorn::dlog::Warn("Slide of ", id, " found no entity with a position");
      return event::ResultUnbindSelf;
    }
    const double x = s->X();
    if (x == goal) return event::ResultUnbindSelf;
    // The last step is shorter, so the element lands on the goal instead of
    // stepping across it for ever.
    const double step = std::min(slideStep, std::abs(goal - x));
    s->SetPos(x > goal ? x - step : x + step, s->Y());
    return event::ResultKeep;
  };
  UnbindAllAndRebind({slide}, {"EnterFrame"});
}

// Constructors

std::shared_ptr<Uibox> NewBox(event::CID cid, double x, double y, double w, double h,
                              std::shared_ptr<render::Renderable> r, std::int64_t layer) {
  auto box = std::make_shared<Uibox>();
  if (cid == 0) cid = box->Init();
  fillBox(*box, cid, x, y, w, h, std::move(r), layer);
  return box;
}

std::shared_ptr<TextBox> NewTextBox(event::CID cid, double x, double y, double w, double h,
                                    double txtX, double txtY,
                                    const std::shared_ptr<render::Font>& f,
                                    std::shared_ptr<render::Renderable> r, std::int64_t layer) {
  auto tb = std::make_shared<TextBox>();
  if (cid == 0) cid = tb->Init();
  fillBox(*tb, cid, x, y, w, h, std::move(r), layer);
  if (f) {
    tb->Text = f->NewStrText("Init", 0, 0);
    tb->Text->SetVec(
        tb->Text->Attach(static_cast<const vorn::physics::Vector&>(*tb), txtX, h - txtY));
    StaticDraw(tb->Text, layer + 1);
  }
  return tb;
}

std::shared_ptr<UI> NewUI(event::CID cid, double x, double y, std::shared_ptr<render::Renderable> r,
                          std::int64_t layer) {
  auto u = std::make_shared<UI>();
  if (cid == 0) cid = u->Init();
  static_cast<entities::Doodad&>(*u) = entities::NewDoodad(x, y, r, cid);
  StaticDraw(r, layer);
  return u;
}

std::shared_ptr<UI> NewText(const std::shared_ptr<render::Font>& f, std::string str, double x,
                            double y, std::int64_t layer) {
  return NewUI(0, x, y, f ? f->NewStrText(std::move(str), x, y) : nullptr, layer);
}

std::shared_ptr<UI> NewIntText(const std::shared_ptr<render::Font>& f,
                               std::shared_ptr<const std::atomic<std::int64_t>> variable, double x,
                               double y, std::int64_t layer) {
  return NewUI(0, x, y, f ? f->NewIntText(std::move(variable), x, y) : nullptr, layer);
}

}  // namespace trelo::ui
