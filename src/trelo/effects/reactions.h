// Hit reactions of effect particles, the small interfaces the entities they
// touch answer to, and the friction and push hooks of moving entities.
//
//   collision::OnHitMap hits = effects::effectOnHits("FireHit", 3, shooter);
//   hits[class_::SinkLabel] = effects::eraseOnHit;
//   hits[class_::RotatorLabel] = effects::rotateOnHit(45);
//
// A hit handler gets the particle's own space first (whose entity id is the
// particle id, see particle::LookupParticle) and the touched space second.
// Every handler checks what it reaches: a particle that is gone, or a touched
// entity that is gone or does not answer to the interface the handler needs,
// is skipped.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "vorn/collision/reactions.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"

namespace trelo::effects {

using vorn::collision::Label;

// The friction of the ground under an entity; characters and destructibles
// embed it. Read and written from any task.
class HasFriction {
 public:
  HasFriction() = default;
  HasFriction(const HasFriction& o) : EnvFriction(o.GetEnvFriction()) {}
  HasFriction& operator=(const HasFriction& o) {
    SetEnvFriction(o.GetEnvFriction());
    return *this;
  }

  void SetEnvFriction(double f) { EnvFriction.store(f, std::memory_order_relaxed); }
  double GetEnvFriction() const { return EnvFriction.load(std::memory_order_relaxed); }

  std::atomic<double> EnvFriction{0};
};

// An entity with a ground friction and a movement part that it slows with.
class hasFriction {
 public:
  virtual ~hasFriction() = default;
  // Slows the movement part by the given outside friction.
  virtual void ApplyFriction(double outsideFriction) = 0;
  virtual double GetEnvFriction() const = 0;
  virtual void SetEnvFriction(double f) = 0;
};

// An entity that status effects (chemicals, stun, sleep) can reach.
class EffectConsumer {
 public:
  virtual ~EffectConsumer() = default;
  // Whether the entity took one dose of kind, scaled by factor.
  virtual bool ConsumeStatus(Label kind, double factor) = 0;
  virtual double GetX() const = 0;
  virtual double GetY() const = 0;
};

// Something that turns the particles that touch it toward its angle.
class Rotator {
 public:
  virtual ~Rotator() = default;
  // Degrees.
  virtual double GetAngle() const = 0;
  virtual double GetRotationStrength() const = 0;
};

// The payload of "onHit": the ammunition or action label, then the amount.
using OnHitPayload = std::vector<std::int64_t>;

// Ends the particle on its source's next frame, with its end function (a
// chemical still paints where it stopped).
void stopOnHit(const vorn::collision::SpacePtr& a, const vorn::collision::SpacePtr& b);
// Ends the particle on its source's next frame without its end function.
void eraseOnHit(const vorn::collision::SpacePtr& a, const vorn::collision::SpacePtr& b);
// Turns the particle's velocity toward the touched Rotator's angle by
// baseRotation x its strength degrees; angles less than a degree apart are
// left alone.
vorn::collision::OnHit rotateOnHit(double baseRotation);
// Offers effectType to the touched EffectConsumer (factor 5 for fire, else
// 1). Taken: the particle ends and a status puff shows at the consumer.
// Refused: the particle is pushed 4 pixels aside along x.
vorn::collision::OnHit humanStatusOnHit(Label effectType);
// Walls and doors stop the particle; characters, trashcans, roombas and orbs
// stop it and receive the event name with damage as payload (int64_t),
// except the character user who fires it.
vorn::collision::OnHitMap effectOnHits(const std::string& name, std::int64_t damage,
                                       vorn::event::CID user);

// Sets the ground friction of the first id's entity (a hasFriction) to f;
// adapt it to a hit handler with collision::OnIDs.
std::function<void(std::int64_t, std::int64_t)> CollideFriction(double f);

// "push" handler: Push of the payload (a physics::ForceVector) on the id's
// entity when it is physics::Pushable; anything else is ignored. Always
// keeps the binding.
std::int64_t PushBinding(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::effects
