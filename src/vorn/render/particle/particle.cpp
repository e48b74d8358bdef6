/*
 * Allocates particle states on cache-line boundaries, builds the base particle records that share
 * one state, and implements the emitter's locked settings. A base particle's changing fields all
 * live in its ParticleState. Copies and moves keep pointing at that same state, so every record of
 * one particle sees one life and one layer.
 */
#include "vorn/render/particle/particle.h"

#include <cstddef>
#include <new>

#include "task/block_cache.h"
#include "vorn/render/particle/source.h"

namespace vorn::render::particle {

namespace {

// Room for a state on a line of its own wherever the allocation lands. A
// type aligned to the line would make every allocation an aligned one,
// which the allocator serves far more slowly; this spends some bytes instead.
struct stateRoom {
  // Worked size: ParticleState aligns to 64 and its six 8-byte atomics pad to 64, so raw is 64 +
  // 64 - 16 = 112 bytes. A 16-aligned start lies at most 48 bytes below a 64-byte boundary, which
  // leaves 64 bytes for the state.
  alignas(16) std::byte raw[sizeof(ParticleState) + alignof(ParticleState) - 16];
};

}  // namespace

std::shared_ptr<ParticleState> NewParticleState() {
  auto room = task::MakeCached<stateRoom>();
  void* at = room->raw;
  std::size_t space = sizeof(room->raw);
  // std::align moves at up to the next 64-byte boundary and shrinks space by the skipped bytes.
  at = std::align(alignof(ParticleState), sizeof(ParticleState), at, space);
  // The aliasing constructor keeps room as the owner of the memory while handing out a pointer to
  // the placed state.
  return std::shared_ptr<ParticleState>(std::move(room), new (at) ParticleState);
}

// Life is declared before state_, so it binds to st->Life while st still holds the state, before
// state_ takes it over. Reordering those members would break this.
BaseParticle::BaseParticle(std::weak_ptr<Source> src, std::shared_ptr<ParticleState> st,
                           physics::Vector pos, physics::Vector vel, double life, std::int64_t pID)
    : LayeredPoint(std::move(pos), 0),
      Life(st->Life),
      state_(std::move(st)),
      src_(std::move(src)),
      vel_(std::move(vel)),
      totalLife_(life),
      pID_(pID) {
  Life.store(life, std::memory_order_relaxed);
}

BaseParticle::BaseParticle(std::weak_ptr<Source> src, physics::Vector pos, physics::Vector vel,
                           double life, std::int64_t pID)
    : BaseParticle(std::move(src), NewParticleState(), std::move(pos), std::move(vel), life, pID) {}

BaseParticle::BaseParticle(const BaseParticle& o)
    : Renderable(o),
      Particle(o),
      LayeredPoint(o),
      Life(o.state_->Life),
      state_(o.state_),
      src_(o.src_),
      vel_(o.vel_),
      totalLife_(o.totalLife_),
      pID_(o.pID_) {}

BaseParticle::BaseParticle(BaseParticle&& o) noexcept
    : Renderable(o),
      Particle(o),
      LayeredPoint(std::move(o)),
      Life(o.Life),
      state_(std::move(o.state_)),
      src_(std::move(o.src_)),
      vel_(std::move(o.vel_)),
      totalLife_(o.totalLife_),
      pID_(o.pID_) {}

void BaseParticle::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void BaseParticle::DrawOffset(Image& buff, double xOff, double yOff) {
  // Once the source has been released the lock yields null and nothing is drawn.
  if (const auto src = Src()) {
    src->WithGenerator([&](Generator& gen) { DrawOffsetGen(gen, buff, xOff, yOff); });
  }
}

FloatRange FloatConstant(double v) {
  return std::make_shared<dorva::floatrange::Constant>(v);
}

BaseGenerator::BaseGenerator()
    : Position(physics::NewVector(0, 0)),
      NewPerFrame(FloatConstant(1)),
      LifeSpan(FloatConstant(60)),
      Angle(FloatConstant(0)),
      Speed(FloatConstant(1)),
      Spread(physics::NewVector(0, 0)),
      Duration(dorva::intrange::NewInfinite()),
      Gravity(physics::NewVector(0, 0)),
      SpeedDecay(physics::NewVector(0, 0)),
      LayerFunc([](const physics::Vector&) -> std::int64_t { return 1; }) {}

BaseGenerator Emitter::GetBaseGenerator() const {
  std::lock_guard lock(mu_);
  return base_;
}

void Emitter::ChangeBaseGenerator(const std::function<void(BaseGenerator&)>& change) {
  // change runs while mu_ is held, so calling a locking Emitter method from inside it would block
  // on the same non-recursive mutex.
  std::lock_guard lock(mu_);
  change(base_);
}

std::pair<double, double> Emitter::GetPos() const {
  std::lock_guard lock(mu_);
  return {base_.Position.X(), base_.Position.Y()};
}

void Emitter::SetPos(double x, double y) {
  std::lock_guard lock(mu_);
  base_.Position.SetPos(x, y);
}

void Emitter::ShiftX(double dx) {
  std::lock_guard lock(mu_);
  base_.Position.ShiftX(dx);
}

void Emitter::ShiftY(double dy) {
  std::lock_guard lock(mu_);
  base_.Position.ShiftY(dy);
}

}  // namespace vorn::render::particle
