// Sprite particles: a rotated copy of one image, its top-left corner at the
// particle's position.
#pragma once

#include <cstdint>
#include <memory>

#include "vorn/render/particle/particle.h"
#include "vorn/render/sprite.h"

namespace vorn::render::particle {

// The kind settings the sprite options reach (see options.h).
class Sprited {
 public:
  virtual ~Sprited() = default;
  virtual void SetSprite(std::shared_ptr<render::Sprite> s) = 0;
  virtual void SetSpriteRotation(FloatRange r) = 0;
};

// SpriteRotation (default constant 0 degrees) and Base, the sprite (default
// none: its particles draw nothing).
class SpriteGenerator : public Emitter, public Sprited {
 public:
  SpriteGenerator();

  std::shared_ptr<Source> Generate(std::int64_t level) override;
  // Polls SpriteRotation once for the particle.
  std::shared_ptr<Particle> GenerateParticle(BaseParticle&& b) override;
  // The base image's width and height.
  ParticleSize GetParticleSize() const override;

  void SetSprite(std::shared_ptr<render::Sprite> s) override;
  void SetSpriteRotation(FloatRange r) override;
  std::shared_ptr<render::Sprite> GetSprite() const;

 private:
  FloatRange rotation_;
  std::shared_ptr<render::Sprite> base_;
};

// Each draw rotates a fresh copy of the generator's base image by the
// whole-degree part of the particle's rotation, which stays as it was made.
class SpriteParticle : public BaseParticle {
 public:
  SpriteParticle(BaseParticle&& b, double rotation);

  // gen must be a sprite generator; with another kind nothing is drawn.
  void DrawOffsetGen(Generator& gen, Image& buff, double xOff, double yOff) override;
  double Rotation() const { return rotation_; }

 private:
  const double rotation_;
};

}  // namespace vorn::render::particle
