// Generator constructors and their options. Each constructor sets every
// default (the base settings, then the kind's) and applies the options in
// the order given, so a later option overrides an earlier one. A kind option
// applied to a generator without that kind's settings does nothing.
//
//   auto fountain = particle::NewColorGenerator({
//       particle::Pos(100, 200),
//       particle::NewPerFrame(particle::FloatConstant(4)),
//       particle::Angle(dorva::floatrange::NewSpread(90, 15)),
//       particle::Gravity(0, 0.1),
//       particle::Color(blue, {}, clear, {}),
//   });
//
// No option sets Rotation; set it through ChangeBaseGenerator.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vorn/render/particle/collision.h"
#include "vorn/render/particle/color.h"
#include "vorn/render/particle/particle.h"
#include "vorn/render/particle/sprite.h"

namespace vorn::render::particle {

std::shared_ptr<Generator> NewColorGenerator(const std::vector<Option>& options = {});
std::shared_ptr<Generator> NewGradientGenerator(const std::vector<Option>& options = {});
std::shared_ptr<Generator> NewSpriteGenerator(const std::vector<Option>& options = {});

// An option of a collision generator.
using CollisionOption = std::function<void(CollisionGenerator&)>;

// Wraps a generator of any kind: not fragile, an empty hit map, then the options.
std::shared_ptr<Generator> NewCollisionGenerator(std::shared_ptr<Generator> wrapped,
                                                 const std::vector<CollisionOption>& options = {});

// Options of every generator.
Option NewPerFrame(FloatRange r);
// Writes the emitter coordinates.
Option Pos(double x, double y);
Option LifeSpan(FloatRange r);
// Degrees: 0 toward -x, 90 toward -y.
Option Angle(FloatRange r);
Option Speed(FloatRange r);
Option Spread(double x, double y);
// Milliseconds.
Option Duration(IntRange r);
Option Gravity(double x, double y);
Option SpeedDecay(double x, double y);
Option End(std::function<void(Particle&)> f);
Option Layer(std::function<std::int64_t(const physics::Vector&)> f);

// Colour and gradient generators.
Option Color(render::Color start, render::Color startSpread, render::Color end,
             render::Color endSpread);
Option Size(IntRange r);
// s must outlive the generator.
Option Shape(const shape::Shape& s);
// Gradient generators.
Option Color2(render::Color start, render::Color startSpread, render::Color end,
              render::Color endSpread);
Option Progress(progressFunction pf);
// Sprite generators.
Option Sprite(std::shared_ptr<render::Sprite> s);
Option SpriteRotation(FloatRange r);

// Collision generators.
CollisionOption Fragile(bool f);
CollisionOption HitMap(collision::OnHitMap m);

}  // namespace vorn::render::particle
