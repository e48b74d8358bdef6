/*
 * Builds the game's particle generators from fixed tuning. Each public recipe fills a Tuning,
 * which options turns into the shared option list. That list becomes either a colour generator
 * (colour) or a gradient generator inside a non-fragile collision generator (gradient), and
 * fragile wraps a colour generator for the grenade effects. The random ranges come from fr and ir,
 * which seed their streams from the process-wide generator. Chemical particles end by triggering
 * the global "ParticleStop" event through PlaceChemical, and hit maps route collisions to reaction
 * handlers or to entity events. Only the Explode functions start their generators; the other
 * recipes return theirs unstarted.
 */
#include "trelo/effects/recipes.h"

#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "dorva/floatrange/floatrange.h"
#include "dorva/intrange/intrange.h"
#include "trelo/class/labels.h"
#include "trelo/class/layer.h"
#include "trelo/effects/reactions.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/event/bus.h"
#include "vorn/render/loader.h"
#include "vorn/render/particle/options.h"
#include "vorn/render/primitives.h"
#include "vorn/shape/shape.h"

namespace trelo::effects {

namespace particle = vorn::render::particle;
using particle::Option;
using vorn::collision::SpacePtr;
using vorn::render::Color;

namespace {

// Ranges seed their streams from the process-wide generator, so a seeded
// run repeats its effects.
std::shared_ptr<vorn::alg::Rand> stream() {
  // Each range gets its own stream, seeded by one draw from vorn::alg::Global(), so building a
  // recipe advances the global sequence once for each non-constant range it holds.
  return std::make_shared<vorn::alg::Rand>(static_cast<std::int64_t>(vorn::alg::Global().Next()));
}

// base ± spread; a constant when spread is 0.
particle::FloatRange fr(double base, double spread = 0) {
  // With spread 0 no stream is made and no global draw is spent, so fr(90) always yields 90.
  if (spread == 0) return particle::FloatConstant(base);
  // The bounds are base minus and plus spread, so fr(6, 3) spans 3 to 9.
  return std::make_shared<dorva::floatrange::Linear>(base - spread, base + spread, stream());
}

// The spread's sign is dropped through std::abs, so ir(3, -2) and ir(3, 2) both span 1 to 5, and
// ir(100) is the constant 100.
particle::IntRange ir(std::int64_t base, std::int64_t spread = 0) {
  if (spread == 0) return std::make_shared<dorva::intrange::Constant>(base);
  const std::int64_t s = std::abs(spread);
  return std::make_shared<dorva::intrange::linear>(base - s, base + s, stream());
}

// A constexpr wrapper, so the colour sets below can be compile-time constants.
constexpr Color rgba(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
  return Color::RGBA(r, g, b, a);
}
// The default-constructed colour, used as a zero spread and as the colour of status puffs whose
// kind has none.
constexpr Color none{};

// The settings every colour and gradient recipe gives, in option order.
struct Tuning {
  // The recipes fill these fields positionally through brace lists, so their order is part of
  // every call below.
  particle::FloatRange perFrame, life, angle, speed;
  double spreadX = 0, spreadY = 0;
  particle::IntRange duration;  // null: emits until stopped
  particle::IntRange size;
  // Must be set, because options dereferences it without a check; every recipe here passes the
  // address of a vorn::shape constant.
  const vorn::shape::Shape* shape = nullptr;
  // The start and end colours each come with a spread colour, and recipes pass none when they want
  // no variation.
  Color start, startSpread, end, endSpread;
};

// Builds the options shared by colour and gradient generators and always places particles on
// class_::DrawParticle; callers append their extra options after these.
std::vector<Option> options(double x, double y, const Tuning& t) {
  std::vector<Option> o{
      particle::Pos(x, y),
      particle::NewPerFrame(t.perFrame),
      particle::LifeSpan(t.life),
      particle::Angle(t.angle),
      particle::Speed(t.speed),
      particle::Spread(t.spreadX, t.spreadY),
      particle::Size(t.size),
      particle::Shape(*t.shape),
      particle::Color(t.start, t.startSpread, t.end, t.endSpread),
      particle::Layer(class_::DrawParticle),
  };
  // Duration is added only when it is set, so a null duration leaves the generator without one.
  if (t.duration) o.push_back(particle::Duration(t.duration));
  return o;
}

// more is appended after the shared options, as with Sparks' gravity or the End function that
// places a chemical.
Generator colour(double x, double y, const Tuning& t, std::vector<Option> more = {}) {
  auto o = options(x, y, t);
  o.insert(o.end(), more.begin(), more.end());
  return particle::NewColorGenerator(o);
}

// A gradient generator inside a collision generator that is not fragile.
Generator gradient(double x, double y, const Tuning& t, Color start2, Color start2Spread,
                   Color end2, Color end2Spread, vorn::collision::OnHitMap hits,
                   std::vector<Option> more = {}) {
  // Adds a second colour pair and circular progress before the caller's extras, then wraps the
  // result with hits as its hit map and no Fragile option, unlike fragile below.
  auto o = options(x, y, t);
  o.push_back(particle::Color2(start2, start2Spread, end2, end2Spread));
  o.push_back(particle::Progress(vorn::render::CircularProgress));
  o.insert(o.end(), more.begin(), more.end());
  return particle::NewCollisionGenerator(particle::NewGradientGenerator(o),
                                         {particle::HitMap(std::move(hits))});
}

// Wraps an existing generator, so the grenade recipes keep their colour settings and gain a hit
// map marked fragile.
Generator fragile(Generator wrapped, vorn::collision::OnHitMap hits) {
  return particle::NewCollisionGenerator(
      std::move(wrapped), {particle::HitMap(std::move(hits)), particle::Fragile(true)});
}

// A hit handler that triggers name on the touched entity with payload.
vorn::collision::OnHit triggerOn(std::string name, std::any payload) {
  // name and payload are moved into the closure, so each handler owns its own copies. The first
  // space is ignored, and only a non-null second space, the touched entity, gets the event through
  // its CID. The empty payload that Flash passes arrives as an std::any with no value.
  return
      [name = std::move(name), payload = std::move(payload)](const SpacePtr&, const SpacePtr& b) {
        if (b) b->GetCID().Trigger(name, payload);
      };
}

// A hit handler that does nothing; listing a label with it puts that label in the hit map without
// any reaction.
void nothing(const SpacePtr&, const SpacePtr&) {}

// The shared hit map of the spouts. Walls and doors get stopOnHit, sinks get eraseOnHit, rotators
// get rotateOnHit(45), and the player gets humanStatusOnHit with the spout's chemical.
vorn::collision::OnHitMap spoutHits(Label chemical) {
  return {
      {class_::WallLabel, stopOnHit},
      {class_::DoorLabel, stopOnHit},
      {class_::SinkLabel, eraseOnHit},
      {class_::RotatorLabel, rotateOnHit(45)},
      {class_::PlayerLabel, humanStatusOnHit(chemical)},
  };
}

// The fire colours shared by the fire spray and the fire spout.
constexpr Color fireStart = rgba(255, 255, 255, 255), fireStartSpread = rgba(10, 50, 50, 0),
                fireEnd = rgba(255, 220, 80, 255), fireEndSpread = rgba(0, 10, 10, 0),
                fireStart2 = rgba(255, 230, 220, 255), fireStart2Spread = rgba(10, 50, 50, 0),
                fireEnd2 = rgba(120, 50, 40, 140), fireEnd2Spread = rgba(20, 20, 20, 0);
// The water, oil and trelo colour sets are each shared by the spray and the spout of the same
// chemical, so changing one changes both.
constexpr Color waterStart = rgba(100, 150, 240, 255), waterEnd = rgba(255, 255, 255, 255),
                waterBlue = rgba(0, 0, 255, 255);
// Oil passes oilA as both its start and end colour, so its particles vary only by oilSpread and by
// the second pair, oilB.
constexpr Color oilA = rgba(5, 5, 5, 255), oilB = rgba(10, 20, 10, 255),
                oilSpread = rgba(5, 5, 5, 0);
constexpr Color treloA = rgba(0, 255, 255, 255), treloB = rgba(30, 100, 150, 255),
                treloSpread = rgba(30, 50, 100, 0);

// The opposite of angle, within spread degrees.
particle::FloatRange backward(double angle, std::int64_t spread) {
  // The spread is widened to double, so backward(10, 20) spans 170 to 210. The angle is not
  // wrapped into 0 to 360, so backward(270, 0) gives 450.
  return fr(angle + 180, static_cast<double>(spread));
}

}  // namespace

// Red and green are each 50 plus the full channel times rarity, truncated, and blue stays 50. For
// example, rarity 0.5 gives red 50 + 100 = 150 and green 50 + 75 = 125, and rarity 0 gives 50, 50,
// 50.
Generator RarityShine(double x, double y, double rarity) {
  const auto channel = [rarity](double full) {
    // full - full * (1 - rarity) equals full * rarity up to rounding, so rarity 1 with full 200
    // gives 50 + 200 = 250.
    const auto v = 50 + vorn::alg::TruncToInt64(full - full * (1 - rarity));
    // The channel is taken as the low eight bits of the value through an unsigned cast.
    return static_cast<std::uint8_t>(static_cast<std::uint64_t>(v) & 0xFF);
  };
  return Shine(x, y, rgba(channel(200), channel(150), 50, 255));
}

// One diamond per frame, launched at angle 90, with start and end both c and no spread. No
// duration is set, so the shine runs until its source is stopped.
Generator Shine(double x, double y, Color c) {
  return colour(x, y,
                {fr(1), fr(6, 3), fr(90), fr(0.2, 0.1), 8, 8, nullptr, ir(3, 2),
                 &vorn::shape::Diamond, c, none, c, none});
}

// Debris is aimed within 90 degrees on either side of angle itself, not of its opposite as with
// the sprays. It emits for the constant duration ir(100).
Generator Debris(double x, double y, double angle) {
  return colour(x, y,
                {fr(3, 1), fr(6, 3), fr(angle, 90), fr(2, 0.1), 2, 2, ir(100), ir(3, 2),
                 &vorn::shape::Diamond, rgba(100, 100, 100, 200), rgba(10, 10, 10, 0),
                 rgba(50, 50, 50, 200), rgba(10, 10, 10, 30)});
}

// Same angle rule and duration as Debris, but with round red particles and a longer life of 10 ±
// 5.
Generator Blood(double x, double y, double angle) {
  return colour(x, y,
                {fr(2, 1), fr(10, 5), fr(angle, 90), fr(1, 0.1), 2, 2, ir(100), ir(3, 1),
                 &vorn::shape::Circle, rgba(150, 0, 0, 255), rgba(40, 0, 0, 0),
                 rgba(150, 30, 30, 255), rgba(40, 0, 0, 0)});
}

// Black squares thrown in every direction, since 0 ± 360 spans -360 to 360; sizes from ir(1, 1)
// span 0 to 2.
Generator Explosion(double x, double y) {
  return colour(
      x, y,
      {fr(24, 3), fr(10, 5), fr(0, 360), fr(3, 2), 3, 3, ir(200), ir(1, 1), &vorn::shape::Square,
       rgba(0, 0, 0, 200), rgba(0, 0, 0, 50), rgba(0, 0, 0, 200), rgba(0, 0, 0, 50)});
}

// Long-lived grey squares: emission lasts ir(7000), each particle lives 40 ± 20, and particles
// start within a 30 by 30 spread.
Generator Smoke(double x, double y) {
  return colour(x, y,
                {fr(6, 3), fr(40, 20), fr(0, 360), fr(1, 0.2), 30, 30, ir(7000), ir(13, 9),
                 &vorn::shape::Square, rgba(20, 20, 20, 200), rgba(5, 5, 5, 50),
                 rgba(30, 30, 30, 150), rgba(5, 5, 5, 50)});
}

// Cyan squares over a 50 by 50 spread, with the same all-round angle range as Explosion.
Generator EMP(double x, double y) {
  return colour(
      x, y,
      {fr(11, 3), fr(6, 3), fr(0, 360), fr(3, 0.5), 50, 50, ir(200), ir(15, 9),
       &vorn::shape::Square, rgba(100, 200, 200, 255), none, rgba(100, 200, 200, 200), none});
}

// The only colour recipe here that adds gravity, passed as an extra option after the shared ones;
// it has no duration, so it runs until stopped.
Generator Sparks(double x, double y) {
  return colour(x, y,
                {fr(4, 1), fr(8, 4), fr(0, 360), fr(0.1, 0.05), 1, 1, nullptr, ir(3, 1),
                 &vorn::shape::Diamond, rgba(200, 200, 0, 200), none, rgba(100, 100, 0, 150), none},
                {particle::Gravity(0, -0.02)});
}

Generator StatusParticle(double x, double y, Label kind) {
  // Starts at none, so kinds without a case, such as class_::PierceLabel, still emit particles, in
  // that colour, for the full duration.
  Color c = none;
  switch (kind) {
    case class_::BindLabel:
      c = rgba(160, 160, 0, 160);
      break;
    case class_::SleepLabel:
      c = rgba(160, 0, 160, 160);
      break;
    case class_::WaterLabel:
      c = rgba(0, 0, 160, 160);
      break;
    case class_::OilLabel:
      c = rgba(1, 1, 1, 160);
      break;
    case class_::FireLabel:
      c = rgba(160, 0, 0, 160);
      break;
    case class_::TreloLabel:
      c = rgba(0, 160, 160, 160);
      break;
    default:
      break;
  }
  // Placed 8 to the right of x, one diamond per frame launched at 90, for the constant duration
  // ir(25).
  return colour(x + 8, y,
                {fr(1), fr(40, 3), fr(90), fr(0.5, 0.1), 8, 8, ir(25), ir(3, 2),
                 &vorn::shape::Diamond, c, none, c, none});
}

Generator FireExplosion(double x, double y) {
  // Each fire particle places fire of volume 8 when it ends; the result is then wrapped as
  // fragile.
  auto inner = colour(x, y,
                      {fr(6, 3), fr(20, 10), fr(0, 360), fr(2, 0.5), 30, 30, ir(500), ir(13, 9),
                       &vorn::shape::Square, rgba(200, 10, 10, 200), rgba(5, 5, 5, 0),
                       rgba(140, 10, 10, 100), rgba(5, 5, 5, 0)},
                      {particle::End(PlaceChemical(class_::FireLabel, 8))});
  // One handler is shared by every character label; its payload is an std::int64_t, so listeners
  // must any_cast to exactly that type.
  const auto fire = triggerOn("FireHit", std::int64_t{10});
  // The wall entry uses nothing, so walls are in the map without triggering any event.
  return fragile(std::move(inner), {{class_::WallLabel, nothing},
                                    {class_::PlayerLabel, fire},
                                    {class_::GoonLabel, fire},
                                    {class_::TrashcanLabel, fire},
                                    {class_::RoombaLabel, fire},
                                    {class_::OrbLabel, fire}});
}

Generator Flash(double x, double y) {
  auto inner = colour(
      x, y,
      {fr(6, 3), fr(6, 3), fr(0, 360), fr(3, 0.5), 50, 50, ir(300), ir(50, 9), &vorn::shape::Square,
       rgba(255, 255, 255, 255), none, rgba(255, 255, 255, 200), none});
  // The payload is an empty std::any, and only the player and goons are in Flash's map.
  const auto flash = triggerOn("FlashHit", {});
  return fragile(std::move(inner), {{class_::PlayerLabel, flash}, {class_::GoonLabel, flash}});
}

Generator Electricity(double x, double y) {
  // Emits for ir(15000) at angle 90. Its map sends "EMPHit" with 10 to the player, trashcans,
  // roombas and orbs, leaves goons out, and lists walls with nothing.
  auto inner =
      colour(x, y,
             {fr(10, 1), fr(10, 5), fr(90), fr(0.5, 0.1), 50, 50, ir(15000), ir(4, 3),
              &vorn::shape::Diamond, rgba(0, 200, 200, 255), none, rgba(0, 150, 150, 255), none});
  const auto emp = triggerOn("EMPHit", std::int64_t{10});
  return fragile(std::move(inner), {{class_::WallLabel, nothing},
                                    {class_::PlayerLabel, emp},
                                    {class_::TrashcanLabel, emp},
                                    {class_::RoombaLabel, emp},
                                    {class_::OrbLabel, emp}});
}

Generator FireSpray(double x, double y, double angle, std::int64_t spread, std::int64_t length,
                    std::int64_t damage, vorn::event::CID user) {
  // Launched opposite to angle within spread, emitting for length. The hit reactions come from
  // effectOnHits with damage and user, and each particle places fire of volume 8 when it ends.
  return gradient(
      x, y,
      {fr(12, 3), fr(10, 5), backward(angle, spread), fr(4, 2), 3, 3, ir(length), ir(10, 5),
       &vorn::shape::Circle, fireStart, fireStartSpread, fireEnd, fireEndSpread},
      fireStart2, fireStart2Spread, fireEnd2, fireEnd2Spread, effectOnHits("FireHit", damage, user),
      {particle::End(PlaceChemical(class_::FireLabel, 8))});
}

Generator SmokeSpray(double x, double y, double angle, std::int64_t spread, std::int64_t length,
                     std::int64_t, vorn::event::CID) {
  // damage and user are not read, and the hit map is empty, so no label has a reaction. Speed
  // decays by 0.9 on both axes under a slight negative y gravity.
  return gradient(x, y,
                  {fr(1), fr(400, 100), backward(angle, spread), fr(5, 3), 3, 3, ir(length),
                   ir(20, 3), &vorn::shape::Circle, rgba(50, 50, 50, 150), rgba(10, 10, 10, 20),
                   rgba(40, 40, 40, 100), rgba(10, 10, 10, 10)},
                  rgba(90, 90, 90, 150), rgba(10, 10, 10, 20), rgba(60, 60, 60, 100),
                  rgba(10, 10, 10, 10), {},
                  {particle::Gravity(0, -0.0005), particle::SpeedDecay(0.9, 0.9)});
}

Generator ExtinguisherSpray(double x, double y, double angle, std::int64_t spread,
                            std::int64_t length, std::int64_t damage, vorn::event::CID user) {
  // The water spray places water of volume 8 at each particle's end and uses the same colours as
  // WaterGen.
  return gradient(x, y,
                  {fr(30, 10), fr(20, 5), backward(angle, spread), fr(4, 0.5), 3, 3, ir(length),
                   ir(2, 1), &vorn::shape::Square, waterStart, none, waterEnd, none},
                  waterBlue, none, waterBlue, none, effectOnHits("WaterHit", damage, user),
                  {particle::End(PlaceChemical(class_::WaterLabel, 8))});
}

Generator OilSpray(double x, double y, double angle, std::int64_t spread, std::int64_t length,
                   std::int64_t damage, vorn::event::CID user) {
  // The spread is halved by integer division before backward. With angle 0, spread 7 becomes 3 and
  // launches within 177 to 183, while spread 1 becomes 0 and gives a constant 180.
  return gradient(x, y,
                  {fr(30, 10), fr(6, 3), backward(angle, spread / 2), fr(8, 0.5), 3, 3, ir(length),
                   ir(2, 1), &vorn::shape::Square, oilA, oilSpread, oilA, oilSpread},
                  oilB, oilSpread, oilB, oilSpread, effectOnHits("OilHit", damage, user),
                  {particle::End(PlaceChemical(class_::OilLabel, 8))});
}

Generator TreloSpray(double x, double y, double angle, std::int64_t spread, std::int64_t length,
                     std::int64_t damage, vorn::event::CID user) {
  // Like the other chemical sprays, but with SpeedDecay(0.95, 0.95) before the End function that
  // places trelo of volume 8.
  return gradient(
      x, y,
      {fr(5, 5), fr(20, 3), backward(angle, spread), fr(6, 0.5), 3, 3, ir(length), ir(9, 4),
       &vorn::shape::Diamond, treloA, none, treloA, none},
      treloB, treloSpread, treloB, treloSpread, effectOnHits("TreloHit", damage, user),
      {particle::SpeedDecay(0.95, 0.95), particle::End(PlaceChemical(class_::TreloLabel, 8))});
}

Generator WaterGen(double x, double y, double angle, std::int64_t spread, std::int64_t) {
  // Spouts start at x + 8, y + 8 and pass no duration, so they run until stopped. They place
  // volume 1 rather than the sprays' 8, and they never read their last parameter. For example,
  // WaterGen(0, 0, 30, 0, 99) launches at a constant 210.
  return gradient(x + 8, y + 8,
                  {fr(10, 5), fr(200, 5), backward(angle, spread), fr(4, 0.5), 3, 3, nullptr,
                   ir(2, 1), &vorn::shape::Square, waterStart, none, waterEnd, none},
                  waterBlue, none, waterBlue, none, spoutHits(class_::WaterLabel),
                  {particle::End(PlaceChemical(class_::WaterLabel, 1))});
}

Generator FireGen(double x, double y, double angle, std::int64_t spread, std::int64_t) {
  // The fire spout uses the fire colours shared with FireSpray over a 6 by 6 spread, wider than
  // the water spout's 3 by 3.
  return gradient(
      x + 8, y + 8,
      {fr(6, 3), fr(200, 5), backward(angle, spread), fr(4, 0.5), 6, 6, nullptr, ir(10, 5),
       &vorn::shape::Circle, fireStart, fireStartSpread, fireEnd, fireEndSpread},
      fireStart2, fireStart2Spread, fireEnd2, fireEnd2Spread, spoutHits(class_::FireLabel),
      {particle::End(PlaceChemical(class_::FireLabel, 1))});
}

Generator OilGen(double x, double y, double angle, std::int64_t spread, std::int64_t) {
  // The oil spout also uses a 6 by 6 spread and places oil of volume 1.
  return gradient(x + 8, y + 8,
                  {fr(10, 5), fr(200, 5), backward(angle, spread), fr(4, 0.5), 6, 6, nullptr,
                   ir(2, 1), &vorn::shape::Square, oilA, oilSpread, oilA, oilSpread},
                  oilB, oilSpread, oilB, oilSpread, spoutHits(class_::OilLabel),
                  {particle::End(PlaceChemical(class_::OilLabel, 1))});
}

Generator TreloGen(double x, double y, double angle, std::int64_t spread, std::int64_t) {
  return gradient(x + 8, y + 8,
                  {fr(10, 5), fr(200, 5), backward(angle, spread), fr(4, 0.5), 3, 3, nullptr,
                   ir(5, 4), &vorn::shape::Square, treloA, none, treloA, none},
                  treloB, treloSpread, treloB, treloSpread, spoutHits(class_::TreloLabel),
                  {particle::End(PlaceChemical(class_::TreloLabel, 1))});
}

void ExplodeSprite(double x, double y, const std::string& file) {
  // LoadSprite has logged a missing image; a burst of nothing is skipped.
  auto sprite = vorn::render::LoadSprite(file);
  if (!sprite) return;
  // Builds a sprite generator and starts it at once on ui::WorldStackLevel, which is why nothing
  // is returned. It emits 8 rotated copies per frame for the constant duration ir(10).
  particle::NewSpriteGenerator({
                                   particle::Pos(x, y),
                                   particle::NewPerFrame(fr(8)),
                                   particle::LifeSpan(fr(20, 5)),
                                   particle::Angle(fr(0, 360)),
                                   particle::Speed(fr(2, 0.5)),
                                   particle::Spread(3, 2),
                                   particle::Duration(ir(10)),
                                   particle::Layer(class_::DrawParticle),
                                   particle::Sprite(std::move(sprite)),
                                   particle::SpriteRotation(fr(10)),
                               })
      ->Generate(ui::WorldStackLevel);
}

void ExplodeRobot(double x, double y) {
  // The sprite burst is started first, then the Explosion, so their sources are created in that
  // order.
  ExplodeSprite(x, y, "raw/junk.png");
  Explosion(x, y)->Generate(ui::WorldStackLevel);
}

void ExplodeWood(double x, double y) {
  ExplodeSprite(x, y, "raw/wood_junk.png");
}

// t and vol are captured by value, and the lambda reads only the particle's position.
std::function<void(particle::Particle&)> PlaceChemical(Label t, std::int64_t vol) {
  return [t, vol](particle::Particle& p) {
    const auto pos = p.GetPos();
    // The payload order is x, y, vol, t, all std::int64_t. For example, a fire particle of volume
    // 8 at (10.5, -3.5) sends {11, -4, 8, class_::FireLabel}.
    vorn::event::Trigger("ParticleStop", std::vector<std::int64_t>{roundFloat(pos.X()),
                                                                   roundFloat(pos.Y()), vol, t});
  };
}

std::int64_t roundFloat(double f) {
  // Shifts by a half away from zero, then rounds toward zero's side. So 2.5 gives floor(3.0) = 3,
  // -2.5 gives ceil(-3.0) = -3, and -0.4 gives ceil(-0.9) = 0.
  return vorn::alg::TruncToInt64(f < 0 ? std::ceil(f - 0.5) : std::floor(f + 0.5));
}

void OverDrawTrigger(bool b, const Generator& gen) {
  // A null generator is ignored. Otherwise the base generator's LayerFunc is replaced: true sets
  // overDrawLevel, and false restores class_::DrawParticle.
  if (!gen) return;
  gen->ChangeBaseGenerator(
      [b](particle::BaseGenerator& s) { s.LayerFunc = b ? overDrawLevel : class_::DrawParticle; });
}

std::int64_t overDrawLevel(const vorn::physics::Vector&) {
  // Ignores the position, so every particle of a lifted generator lies on OverDrawLayer whatever
  // its y.
  return OverDrawLayer;
}

}  // namespace trelo::effects
