/*
 * Builds the collision handlers of effect particles and the friction and push hooks of entities.
 * Each handler looks up the particle behind its own space and the entity behind the touched
 * space's id, and returns early when either is gone or lacks the needed interface. Effects act
 * through the particle's Life and velocity or through the entity's interface.
 */
#include "trelo/effects/reactions.h"

#include <cmath>
#include <memory>

#include "trelo/class/labels.h"
#include "trelo/effects/recipes.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/random.h"
#include "vorn/event/bus.h"
#include "vorn/physics/mass.h"
#include "vorn/render/particle/collision.h"
#include "vorn/render/particle/source.h"

namespace trelo::effects {

namespace particle = vorn::render::particle;
using vorn::collision::SpacePtr;

namespace {

// The particle behind a particle space; null once it is gone.
std::shared_ptr<particle::CollisionParticle> particleOf(const SpacePtr& a) {
  return a ? particle::LookupParticle(a->GetCID()) : nullptr;
}

// The entity registered under the touched space's id, as T; null when gone
// or of another kind. The shared_ptr keeps it alive while it is used.
template <class T>
std::pair<std::shared_ptr<vorn::event::Entity>, T*> entityAs(std::int64_t id) {
  // The returned shared_ptr must be held while the raw pointer is used; a missing entity gives a
  // null pointer, which dynamic_cast passes on as null.
  auto e = vorn::event::CID(id).E();
  T* t = dynamic_cast<T*>(e.get());
  return {std::move(e), t};
}

void setLife(const SpacePtr& a, double life) {
  if (auto p = particleOf(a)) p->GetBaseParticle().Life.store(life);
}

}  // namespace

void stopOnHit(const SpacePtr& a, const SpacePtr&) {
  setLife(a, 0);
}

void eraseOnHit(const SpacePtr& a, const SpacePtr&) {
  setLife(a, particle::EndingLife);
}

vorn::collision::OnHit rotateOnHit(double baseRotation) {
  return [baseRotation](const SpacePtr& a, const SpacePtr& b) {
    auto p = particleOf(a);
    if (!p || !b) return;
    auto [keep, rot] = entityAs<Rotator>(b->GetCID());
    if (rot == nullptr) return;
    const double target = rot->GetAngle();
    const double strength = rot->GetRotationStrength();
    auto vel = p->GetBaseParticle().Vel();
    double v = vel.Angle();
    const double d = std::abs(target - v);
    if (d < 1) return;
    // Only v is lifted: target 350 against velocity 10 makes v 370, above the target, so with base
    // 45 the velocity turns down to -35.
    if (d > 180) v += 360;
    // Within a degree across the wrap as well (270 against -89.5): turning
    // such a particle would swing it back and forth on every touch.
    if (std::abs(target - v) < 1) return;
    if (target > v) {
      vel.Rotate(baseRotation * strength);
    } else if (target < v) {
      vel.Rotate(-baseRotation * strength);
    }
  };
}

vorn::collision::OnHit humanStatusOnHit(Label effectType) {
  return [effectType](const SpacePtr& a, const SpacePtr& b) {
    if (!a || !b) return;
    auto [keep, consumer] = entityAs<EffectConsumer>(b->GetCID());
    if (consumer == nullptr) return;
    auto p = particleOf(a);
    if (!p) return;
    const double factor = effectType == class_::FireLabel ? 5 : 1;
    if (consumer->ConsumeStatus(effectType, factor)) {
      p->GetBaseParticle().Life.store(0);
      StatusParticle(consumer->GetX(), consumer->GetY(), effectType)->Generate(ui::WorldStackLevel);
      return;
    }
    // Refused: only the x part of the overlap scaled to length 4 is used, so a (4, 4) overlap
    // moves the particle about 2.83 pixels; a near-zero x is snapped to 0.
    auto v = a->OverlapVector(*b);
    v.Normalize().Scale(4);
    double dx = v.X();
    if (std::abs(dx) < 0.001) dx = 0;
    // A particle wholly inside the body is sent the other way half the time.
    if (b->Contains(*a) && vorn::alg::Uniform() < 0.5) dx = -dx;
    p->ShiftX(dx);
  };
}

vorn::collision::OnHitMap effectOnHits(const std::string& name, std::int64_t damage,
                                       vorn::event::CID user) {
  vorn::collision::OnHitMap m;
  m[class_::WallLabel] = stopOnHit;
  m[class_::DoorLabel] = stopOnHit;
  const auto hurt = [name, damage, user](const SpacePtr& a, const SpacePtr& b) {
    // Touching the user neither stops the particle nor triggers, so it passes through its shooter;
    // for others the particle is stopped before the event is sent.
    if (!b || b->GetCID() == user) return;
    stopOnHit(a, b);
    b->GetCID().Trigger(name, damage);
  };
  for (Label l : {class_::PlayerLabel, class_::GoonLabel, class_::TrashcanLabel,
                  class_::RoombaLabel, class_::OrbLabel}) {
    m[l] = hurt;
  }
  return m;
}

std::function<void(std::int64_t, std::int64_t)> CollideFriction(double f) {
  // The second id, the touched space's, is ignored.
  return [f](std::int64_t id, std::int64_t) {
    auto [keep, h] = entityAs<hasFriction>(id);
    if (h != nullptr) h->SetEnvFriction(f);
  };
}

std::int64_t PushBinding(vorn::event::CID id, const std::any& payload) {
  const auto* force = std::any_cast<vorn::physics::ForceVector>(&payload);
  // The pointer form of any_cast yields null for any other payload type.
  if (force == nullptr) return vorn::event::ResultKeep;
  auto [keep, body] = entityAs<vorn::physics::Pushable>(id);
  // Push's result is dropped, so the binding is kept whether or not the push happened.
  if (body != nullptr) (void)vorn::physics::Push(*force, *body);
  return vorn::event::ResultKeep;
}

}  // namespace trelo::effects
