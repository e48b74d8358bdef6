/*
 * Generates and draws particles that show a shared sprite. Generate passes the generator itself to
 * NewSource, so a Source runs it and calls GenerateParticle for each new particle, which fixes
 * that particle's rotation once from the current range. The sprite and rotation range share one
 * mutex. Drawing reads the sprite from whichever generator is passed at draw time, so a new sprite
 * reshapes particles already out.
 */
#include "vorn/render/particle/sprite.h"

#include "vorn/alg/numeric.h"
#include "vorn/render/mods.h"
#include "vorn/render/particle/source.h"

namespace vorn::render::particle {

SpriteGenerator::SpriteGenerator() : rotation_(FloatConstant(0)) {}

std::shared_ptr<Source> SpriteGenerator::Generate(std::int64_t level) {
  return NewSource(shared_from_this(), level);
}

// The lock covers only Poll, because SetSpriteRotation may replace rotation_ meanwhile; the
// particle is built unlocked.
std::shared_ptr<Particle> SpriteGenerator::GenerateParticle(BaseParticle&& b) {
  std::unique_lock lock(mu_);
  const double rotation = rotation_->Poll();
  lock.unlock();
  return std::make_shared<SpriteParticle>(std::move(b), rotation);
}

// Width and height are the current sprite image's bounds; with no sprite or no image the size is 0
// by 0.
ParticleSize SpriteGenerator::GetParticleSize() const {
  const auto base = GetSprite();
  const ImagePtr img = base ? base->GetRGBA() : nullptr;
  if (!img) return {0, 0, false};
  return {static_cast<double>(img->Bounds().Dx()), static_cast<double>(img->Bounds().Dy()), false};
}

void SpriteGenerator::SetSprite(std::shared_ptr<render::Sprite> s) {
  std::lock_guard lock(mu_);
  base_ = std::move(s);
}

void SpriteGenerator::SetSpriteRotation(FloatRange r) {
  std::lock_guard lock(mu_);
  rotation_ = std::move(r);
}

std::shared_ptr<render::Sprite> SpriteGenerator::GetSprite() const {
  std::lock_guard lock(mu_);
  return base_;
}

SpriteParticle::SpriteParticle(BaseParticle&& b, double rotation)
    : BaseParticle(std::move(b)), rotation_(rotation) {}

// Draws nothing for a generator of another kind or a missing image. The rotation and the position
// (offset plus particle position) are truncated, so a rotation of 45.9 becomes 45.
void SpriteParticle::DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) {
  const auto* sg = AsKind<SpriteGenerator>(gen);
  if (sg == nullptr) return;
  const auto base = sg->GetSprite();
  const ImagePtr img = base ? base->GetRGBA() : nullptr;
  if (!img) return;
  // Modifications never write their input, so the base image stays as it is.
  const Image rotated = render::Rotate(alg::TruncToInt64(rotation_))(*img);
  ShinyDraw(buff, rotated, alg::TruncToInt64(xOff + GetX()), alg::TruncToInt64(yOff + GetY()));
}

}  // namespace vorn::render::particle
