#include "vorn/render/particle/collision.h"

#include <utility>
#include <vector>

#include "task/block_cache.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/tree.h"
#include "vorn/render/particle/source.h"

namespace vorn::render::particle {

CollisionGenerator::CollisionGenerator(std::shared_ptr<Generator> wrapped)
    : wrapped_(std::move(wrapped)), hitMap_(std::make_shared<const collision::OnHitMap>()) {}

std::shared_ptr<Source> CollisionGenerator::Generate(std::int64_t level) {
  // Every kind's Generate is NewSource of itself; starting the source here
  // with this generator means no frame can run with the wrapped one.
  return NewSource(shared_from_this(), level);
}

std::shared_ptr<Particle> CollisionGenerator::GenerateParticle(BaseParticle&& b) {
  const std::int64_t pID = b.PID();
  auto inner = wrapped_->GenerateParticle(std::move(b));
  ParticleSize size = wrapped_->GetParticleSize();
  if (size.PerParticle) {
    const auto [w, h] = inner->GetDims();
    size.W = static_cast<double>(w);
    size.H = static_cast<double>(h);
  }
  const auto [x, y] = inner->GetCorner();
  auto space = collision::NewFullSpace(x, y, size.W, size.H, WallLabel, pID);
  return task::MakeCached<CollisionParticle>(std::move(inner), std::move(space), size.W, size.H,
                                             HitMap());
}

std::shared_ptr<const collision::OnHitMap> CollisionGenerator::HitMap() const {
  std::lock_guard lock(mu_);
  return hitMap_;
}

void CollisionGenerator::SetHitMap(collision::OnHitMap m) {
  auto next = std::make_shared<const collision::OnHitMap>(std::move(m));
  std::lock_guard lock(mu_);
  hitMap_ = std::move(next);
}

CollisionParticle::CollisionParticle(std::shared_ptr<Particle> inner, collision::SpacePtr s,
                                     double w, double h,
                                     std::shared_ptr<const collision::OnHitMap> hits)
    : inner_(std::move(inner)),
      space_(std::move(s)),
      w_(w),
      h_(h),
      hits_(std::move(hits)),
      state_(inner_->GetBaseParticle().State()) {}

void CollisionParticle::Cycle(Generator& gen) {
  const auto* cg = AsKind<CollisionGenerator>(gen);
  if (cg == nullptr) return;
  const auto [x, y] = inner_->GetCorner();
  space_->Relocate(x, y, w_, h_);
  // The touches are collected into this task's buffer, which keeps its
  // capacity from particle to particle; it is taken out while in use, so a
  // handler that cycles particles itself starts with a buffer of its own.
  thread_local std::vector<collision::SpacePtr> spare;
  std::vector<collision::SpacePtr> touched = std::move(spare);
  collision::HitsInto(space_, touched);
  // The handlers run one after the other on this task: handing each touch
  // to a task of its own costs a thread hand-off per touch, which a frame of
  // 2,048 particles cannot afford, and the cycle waits for them either way.
  bool ran = false;
  for (const collision::SpacePtr& hit : touched) {
    const auto it = hits_->find(hit->GetLabel());
    if (it == hits_->end() || !it->second) continue;
    it->second(space_, hit);
    ran = true;
  }
  touched.clear();
  spare = std::move(touched);
  if (ran && cg->Fragile()) inner_->GetBaseParticle().Life.store(0);
}

void CollisionParticle::DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) {
  const auto* cg = AsKind<CollisionGenerator>(gen);
  if (cg == nullptr) return;
  inner_->DrawOffsetGen(*cg->Wrapped(), buff, xOff, yOff);
}

void CollisionParticle::DrawOffset(Image& buff, double xOff, double yOff) {
  if (const auto src = inner_->GetBaseParticle().Src()) {
    src->WithGenerator([&](Generator& gen) { DrawOffsetGen(gen, buff, xOff, yOff); });
  }
}

Dims CollisionParticle::GetDims() const {
  return {alg::TruncToInt64(w_), alg::TruncToInt64(h_)};
}

}  // namespace vorn::render::particle
