// test-label: concurrency
#include "trelo/effects/recipes.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "testing/tempdir.h"
#include "trelo/class/labels.h"
#include "trelo/effects/fixture_test.h"
#include "trelo/effects/keycard.h"
#include "vorn/render/loader.h"
#include "vorn/render/particle/collision.h"
#include "vorn/render/particle/color.h"
#include "vorn/render/particle/options.h"
#include "vorn/render/particle/sprite.h"

namespace trelo::effects {
namespace {

namespace particle = vorn::render::particle;
using vorn::render::Color;
using namespace std::chrono_literals;

// Records the payloads of one event, bound globally or on one entity. Its
// handlers keep it alive: trigger tasks may still run after a test's end.
struct Recorder : std::enable_shared_from_this<Recorder> {
  // Guards got, which trigger tasks append to from other threads while the test reads it.
  std::mutex mu;
  std::vector<std::any> got;
  vorn::event::Bindable fn() {
    // Each handler holds a shared_ptr to the Recorder, so the Recorder must be owned by a
    // shared_ptr before fn is called, as shared_from_this requires. Every payload is stored as
    // given, and the handler returns ResultKeep.
    return [self = shared_from_this()](vorn::event::CID, const std::any& payload) {
      std::lock_guard lock(self->mu);
      self->got.push_back(payload);
      return vorn::event::ResultKeep;
    };
  }
  std::size_t size() {
    std::lock_guard lock(mu);
    return got.size();
  }
  // Waits (generously) until at least n payloads arrived.
  bool waitFor(std::size_t n) {
    // Polls every 5 ms, up to 2000 times, so about ten seconds at most, then reports whether n was
    // reached.
    for (int i = 0; i < 2000 && size() < n; ++i) std::this_thread::sleep_for(5ms);
    return size() >= n;
  }
  // Waits until no payload arrived for 30 ms: the triggers in flight are
  // done (a trigger task still running at process exit reads the entity
  // list after it is gone).
  void quiet() {
    // n starts one above the current size, so the loop sleeps at least once. It ends after a whole
    // 30 ms passes with the size unchanged.
    for (std::size_t n = size() + 1; n != size();) {
      n = size();
      std::this_thread::sleep_for(30ms);
    }
  }
  std::vector<std::int64_t> list(std::size_t i) {
    std::lock_guard lock(mu);
    // Throws std::out_of_range past the end, and std::bad_any_cast when the payload is not a list
    // of std::int64_t, such as the sink test's string marker.
    return std::any_cast<std::vector<std::int64_t>>(got.at(i));
  }
};

using RecipesTest = SceneTest;

TEST(RoundFloatTest, RoundsHalfAwayFromZero) {
  // Covers a half in each sign, values just below and beyond a half, and zero; -0.4 must give 0,
  // not -1.
  const std::pair<double, std::int64_t> cases[] = {{2.5, 3},  {-2.5, -3}, {-0.4, 0}, {0.5, 1},
                                                   {2.49, 2}, {-7.6, -8}, {0, 0}};
  for (const auto& [f, want] : cases) EXPECT_EQ(roundFloat(f), want) << f;
}

TEST(KeycardTest, ColoursByLockNumber) {
  // Lock numbers outside the named keycards, here 7 and -1, are expected to fall back to the same
  // white as NoKeycard.
  const std::pair<std::int64_t, Color> cases[] = {
      {NoKeycard, Color::RGBA(255, 255, 255, 255)},
      {GreenKeycard, Color::RGBA(0, 255, 0, 255)},
      {BlueKeycard, Color::RGBA(0, 0, 255, 255)},
      {YellowKeycard, Color::RGBA(255, 255, 0, 255)},
      {PurpleKeycard, Color::RGBA(255, 0, 255, 255)},
      {7, Color::RGBA(255, 255, 255, 255)},
      {-1, Color::RGBA(255, 255, 255, 255)},
  };
  for (const auto& [lock, want] : cases) EXPECT_EQ(ParseKeycardColor(lock), want) << lock;
}

// The colours of the first particle a colour recipe adds.
TEST_F(RecipesTest, ShineAndStatusColours) {
  const struct {
    Generator gen;
    Color want;
  } cases[] = {
      {RarityShine(0, 0, 1), Color::RGBA(250, 200, 50, 255)},
      {RarityShine(0, 0, 0.5), Color::RGBA(150, 125, 50, 255)},
      {RarityShine(0, 0, 0), Color::RGBA(50, 50, 50, 255)},
      {StatusParticle(0, 0, class_::BindLabel), Color::RGBA(160, 160, 0, 160)},
      {StatusParticle(0, 0, class_::SleepLabel), Color::RGBA(160, 0, 160, 160)},
      {StatusParticle(0, 0, class_::WaterLabel), Color::RGBA(0, 0, 160, 160)},
      {StatusParticle(0, 0, class_::OilLabel), Color::RGBA(1, 1, 1, 160)},
      {StatusParticle(0, 0, class_::FireLabel), Color::RGBA(160, 0, 0, 160)},
      {StatusParticle(0, 0, class_::TreloLabel), Color::RGBA(0, 160, 160, 160)},
      {StatusParticle(0, 0, class_::PierceLabel), Color{}},
  };
  for (const auto& c : cases) {
    // Emission time is wall-clock; the first frame must add a particle.
    c.gen->ChangeBaseGenerator(
        [](particle::BaseGenerator& b) { b.Duration = dorva::intrange::NewInfinite(); });
    auto src = start(c.gen);
    frame();
    // Both recipes return colour generators, so the first particle must be a ColorParticle. Its
    // start and end colours match because each recipe passes one colour for both.
    auto p = std::dynamic_pointer_cast<particle::ColorParticle>(src->GetParticle(0));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->StartColor(), c.want);
    EXPECT_EQ(p->EndColor(), c.want);
    // Stops each source before the next case starts its own.
    src->Stop();
  }
}

TEST_F(RecipesTest, StatusPuffOfNoColourStillEndsAfterItsDuration) {
  auto src = start(StatusParticle(0, 0, class_::PierceLabel));
  // ir(25) is a constant range, so polling it gives 25 every time.
  EXPECT_EQ(src->GetGenerator()->GetBaseGenerator().Duration->Poll(), 25);
  // Runs up to 2000 frames with a 1 ms pause each, giving the wall-clock duration time to pass.
  for (int i = 0; i < 2000 && !src->Ended(); ++i) {
    frame();
    std::this_thread::sleep_for(1ms);
  }
  EXPECT_TRUE(src->Ended());
}

// Launch angles: (angle + 180) within the spread, halved for the oil spray.
TEST_F(RecipesTest, LaunchAngles) {
  const struct {
    const char* name;
    Generator gen;
    double lo, hi;
  } cases[] = {
      {"spout, no spread", WaterGen(0, 0, 30, 0, 99), 210, 210},
      {"fire spout", FireGen(0, 0, 90, 4, 0), 266, 274},
      {"oil spray 7", OilSpray(0, 0, 0, 7, 100, 1, 0), 177, 183},
      {"oil spray 1", OilSpray(0, 0, 0, 1, 100, 1, 0), 180, 180},
      {"fire spray", FireSpray(0, 0, 10, 20, 100, 1, 0), 170, 210},
      {"extinguisher", ExtinguisherSpray(0, 0, 0, 5, 100, 1, 0), 175, 185},
      {"debris", Debris(0, 0, 45), -45, 135},
      {"shine", Shine(0, 0, Color{}), 90, 90},
  };
  for (const auto& c : cases) {
    // Reads the angle range from the base generator without starting it.
    const auto range = c.gen->GetBaseGenerator().Angle;
    for (double f : {0.0, 0.5, 1.0}) {
      const double a = range->Percentile(f);
      EXPECT_GE(a, c.lo) << c.name;
      EXPECT_LE(a, c.hi) << c.name;
    }
    // Taking the min and max keeps the check independent of which end Percentile(0) returns.
    EXPECT_DOUBLE_EQ(std::min(range->Percentile(0), range->Percentile(1)), c.lo) << c.name;
    EXPECT_DOUBLE_EQ(std::max(range->Percentile(0), range->Percentile(1)), c.hi) << c.name;
  }
}

TEST_F(RecipesTest, CollisionRecipesHitMaps) {
  using L = std::set<Label>;
  const L characters = {class_::PlayerLabel, class_::GoonLabel, class_::TrashcanLabel,
                        class_::RoombaLabel, class_::OrbLabel};
  // Sprays are expected to react to every character plus walls and doors. FireExplosion reacts to
  // every character plus walls, and spouts to their five labels.
  L sprays = characters;
  sprays.insert({class_::WallLabel, class_::DoorLabel});
  const L spouts = {class_::WallLabel, class_::DoorLabel, class_::SinkLabel, class_::RotatorLabel,
                    class_::PlayerLabel};
  L fire = characters;
  fire.insert(class_::WallLabel);
  const struct {
    const char* name;
    Generator gen;
    bool fragile;
    L labels;
  } cases[] = {
      {"FireExplosion", FireExplosion(0, 0), true, fire},
      {"Flash", Flash(0, 0), true, {class_::PlayerLabel, class_::GoonLabel}},
      {"Electricity",
       Electricity(0, 0),
       true,
       {class_::WallLabel, class_::PlayerLabel, class_::TrashcanLabel, class_::RoombaLabel,
        class_::OrbLabel}},
      {"FireSpray", FireSpray(0, 0, 0, 0, 1, 1, 0), false, sprays},
      {"SmokeSpray", SmokeSpray(0, 0, 0, 0, 1, 1, 0), false, {}},
      {"ExtinguisherSpray", ExtinguisherSpray(0, 0, 0, 0, 1, 1, 0), false, sprays},
      {"OilSpray", OilSpray(0, 0, 0, 0, 1, 1, 0), false, sprays},
      {"TreloSpray", TreloSpray(0, 0, 0, 0, 1, 1, 0), false, sprays},
      {"WaterGen", WaterGen(0, 0, 0, 0, 0), false, spouts},
      {"FireGen", FireGen(0, 0, 0, 0, 0), false, spouts},
      {"OilGen", OilGen(0, 0, 0, 0, 0), false, spouts},
      {"TreloGen", TreloGen(0, 0, 0, 0, 0), false, spouts},
  };
  for (const auto& c : cases) {
    // Each collision recipe must return the CollisionGenerator itself, not the generator it wraps.
    auto cg = std::dynamic_pointer_cast<particle::CollisionGenerator>(c.gen);
    ASSERT_NE(cg, nullptr) << c.name;
    EXPECT_EQ(cg->Fragile(), c.fragile) << c.name;
    L got;
    // Only the labels are compared; the handlers are never called here.
    for (const auto& [l, h] : *cg->HitMap()) got.insert(l);
    EXPECT_EQ(got, c.labels) << c.name;
  }
}

TEST_F(RecipesTest, PlaceChemicalListsSizeBeforeLabel) {
  auto rec = std::make_shared<Recorder>();
  Recorder& stops = *rec;
  vorn::event::GlobalBind(stops.fn(), "ParticleStop");
  // Settles the global binding before any trigger, so no stop is missed.
  vorn::event::Settle();
  // Positions round half away from zero.
  const struct {
    double x, y;
    std::vector<std::int64_t> want;
  } cases[] = {{10.5, -3.5, {11, -4, 8, 28}}, {10.5, -2.5, {11, -3, 8, 28}}};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    // A bare particle with zero velocity is enough, since PlaceChemical reads only its position.
    particle::BaseParticle p({}, vorn::physics::NewVector(cases[i].x, cases[i].y),
                             vorn::physics::NewVector(0, 0), 1, 0);
    PlaceChemical(class_::FireLabel, 8)(p);
    // Waits for the i-th payload, because delivery runs apart from this thread.
    ASSERT_TRUE(stops.waitFor(i + 1));
    EXPECT_EQ(stops.list(i), cases[i].want);
  }
}

// A spout aimed at a wall paints water where each particle stops; aimed at
// a sink its particles vanish without paint.
TEST_F(RecipesTest, SpoutStopsAtWallsAndVanishesInSinks) {
  for (const Label target : {class_::WallLabel, class_::SinkLabel}) {
    // SetUp runs again for each target, so the wall scene and the sink scene share no spaces or
    // bindings.
    SetUp();
    auto rec = std::make_shared<Recorder>();
    Recorder& stops = *rec;
    vorn::event::GlobalBind(stops.fn(), "ParticleStop");
    // One space with the target's label, placed in front of the spout's stream.
    vorn::collision::Add(vorn::collision::NewLabeledSpace(40, -40, 16, 96, target));
    vorn::event::Settle();
    // Tile at (0, 0), angle 0: the stream runs toward +x from (8, 8).
    auto src = start(WaterGen(0, 0, 0, 0, 0));
    frames(20);
    src->Stop();
    vorn::event::Settle();
    // After the stop, settling and three more frames let the particles still in flight finish
    // their hits.
    frames(3);
    if (target == class_::SinkLabel) {
      // A stop triggered now follows every one the frames triggered: when it
      // arrives it must be the only one.
      vorn::event::Trigger("ParticleStop", std::string("marker"));
      ASSERT_TRUE(stops.waitFor(1));
      std::lock_guard lock(stops.mu);
      ASSERT_EQ(stops.got.size(), 1u);
      EXPECT_EQ(std::any_cast<std::string>(stops.got[0]), "marker");
      continue;
    }
    ASSERT_TRUE(stops.waitFor(1));
    const auto first = stops.list(0);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_GE(first[0], 30);  // stopped at the wall, not before it
    EXPECT_LE(first[0], 56);
    // Spouts place volume 1, and WaterGen places water.
    EXPECT_EQ(first[2], 1);
    EXPECT_EQ(first[3], class_::WaterLabel);
  }
}

// Grenade effects reach characters: fire and EMP with 10, flash with nothing.
TEST_F(RecipesTest, GrenadeParticlesTriggerTheirEvents) {
  const struct {
    const char* event;
    Generator gen;
    Label touched;
    bool payload;
  } cases[] = {
      {"FireHit", FireExplosion(8, 8), class_::GoonLabel, true},
      {"FlashHit", Flash(8, 8), class_::PlayerLabel, false},
      {"EMPHit", Electricity(8, 8), class_::RoombaLabel, true},
  };
  // Each case in a scene of its own.
  for (const auto& c : cases) {
    // A fresh scene for each case, so one case's space and bindings cannot catch another's
    // particles.
    SetUp();
    // Plain provides an entity with an id, so the hit handler has a CID to trigger the event on.
    auto target = std::make_shared<Plain>();
    target->Init();
    auto rec = std::make_shared<Recorder>();
    Recorder& hits = *rec;
    target->id.Bind(hits.fn(), c.event);
    vorn::collision::Add(
        vorn::collision::NewFullSpace(-100, -100, 216, 216, c.touched, target->id));
    vorn::event::Settle();
    // An infinite duration ensures that the three frames emit particles.
    c.gen->ChangeBaseGenerator(
        [](particle::BaseGenerator& b) { b.Duration = dorva::intrange::NewInfinite(); });
    auto src = start(c.gen);
    frames(3);
    src->Stop();
    ASSERT_TRUE(hits.waitFor(1)) << c.event;
    // Lets the triggers still in flight finish before the list is read and the scene is torn down.
    hits.quiet();
    std::lock_guard lock(hits.mu);
    // FireHit and EMPHit carry std::int64_t 10, while Flash's payload holds no value.
    if (c.payload) {
      EXPECT_EQ(std::any_cast<std::int64_t>(hits.got[0]), 10) << c.event;
    } else {
      EXPECT_FALSE(hits.got[0].has_value()) << c.event;
    }
  }
}

TEST_F(RecipesTest, ExplosionBurstsStartAtOnce) {
  // No image: no burst, and nothing fails.
  const auto before = vorn::event::HighestID();
  ExplodeSprite(0, 0, "raw/no_such_image.png");
  // A missing image creates no entity, so the highest ID stays the same.
  EXPECT_EQ(vorn::event::HighestID(), before);

  const testing_support::TempDir temp("effects_recipes_test");
  const auto& dir = temp.Path();
  std::filesystem::create_directories(dir / "raw");
  // 4 by 4 pixels with four channels, every byte 200, written with a row stride of 16 bytes.
  std::vector<unsigned char> px(4 * 4 * 4, 200);
  for (const char* name : {"raw/junk.png", "raw/wood_junk.png"}) {
    ASSERT_NE(stbi_write_png((dir / name).string().c_str(), 4, 4, 4, px.data(), 16), 0);
    // The loads must succeed from the temporary directory under these names, which are the ones
    // the burst functions ask for.
    ASSERT_TRUE(vorn::render::loadImage(dir.string(), name).has_value());
  }
  // IDs are handed out in creation order, so each new burst's source is found at the next ID.
  const auto sourceAt = [](std::int64_t id) {
    return std::dynamic_pointer_cast<particle::Source>(vorn::event::CID(id).E());
  };
  ExplodeWood(30, 40);
  auto wood = sourceAt(before + 1);
  ASSERT_NE(wood, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<particle::SpriteGenerator>(wood->GetGenerator()), nullptr);
  EXPECT_EQ(wood->GetGenerator()->GetPos(), std::make_pair(30.0, 40.0));
  ExplodeRobot(5, 6);  // junk, then an explosion
  // The sprite source comes first and the explosion second, matching the order of ExplodeRobot's
  // calls.
  auto junk = sourceAt(before + 2), blast = sourceAt(before + 3);
  ASSERT_NE(junk, nullptr);
  ASSERT_NE(blast, nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<particle::SpriteGenerator>(junk->GetGenerator()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<particle::ColorGenerator>(blast->GetGenerator()), nullptr);
}

TEST_F(RecipesTest, OverDrawLiftsARunningSource) {
  auto gen = Sparks(10, 100);
  auto src = start(gen);
  frame();
  // At y 100.7 the normal layer is 148: the integer part 100 plus 48.
  const auto layer = [&] { return src->Layer(vorn::physics::NewVector(0, 100.7)); };
  EXPECT_EQ(layer(), 148);
  // The change applies to the running source without restarting it, and false brings back the
  // y-based layer.
  OverDrawTrigger(true, gen);
  EXPECT_EQ(layer(), OverDrawLayer);
  OverDrawTrigger(false, gen);
  EXPECT_EQ(layer(), 148);
}

}  // namespace
}  // namespace trelo::effects
