/*
 * Moves thrown objects across the floor one frame at a time. NewThrown fills in position,
 * velocity, picture, space and the bounce channel, and only then calls Init, which registers the
 * entity and binds thrownEnter to "EnterFrame". On each frame, thrownEnter counts down the life,
 * steps the object, bounces it off walls and doors, slows it, and at the end runs the effect and
 * removes the object.
 */
#include "trelo/effects/thrown.h"

#include <cmath>

#include "dorva/intrange/intrange.h"
#include "trelo/class/labels.h"
#include "trelo/class/soundfonts.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"

namespace trelo::effects {

namespace collision = vorn::collision;
using vorn::event::CID;

namespace {

// The bounce channel: the "game" font, a fixed pause of 30 ms, one sound.
std::shared_ptr<vorn::audio::SoundChannel> bounceChannel() {
  const auto fonts = class_::SoundFonts();
  // Without a "game" font there is no channel, and every bounce is silent.
  auto font = fonts ? fonts->Get("game") : nullptr;
  if (!font) {
    vorn::dlog::Warn("No \"game\" sound font; a thrown object bounces silently");
    return nullptr;
  }
  auto ch = vorn::audio::GetActiveChannel(std::move(font), dorva::intrange::NewLinear(30, 30),
                                          {"Bounce_1.wav"});
  if (!ch) {
    vorn::dlog::Warn("Bounce channel not made, a thrown object bounces silently:",
                     ch.error().Text());
    return nullptr;
  }
  return std::move(*ch);
}

}  // namespace

// NextID uses shared_from_this, so a Thrown must already be owned by a shared_ptr, as make_shared
// provides in NewThrown.
CID Thrown::Init() {
  CID = vorn::event::NextID(shared_from_this());
  CID.Bind(thrownEnter, "EnterFrame");
  return CID;
}

std::shared_ptr<Thrown> NewThrown(double x1, double y1, double x2, double y2,
                                  std::shared_ptr<vorn::render::Renderable> r,
                                  std::function<void(double, double)> effect, std::int64_t life) {
  auto t = std::make_shared<Thrown>();
  t->x = x1;
  t->y = y1;
  t->r = std::move(r);
  t->effect = std::move(effect);
  t->life = life;
  t->soundCh = bounceChannel();
  // Passing the arguments as (x, y) measures the angle from the y axis, so sin gives dx and cos
  // gives dy. Toward (200, 200) from (100, 100) both come to about 6.364, while a target equal to
  // the launch point gives dx = 0 and dy = 9.
  const double a = std::atan2(x2 - x1, y2 - y1);
  t->dx = ThrownSpeed * std::sin(a);
  t->dy = ThrownSpeed * std::cos(a);
  t->decel = ThrownDecel;
  if (t->r) {
    t->r->SetPos(x1, y1);
    // At launch the picture is drawn at int(y1) + 48; the frames that follow set int(y) + 32.
    ui::Draw(t->r, vorn::alg::TruncToInt64(y1) + 48);
  }
  // The space is not filed here. UpdateSpace on the first move puts it in the tree.
  t->space = collision::NewLabeledSpace(x1, y1, ThrownSize, ThrownSize, class_::ThrownLabel);
  // Bound last: a throw runs on an input task while frames go on, and the
  // frame handler must never see a half-made object.
  t->Init();
  return t;
}

std::int64_t thrownEnter(CID id, const std::any&) {
  const auto t = std::dynamic_pointer_cast<Thrown>(id.E());
  if (!t) return vorn::event::ResultUnbindEvent;

  // A life of 240 lets 240 runs pass, and the 241st run calls the effect.
  if (--t->life < 0) {
    if (t->effect) t->effect(t->x, t->y);
    if (t->r) t->r->UnDraw();
    collision::Remove(t->space);
    // The bindings are removed and the entity dropped, so later frames cannot run the effect a
    // second time.
    id.UnbindAll();
    vorn::event::DropEntity(id);
    return vorn::event::ResultKeep;
  }
  // The stop applies when either component is small. A straight throw never moves, because one
  // component is near 0 from the start. At 45 degrees, 6.364 × 0.95^n first falls below 0.2 at n =
  // 68, which gives 68 moves.
  if (std::abs(t->dx) < ThrownRest || std::abs(t->dy) < ThrownRest) {
    return vorn::event::ResultKeep;
  }

  // The step is saved so that a bounce can undo exactly this move.
  const double mx = t->dx, my = t->dy;
  t->x += mx;
  t->y += my;
  if (t->r) t->r->SetPos(t->x, t->y);
  (void)collision::UpdateSpace(t->x, t->y, ThrownSize, ThrownSize, t->space);

  if (const auto wall = collision::HitLabel(t->space, class_::WallLabel, class_::DoorLabel)) {
    // deltaX is the wall's x minus the object's, and deltaY is the object's y minus the wall's. A
    // tall wall beside the object with its top far above gives |deltaY| > |deltaX|, which flips
    // dx. Otherwise a nonzero deltaY flips dy, and tops at the same level flip nothing and play no
    // sound.
    const double deltaX = wall->GetX() - t->space->GetX();
    const double deltaY = t->space->GetY() - wall->GetY();
    bool sound = false;
    if (std::abs(deltaY) > std::abs(deltaX)) {
      t->dx = -0.9 * t->dx;
      sound = true;
    } else if (deltaY != 0) {
      t->dy = -0.9 * t->dy;
      sound = true;
    }
    if (sound && t->soundCh) {
      vorn::audio::Send(t->soundCh, std::make_shared<vorn::audio::PosSignal>(0, t->x, t->y));
    }
    // Only x and y step back. The picture and space keep the moved position until the next move
    // sets them again, and the layer is left unchanged.
    t->x -= mx;
    t->y -= my;
  } else if (t->r) {
    t->r->SetLayer(vorn::alg::TruncToInt64(t->y) + 32);
  }
  // The slowdown applies after a bounce too. A bounce off a side wall leaves dx at -0.9 × 0.95 of
  // its old value.
  t->dx *= t->decel;
  t->dy *= t->decel;
  return vorn::event::ResultKeep;
}

}  // namespace trelo::effects
