// Destructibles: 16 by 16 solids of the level (crates, portable cover) that
// take hits until they break, and that pushes slide around.
//
//   auto crate = effects::NewDestructible(x, y, 5, sprite, 10, 0.7, class_::CrateLabel,
//                                         [](double x, double y) { effects::ExplodeWood(x, y); });
//
// "onHit" (payload OnHitPayload {kind, amount}) takes amount hits, "FireHit"
// five; the hit that brings the hits left below 1 breaks it: the entity
// leaves the bus, the draw stack and the world tree, and destroyFn runs on a
// task of its own at the last position, exactly once however many hits
// arrive together. A destructible with a mass is pushable ("push"), slows
// by friction each frame and is pushed out of blocking terrain.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "trelo/effects/reactions.h"
#include "vorn/collision/reactions.h"
#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/physics/mass.h"
#include "vorn/physics/vector.h"
#include "vorn/render/renderable.h"

namespace trelo::effects {

// An entity that reports the push-back it took this frame.
class ResolvesPhysics {
 public:
  virtual ~ResolvesPhysics() = default;
  virtual vorn::physics::Vector Resolve() = 0;
};

class Destructible : public vorn::entities::Moving,
                     public vorn::physics::Mass,
                     public HasFriction,
                     public hasFriction,
                     public vorn::collision::AttachSpace,
                     public vorn::physics::Pushable,
                     public ResolvesPhysics {
 public:
  std::string Describe() const override;

  // Takes amount hits; true for the one hit that broke it.
  bool Hit(std::int64_t amount);
  // The push-back of the current frame.
  vorn::physics::Vector Resolve() override;

  std::int64_t HitsLeft() const { return hitsLeft_.load(); }

  void ApplyFriction(double outsideFriction) override { vMoving::ApplyFriction(outsideFriction); }
  double GetEnvFriction() const override { return HasFriction::GetEnvFriction(); }
  void SetEnvFriction(double f) override { HasFriction::SetEnvFriction(f); }
  vorn::physics::Vector GetDelta() override { return Delta; }
  double GetMass() const override { return Mass::GetMass(); }

 private:
  friend std::shared_ptr<Destructible> NewDestructible(double, double, std::int64_t,
                                                       std::shared_ptr<vorn::render::Renderable>,
                                                       double, double, Label,
                                                       std::function<void(double, double)>);
  friend std::int64_t destructibleEnter(vorn::event::CID, const std::any&);

  std::atomic<std::int64_t> hitsLeft_{0};
  std::atomic<bool> broken_{false};
  std::function<void(double, double)> destroyFn_;
  vorn::physics::Vector pushBackThisFrame_;
};

// A registered destructible of 16 by 16 at (x, y) drawn with r, its space
// labelled cLabel in the world tree. A mass of 0 makes it immovable; a
// negative one is refused by SetMass and leaves it unmoved by pushes.
std::shared_ptr<Destructible> NewDestructible(double x, double y, std::int64_t hits,
                                              std::shared_ptr<vorn::render::Renderable> r,
                                              double mass, double friction, Label cLabel,
                                              std::function<void(double, double)> destroyFn);

// Event handlers. Each returns ResultKeep and skips an id that no longer
// names a destructible; "onHit" with another payload is ignored.
std::int64_t onHitDestructible(vorn::event::CID id, const std::any& payload);
std::int64_t destructibleFireG(vorn::event::CID id, const std::any& payload);
std::int64_t destructibleEnter(vorn::event::CID id, const std::any& payload);
std::int64_t destructibleResolve(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::effects
