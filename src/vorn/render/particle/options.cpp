/*
 * Builds generators of the three drawing kinds and a collision wrapper, and turns each setting
 * into an Option closure. Each constructor makes the generator with its defaults, then applies the
 * options one by one in list order. When two options write one field, the later value stays.
 * Options on the shared emitter settings go through ChangeBaseGenerator, and options on a kind's
 * own settings first cast the generator to that kind's interface.
 */
#include "vorn/render/particle/options.h"

namespace vorn::render::particle {

namespace {

// Applies each option to g in list order. An empty list returns g with its defaults.
std::shared_ptr<Generator> build(std::shared_ptr<Generator> g, const std::vector<Option>& options) {
  for (const Option& o : options) o(*g);
  return g;
}

// The change runs inside the generator's ChangeBaseGenerator, so for an Emitter it runs while mu_
// is held and must not call back into that generator.
Option base(std::function<void(BaseGenerator&)> change) {
  return [change = std::move(change)](Generator& g) { g.ChangeBaseGenerator(change); };
}

// An option that reaches the generator through the kind interface K.
template <class K, class Fn>
Option kind(Fn fn) {
  // The dynamic_cast yields null for a generator not derived from K, and fn is then never called.
  return [fn = std::move(fn)](Generator& g) {
    if (auto* k = dynamic_cast<K*>(&g)) fn(*k);
  };
}

}  // namespace

std::shared_ptr<Generator> NewColorGenerator(const std::vector<Option>& options) {
  return build(std::make_shared<ColorGenerator>(), options);
}

std::shared_ptr<Generator> NewGradientGenerator(const std::vector<Option>& options) {
  return build(std::make_shared<GradientGenerator>(), options);
}

std::shared_ptr<Generator> NewSpriteGenerator(const std::vector<Option>& options) {
  return build(std::make_shared<SpriteGenerator>(), options);
}

// Collision options reach only the wrapper. Settings of the wrapped generator have to be given to
// its own constructor before it is wrapped here.
std::shared_ptr<Generator> NewCollisionGenerator(std::shared_ptr<Generator> wrapped,
                                                 const std::vector<CollisionOption>& options) {
  auto g = std::make_shared<CollisionGenerator>(std::move(wrapped));
  for (const CollisionOption& o : options) o(*g);
  return g;
}

Option NewPerFrame(FloatRange r) {
  return base([r](BaseGenerator& b) { b.NewPerFrame = r; });
}

Option Pos(double x, double y) {
  // Goes through the generator's own SetPos rather than base(), so any generator overriding SetPos
  // handles the write itself.
  return [x, y](Generator& g) { g.SetPos(x, y); };
}

Option LifeSpan(FloatRange r) {
  return base([r](BaseGenerator& b) { b.LifeSpan = r; });
}

Option Angle(FloatRange r) {
  return base([r](BaseGenerator& b) { b.Angle = r; });
}

Option Speed(FloatRange r) {
  return base([r](BaseGenerator& b) { b.Speed = r; });
}

Option Spread(double x, double y) {
  return base([x, y](BaseGenerator& b) { b.Spread = physics::NewVector(x, y); });
}

Option Duration(IntRange r) {
  return base([r](BaseGenerator& b) { b.Duration = r; });
}

Option Gravity(double x, double y) {
  return base([x, y](BaseGenerator& b) { b.Gravity = physics::NewVector(x, y); });
}

Option SpeedDecay(double x, double y) {
  return base([x, y](BaseGenerator& b) { b.SpeedDecay = physics::NewVector(x, y); });
}

Option End(std::function<void(Particle&)> f) {
  return base([f](BaseGenerator& b) { b.EndFunc = f; });
}

Option Layer(std::function<std::int64_t(const physics::Vector&)> f) {
  return base([f](BaseGenerator& b) { b.LayerFunc = f; });
}

Option Color(render::Color start, render::Color startSpread, render::Color end,
             render::Color endSpread) {
  return kind<Colorable>([=](Colorable& c) {
    c.SetStartColor(start, startSpread);
    c.SetEndColor(end, endSpread);
  });
}

Option Size(IntRange r) {
  return kind<Sizeable>([r](Sizeable& s) { s.SetSize(r); });
}

Option Shape(const shape::Shape& s) {
  // Captures s by reference, not by copy, so SetShape reads the caller's shape object when the
  // option is applied.
  return kind<Shapeable>([&s](Shapeable& g) { g.SetShape(s); });
}

Option Color2(render::Color start, render::Color startSpread, render::Color end,
              render::Color endSpread) {
  return kind<Colorable2>([=](Colorable2& c) {
    c.SetStartColor2(start, startSpread);
    c.SetEndColor2(end, endSpread);
  });
}

Option Progress(progressFunction pf) {
  return kind<Progresses>([pf](Progresses& p) { p.SetProgress(pf); });
}

Option Sprite(std::shared_ptr<render::Sprite> s) {
  return kind<Sprited>([s](Sprited& g) { g.SetSprite(s); });
}

Option SpriteRotation(FloatRange r) {
  return kind<Sprited>([r](Sprited& g) { g.SetSpriteRotation(r); });
}

CollisionOption Fragile(bool f) {
  return [f](CollisionGenerator& g) { g.SetFragile(f); };
}

CollisionOption HitMap(collision::OnHitMap m) {
  return [m](CollisionGenerator& g) { g.SetHitMap(m); };
}

}  // namespace vorn::render::particle
