/*
 * Implements a destructible's hit counting and its event handlers. NewDestructible builds the
 * Moving entity, draws it, labels its space and binds "onHit" and "FireHit". Only with a non-zero
 * mass does it also attach physics and collision and bind "push" and two "EnterFrame" handlers.
 * Each handler looks the entity up again by id, so an id that is gone or names another kind is
 * skipped. Each frame the enter handler clears the push-back, applies friction, adds the push out
 * of blocking terrain to the delta, then moves the position by that delta.
 */
#include "trelo/effects/destructible.h"

#include <cmath>
#include <span>
#include <utility>

#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"

namespace trelo::effects {

namespace {

// The destructible registered under id; null when gone or of another kind.
std::shared_ptr<Destructible> lookup(vorn::event::CID id) {
  return std::dynamic_pointer_cast<Destructible>(id.E());
}

// The shorter axis of a push-out vector; the longer one becomes 0.
vorn::physics::Vector shorterAxis(const vorn::physics::Vector& v) {
  // The axis with the smaller magnitude is the way out; a remaining value under 0.001 snaps to 0.
  // For example, an overlap of (-3, 10) gives (-3, 0).
  double x = v.X(), y = v.Y();
  if (std::abs(x) < std::abs(y)) {
    y = 0;
    if (std::abs(x) < 0.001) x = 0;
  } else {
    x = 0;
    if (std::abs(y) < 0.001) y = 0;
  }
  return vorn::physics::NewVector(x, y);
}

}  // namespace

std::string Destructible::Describe() const {
  return "trelo::effects::Destructible " + Moving::String();
}

bool Destructible::Hit(std::int64_t amount) {
  // The decrement is one step, so of hits arriving together exactly one sees
  // the count cross below 1; broken_ also covers a destructible made with
  // no hits, which any hit breaks.
  if (hitsLeft_.fetch_sub(amount) - amount >= 1) return false;
  if (broken_.exchange(true)) return false;
  // The position is read before Destroy, so the callback gets the last place the destructible
  // stood.
  const double x = X(), y = Y();
  if (destroyFn_) {
    // The lambda holds its own copy of the function, so it can run after the entity has left.
    task::Spawn([fn = destroyFn_, x, y] { fn(x, y); });
  }
  Destroy();
  return true;
}

vorn::physics::Vector Destructible::Resolve() {
  return pushBackThisFrame_;
}

std::shared_ptr<Destructible> NewDestructible(double x, double y, std::int64_t hits,
                                              std::shared_ptr<vorn::render::Renderable> r,
                                              double mass, double friction, Label cLabel,
                                              std::function<void(double, double)> destroyFn) {
  auto d = std::make_shared<Destructible>();
  const vorn::event::CID id = d->Init();
  // Overwrites the Moving base with a fresh 16 by 16 Moving that carries the id from Init.
  static_cast<vorn::entities::Moving&>(*d) = vorn::entities::NewMoving(x, y, 16, 16, r, id, 0);
  // The layer is y truncated plus 32, the same formula destructibleEnter applies each frame.
  if (r) ui::Draw(r, vorn::alg::TruncToInt64(y) + 32);
  d->Space->UpdateLabel(cLabel);
  d->hitsLeft_.store(hits);
  d->destroyFn_ = std::move(destroyFn);
  d->pushBackThisFrame_ = vorn::physics::NewVector(0, 0);
  id.Bind(onHitDestructible, "onHit");
  id.Bind(destructibleFireG, "FireHit");
  // A mass of 0 returns before the push and frame bindings, so pushes and frames never move it.
  if (mass == 0) return d;

  (void)d->SetMass(mass);
  d->Friction = friction;
  d->SetEnvFriction(0.85);
  if (r) static_cast<vorn::physics::Vector&>(*d) = d->Attach(*r, 0, 0);
  (void)vorn::collision::Attach(*d, d->Space, 0.0, 0.0);
  id.Bind(PushBinding, "push");
  id.BindPriority(destructibleResolve, "EnterFrame", -2);
  id.Bind(destructibleEnter, "EnterFrame");
  return d;
}

std::int64_t onHitDestructible(vorn::event::CID id, const std::any& payload) {
  const auto* hit = std::any_cast<OnHitPayload>(&payload);
  if (hit == nullptr || hit->size() != 2) return vorn::event::ResultKeep;
  if (auto d = lookup(id)) d->Hit((*hit)[1]);
  return vorn::event::ResultKeep;
}

std::int64_t destructibleFireG(vorn::event::CID id, const std::any&) {
  if (auto d = lookup(id)) d->Hit(5);
  return vorn::event::ResultKeep;
}

std::int64_t destructibleEnter(vorn::event::CID id, const std::any&) {
  auto d = lookup(id);
  if (!d) return vorn::event::ResultKeep;
  d->pushBackThisFrame_.SetPos(0, 0);
  d->ApplyFriction(d->GetEnvFriction());
  const auto& terrain = class_::BlockingTerrain;
  if (auto wall = vorn::collision::DefTree()->HitLabel(
          d->Space, std::span<const Label>(terrain.data(), terrain.size()))) {
    // The push-out goes into the delta before the position update, so the crate leaves the wall in
    // this frame. In the test, a wall 3 pixels into the right side moves the crate from 32 to 29.
    d->Delta.Add(shorterAxis(d->Space->OverlapVector(*wall)));
  }
  static_cast<vorn::physics::Vector&>(*d).Add(d->Delta);
  if (d->R) d->R->SetLayer(vorn::alg::TruncToInt64(d->Y()) + 32);
  return vorn::event::ResultKeep;
}

std::int64_t destructibleResolve(vorn::event::CID id, const std::any&) {
  if (auto d = lookup(id)) d->Resolve();
  return vorn::event::ResultKeep;
}

}  // namespace trelo::effects
