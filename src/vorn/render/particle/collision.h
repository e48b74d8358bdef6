// Collision particles: a particle of any kind wrapped in a collision space
// that reacts to what it touches. The space is filed in no tree; every frame
// it follows its particle and runs the generator's hit handlers for the
// spaces of the world tree it touches, on the frame's own task (the frame
// waits for them, so the handlers must not wait for the frame). The handlers see the particle's
// space, whose entity id is the particle id, and reach the particle through LookupParticle
// (source.h):
//
//   collision::OnHitMap hits{{kWall, [](const collision::SpacePtr& s, const collision::SpacePtr&) {
//     if (auto p = particle::LookupParticle(s->GetCID())) p->GetBaseParticle().Life = -500;
//   }}};
//   auto g = particle::NewCollisionGenerator(particle::NewColorGenerator({...}),
//                                            {particle::HitMap(hits), particle::Fragile(true)});
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "vorn/collision/reactions.h"
#include "vorn/collision/space.h"
#include "vorn/render/particle/particle.h"

namespace vorn::render::particle {

// The label of every particle's space.
inline constexpr collision::Label WallLabel = 0;

// Wraps a generator of another kind; Fragile (default false) and HitMap
// (default empty, shared by all of the generator's particles made while it is
// set).
class CollisionGenerator : public Generator {
 public:
  explicit CollisionGenerator(std::shared_ptr<Generator> wrapped);

  // A source of this generator: it makes collision particles from its first
  // frame on.
  std::shared_ptr<Source> Generate(std::int64_t level) override;
  // The wrapped generator's particle in a full space at its position and
  // size, with label WallLabel and the particle id as entity id.
  std::shared_ptr<Particle> GenerateParticle(BaseParticle&& b) override;
  ParticleSize GetParticleSize() const override { return {0, 0, true}; }

  // The wrapped generator's settings and emitter.
  BaseGenerator GetBaseGenerator() const override { return wrapped_->GetBaseGenerator(); }
  void ChangeBaseGenerator(const std::function<void(BaseGenerator&)>& change) override {
    wrapped_->ChangeBaseGenerator(change);
  }
  std::pair<double, double> GetPos() const override { return wrapped_->GetPos(); }
  void SetPos(double x, double y) override { wrapped_->SetPos(x, y); }
  void ShiftX(double dx) override { wrapped_->ShiftX(dx); }
  void ShiftY(double dy) override { wrapped_->ShiftY(dy); }

  const std::shared_ptr<Generator>& Wrapped() const { return wrapped_; }
  bool Fragile() const { return fragile_.load(); }
  void SetFragile(bool f) { fragile_.store(f); }
  std::shared_ptr<const collision::OnHitMap> HitMap() const;
  void SetHitMap(collision::OnHitMap m);

 private:
  const std::shared_ptr<Generator> wrapped_;
  std::atomic<bool> fragile_{false};
  mutable std::mutex mu_;
  std::shared_ptr<const collision::OnHitMap> hitMap_;
};

// The wrapped particle plus its reactive space: its space and the hit
// handlers. Every operation not listed here is the wrapped particle's.
class CollisionParticle : public Particle {
 public:
  // s is w by h; its size never changes.
  CollisionParticle(std::shared_ptr<Particle> inner, collision::SpacePtr s, double w, double h,
                    std::shared_ptr<const collision::OnHitMap> hits);

  // Moves the space to the particle, then runs the handlers of everything it
  // touches in the world tree, one after the other on this task; a fragile generator's
  // particle that hit something gets Life 0. gen must be a collision
  // generator; with another kind nothing happens.
  void Cycle(Generator& gen) override;
  // The wrapped particle drawn with the wrapped generator.
  void DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) override;
  void Draw(Image& buff) override { DrawOffset(buff, 0, 0); }
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // The space's width and height, truncated.
  Dims GetDims() const override;
  std::string String() const override { return "CollisionParticle"; }

  const collision::SpacePtr& GetSpace() const { return space_; }
  const std::shared_ptr<Particle>& Inner() const { return inner_; }

  BaseParticle& GetBaseParticle() override { return inner_->GetBaseParticle(); }
  physics::Vector GetPos() const override { return inner_->GetPos(); }
  std::pair<double, double> GetCorner() const override { return inner_->GetCorner(); }
  physics::Vector Attach(const physics::Attachable& a, double offX = 0,
                         double offY = 0) const override {
    return inner_->Attach(a, offX, offY);
  }
  physics::Vector AttachX(const physics::Attachable& a, double offX) const override {
    return inner_->AttachX(a, offX);
  }
  physics::Vector AttachY(const physics::Attachable& a, double offY) const override {
    return inner_->AttachY(a, offY);
  }
  physics::Vector Detach() const override { return inner_->Detach(); }
  physics::Vector Vec() const override { return inner_->Vec(); }
  // Read from the wrapped particle's state directly: draws read every
  // particle's layer each frame.
  std::int64_t GetLayer() const override { return state_.Layer.load(std::memory_order_relaxed); }
  double GetX() const override { return inner_->GetX(); }
  double GetY() const override { return inner_->GetY(); }
  void SetLayer(std::int64_t l) override { inner_->SetLayer(l); }
  void SetPos(double x, double y) override { inner_->SetPos(x, y); }
  void ShiftX(double dx) override { inner_->ShiftX(dx); }
  void ShiftY(double dy) override { inner_->ShiftY(dy); }
  void UnDraw() override { inner_->UnDraw(); }
  // The wrapped particle's, kept here so that asking reads no further.
  const void* HotState() const override { return &state_; }

 private:
  const std::shared_ptr<Particle> inner_;
  const collision::SpacePtr space_;
  // The space's size, kept here so the draw task never reads the box that
  // the frame replaces.
  const double w_;
  const double h_;
  const std::shared_ptr<const collision::OnHitMap> hits_;
  ParticleState& state_;  // the wrapped particle's
};

}  // namespace vorn::render::particle
