// The game's particle effects. Each recipe builds a particle generator at a
// position with fixed tuning; the caller starts it on the world level:
//
//   auto smoke = effects::Smoke(x, y)->Generate(ui::WorldStackLevel);
//   auto spray = effects::FireSpray(x, y, aim, spread, range, damage, shooter);
//   task::Spawn([spray] { spray->Generate(ui::WorldStackLevel); });
//
// ExplodeSprite, ExplodeRobot and ExplodeWood start their bursts themselves.
// Angles are degrees (0 toward -x, 90 toward -y); every particle lies at its
// integer y plus 48 (class_::DrawParticle) unless OverDrawTrigger lifts it.
//
// The random ranges of a recipe draw their streams' seeds from the
// process-wide generator, so seeding it (alg::Seed) repeats an effect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "vorn/collision/space.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"
#include "vorn/render/image.h"
#include "vorn/render/particle/particle.h"

namespace trelo::effects {

using Generator = std::shared_ptr<vorn::render::particle::Generator>;
using vorn::collision::Label;

// The layer above every y-sorted layer.
inline constexpr std::int64_t OverDrawLayer = 49995;

// Colour generators.
Generator RarityShine(double x, double y, double rarity);
Generator Shine(double x, double y, vorn::render::Color c);
Generator Debris(double x, double y, double angle);
Generator Blood(double x, double y, double angle);
Generator Explosion(double x, double y);
Generator Smoke(double x, double y);
Generator EMP(double x, double y);
Generator Sparks(double x, double y);
// A puff of a status kind's colour just above (x + 8, y); kinds without a
// colour give invisible particles.
Generator StatusParticle(double x, double y, Label kind);

// Fragile collision generators around colour generators.
Generator FireExplosion(double x, double y);
Generator Flash(double x, double y);
Generator Electricity(double x, double y);

// Sprays: collision generators around gradient generators, launched opposite
// to angle within spread degrees, emitting for length milliseconds. damage
// and user go to the hit events ("FireHit", "WaterHit", "OilHit",
// "TreloHit"); SmokeSpray reacts to nothing.
using Spray =
    std::function<Generator(double x, double y, double angle, std::int64_t spread,
                            std::int64_t length, std::int64_t damage, vorn::event::CID user)>;
Generator FireSpray(double x, double y, double angle, std::int64_t spread, std::int64_t length,
                    std::int64_t damage, vorn::event::CID user);
Generator SmokeSpray(double x, double y, double angle, std::int64_t spread, std::int64_t length,
                     std::int64_t damage, vorn::event::CID user);
Generator ExtinguisherSpray(double x, double y, double angle, std::int64_t spread,
                            std::int64_t length, std::int64_t damage, vorn::event::CID user);
Generator OilSpray(double x, double y, double angle, std::int64_t spread, std::int64_t length,
                   std::int64_t damage, vorn::event::CID user);
Generator TreloSpray(double x, double y, double angle, std::int64_t spread, std::int64_t length,
                     std::int64_t damage, vorn::event::CID user);

// Spouts of the producer tiles at tile corner (x, y): endless streams from
// the tile's centre that stop at walls and doors, vanish in sinks, turn on
// rotators and dose the player. length is not read.
using Spout = std::function<Generator(double x, double y, double angle, std::int64_t spread,
                                      std::int64_t length)>;
Generator WaterGen(double x, double y, double angle, std::int64_t spread, std::int64_t length);
Generator FireGen(double x, double y, double angle, std::int64_t spread, std::int64_t length);
Generator OilGen(double x, double y, double angle, std::int64_t spread, std::int64_t length);
Generator TreloGen(double x, double y, double angle, std::int64_t spread, std::int64_t length);

// Bursts of an image's rotated copies, started at once on the world level.
void ExplodeSprite(double x, double y, const std::string& file);
// Junk and an explosion.
void ExplodeRobot(double x, double y);
// Wood splinters; also the destroy callback of crates and portable cover.
void ExplodeWood(double x, double y);

// The end function of a chemical particle: triggers the global
// "ParticleStop" with std::vector<int64_t>{x, y, vol, t}, x and y the
// particle's rounded GetPos.
std::function<void(vorn::render::particle::Particle&)> PlaceChemical(Label t, std::int64_t vol);
// Half away from zero.
std::int64_t roundFloat(double f);
// With b, the generator's particles lie at OverDrawLayer from its sources'
// next frame on; without, at the particle layer again.
void OverDrawTrigger(bool b, const Generator& gen);
std::int64_t overDrawLevel(const vorn::physics::Vector& v);

}  // namespace trelo::effects
