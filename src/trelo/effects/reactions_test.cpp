// test-label: concurrency
#include "trelo/effects/reactions.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/effects/fixture_test.h"
#include "vorn/physics/mass.h"
#include "vorn/render/particle/collision.h"
#include "vorn/render/particle/options.h"

namespace trelo::effects {
namespace {

namespace particle = vorn::render::particle;
using vorn::collision::NewFullSpace;
using vorn::collision::SpacePtr;

struct TestRotator : vorn::event::Entity, Rotator {
  vorn::event::CID Init() override { return id = vorn::event::NextID(shared_from_this()); }
  double GetAngle() const override { return angle; }
  double GetRotationStrength() const override { return strength; }
  vorn::event::CID id;
  double angle = 0, strength = 1;
};

struct Consumer : vorn::event::Entity, EffectConsumer {
  vorn::event::CID Init() override { return id = vorn::event::NextID(shared_from_this()); }
  bool ConsumeStatus(Label kind, double factor) override {
    std::lock_guard lock(mu);
    offers.push_back({static_cast<double>(kind), factor});
    return takes;
  }
  double GetX() const override { return 100; }
  double GetY() const override { return 50; }
  vorn::event::CID id;
  bool takes = false;
  std::mutex mu;
  std::vector<std::pair<double, double>> offers;
};

struct Slider : vorn::event::Entity, hasFriction, vorn::physics::Pushable {
  vorn::event::CID Init() override { return id = vorn::event::NextID(shared_from_this()); }
  void ApplyFriction(double) override {}
  double GetEnvFriction() const override { return env.GetEnvFriction(); }
  void SetEnvFriction(double f) override { env.SetEnvFriction(f); }
  vorn::physics::Vector GetDelta() override { return delta; }
  double GetMass() const override { return mass; }
  vorn::event::CID id;
  HasFriction env;
  vorn::physics::Vector delta = vorn::physics::NewVector(0, 0);
  double mass = 2;
};

class ReactionsTest : public SceneTest {
 protected:
  // One living collision particle of a source that adds no more.
  std::shared_ptr<particle::CollisionParticle> oneParticle() {
    auto g = particle::NewCollisionGenerator(
        particle::NewColorGenerator({particle::LifeSpan(particle::FloatConstant(100)),
                                     particle::Speed(particle::FloatConstant(0))}));
    src_ = start(g);
    frame();
    g->ChangeBaseGenerator(
        [](particle::BaseGenerator& b) { b.NewPerFrame = particle::FloatConstant(0); });
    auto p = particle::LookupParticle(src_->PIDBlock() * particle::BlockSize);
    EXPECT_NE(p, nullptr);
    return p;
  }
  // A space carrying the particle's id, as a hit handler receives it.
  static SpacePtr spaceOf(const std::shared_ptr<particle::CollisionParticle>& p, double x = 0,
                          double y = 0) {
    return NewFullSpace(x, y, 4, 4, class_::WallLabel, p->GetBaseParticle().PID());
  }
  std::shared_ptr<particle::Source> src_;
};

TEST_F(ReactionsTest, StopEndsWithItsEndFunctionEraseWithout) {
  auto p = oneParticle();
  stopOnHit(spaceOf(p), nullptr);
  EXPECT_EQ(p->GetBaseParticle().Life.load(), 0);
  eraseOnHit(spaceOf(p), nullptr);
  EXPECT_EQ(p->GetBaseParticle().Life.load(), particle::EndingLife);
  // A space whose particle is gone changes nothing and does not fail.
  auto gone = NewFullSpace(0, 0, 4, 4, class_::WallLabel, 77 * particle::BlockSize);
  stopOnHit(gone, nullptr);
  eraseOnHit(gone, nullptr);
}

TEST_F(ReactionsTest, RotateTurnsTowardTheRotatorsAngle) {
  const struct {
    double target, strength, velAngle, want;
  } cases[] = {
      {90, 1, 0, 45},          // A > V: + base x strength
      {90, 2, 0, 90},          // strength scales the turn
      {0, 1, 90, 45},          // A < V: - base x strength
      {350, 1, 10, -35},       // |A - V| > 180: V + 360 > A, so it turns down
      {10.5, 1, 10, 10},       // less than a degree apart: left alone
      {-170, 1, 170, 125},     // V + 360 > A
      {0, 1, 179, 134},        // the short way from 179 to 0 is down
      {270, 1, 0, -45},        // d 270: V becomes 360, above A
      {270, 1, -89.5, -89.5},  // 359.5 apart, but within a degree across the wrap
  };
  auto p = oneParticle();
  auto rot = std::make_shared<TestRotator>();
  rot->Init();
  const auto b = NewFullSpace(0, 0, 16, 16, class_::RotatorLabel, rot->id);
  const auto turn = rotateOnHit(45);
  for (const auto& c : cases) {
    rot->angle = c.target;
    rot->strength = c.strength;
    const double rad = c.velAngle * std::numbers::pi / 180;
    p->GetBaseParticle().Vel().SetPos(2 * std::cos(rad), 2 * std::sin(rad));
    turn(spaceOf(p), b);
    EXPECT_NEAR(p->GetBaseParticle().Vel().Angle(), c.want, 1e-9) << c.target << " " << c.velAngle;
    EXPECT_NEAR(p->GetBaseParticle().Vel().Magnitude(), 2, 1e-9);
  }
}

TEST_F(ReactionsTest, HandlersSkipEntitiesOfAnotherKindOrGone) {
  auto p = oneParticle();
  p->GetBaseParticle().Vel().SetPos(1, 0);
  auto plain = std::make_shared<Plain>();
  plain->Init();
  const vorn::event::CID gone = 999;
  for (const vorn::event::CID id : {plain->id, gone}) {
    const auto b = NewFullSpace(0, 0, 16, 16, class_::PlayerLabel, id);
    rotateOnHit(45)(spaceOf(p), b);
    humanStatusOnHit(class_::WaterLabel)(spaceOf(p), b);
    CollideFriction(0.2)(id, 0);
    EXPECT_EQ(PushBinding(id, vorn::physics::ForceVector(vorn::physics::NewVector(1, 0), 5)),
              vorn::event::ResultKeep);
  }
  // A spray particle reaching a guard that died meanwhile stops and sends
  // its event to nobody; one whose own particle is gone changes nothing.
  const auto spray = effectOnHits("FireHit", 7, 0);
  const auto goneParticle = NewFullSpace(0, 0, 4, 4, class_::WallLabel, 77 * particle::BlockSize);
  for (const Label l : {class_::GoonLabel, class_::WallLabel}) {
    spray.at(l)(goneParticle, NewFullSpace(0, 0, 16, 16, l, gone));
  }
  spray.at(class_::GoonLabel)(spaceOf(p), NewFullSpace(0, 0, 16, 16, class_::GoonLabel, gone));
  EXPECT_EQ(p->GetBaseParticle().Life.load(), 0);
  p->GetBaseParticle().Life.store(100);
  EXPECT_EQ(p->GetBaseParticle().Vel().X(), 1);
  EXPECT_EQ(p->GetBaseParticle().Life.load(), 100);
  EXPECT_EQ(p->GetX(), src_->GetGenerator()->GetBaseGenerator().Position.X());
}

TEST_F(ReactionsTest, StatusTakenEndsTheParticleAndPuffsAtTheConsumer) {
  const struct {
    Label kind;
    double factor;
  } cases[] = {{class_::FireLabel, 5}, {class_::WaterLabel, 1}, {class_::SleepLabel, 1}};
  for (const auto& c : cases) {
    SetUp();
    auto p = oneParticle();
    auto consumer = std::make_shared<Consumer>();
    consumer->Init();
    consumer->takes = true;
    const auto before = vorn::event::HighestID();
    humanStatusOnHit(c.kind)(spaceOf(p),
                             NewFullSpace(0, 0, 16, 16, class_::PlayerLabel, consumer->id));
    EXPECT_EQ(p->GetBaseParticle().Life.load(), 0);
    ASSERT_EQ(consumer->offers.size(), 1u);
    EXPECT_EQ(consumer->offers[0], std::make_pair(static_cast<double>(c.kind), c.factor));
    // The puff is a new source, emitting from (consumer x + 8, consumer y).
    ASSERT_EQ(vorn::event::HighestID(), before + 1);
    auto puff = std::dynamic_pointer_cast<particle::Source>(vorn::event::CID(before + 1).E());
    ASSERT_NE(puff, nullptr);
    EXPECT_EQ(puff->GetGenerator()->GetPos(), std::make_pair(108.0, 50.0));
  }
}

TEST_F(ReactionsTest, StatusRefusedPushesTheParticleAsideAlongX) {
  auto p = oneParticle();
  auto consumer = std::make_shared<Consumer>();
  consumer->Init();
  const double x0 = p->GetX(), y0 = p->GetY();
  // The particle's space pokes 2 pixels into the consumer from the left.
  humanStatusOnHit(class_::OilLabel)(spaceOf(p, 0, 4),
                                     NewFullSpace(2, 0, 16, 16, class_::PlayerLabel, consumer->id));
  EXPECT_EQ(p->GetBaseParticle().Life.load(), 100);
  EXPECT_LT(p->GetX(), x0);
  EXPECT_GE(p->GetX(), x0 - 4);
  EXPECT_EQ(p->GetY(), y0);
}

TEST_F(ReactionsTest, StatusRefusedAtTheEdgePushesFourPixelsAway) {
  // The particle's space overlaps the consumer's left and right edges by
  // 2 pixels and its top edge by a sliver, so the push is along x alone: 4
  // pixels away from the consumer on either side.
  const struct { double px, want; } cases[] = {{-2, -4}, {14, 4}};
  for (const auto& c : cases) {
    SetUp();
    auto p = oneParticle();
    auto consumer = std::make_shared<Consumer>();
    consumer->Init();
    const double x0 = p->GetX(), y0 = p->GetY();
    humanStatusOnHit(class_::WaterLabel)(
        spaceOf(p, c.px, -4 + 1e-6), NewFullSpace(0, 0, 16, 16, class_::PlayerLabel, consumer->id));
    EXPECT_NEAR(p->GetX() - x0, c.want, 1e-6) << c.px;
    EXPECT_EQ(p->GetY(), y0);
  }
  // Wholly inside: pushed 4 pixels one way or the other, at random.
  int left = 0, right = 0;
  for (int i = 0; i < 40; ++i) {
    SetUp();
    vorn::alg::Seed(i);
    auto p = oneParticle();
    auto consumer = std::make_shared<Consumer>();
    consumer->Init();
    const double x0 = p->GetX();
    // A 4 by 4 particle in the bottom-right corner of a 64 by 64 body: the
    // overlap vector is (4, 4), scaled to length 4 and flattened.
    humanStatusOnHit(class_::WaterLabel)(
        spaceOf(p, 60, 60), NewFullSpace(0, 0, 64, 64, class_::PlayerLabel, consumer->id));
    const double dx = p->GetX() - x0;
    EXPECT_NEAR(std::abs(dx), 4 / std::numbers::sqrt2, 1e-9);
    (dx < 0 ? left : right)++;
  }
  EXPECT_GT(left, 5);
  EXPECT_GT(right, 5);
}

TEST_F(ReactionsTest, EffectHitsSpareTheUserAndDamageOthers) {
  std::mutex mu;
  std::vector<std::int64_t> got;
  auto guard = std::make_shared<Plain>();
  auto shooter = std::make_shared<Plain>();
  guard->Init();
  shooter->Init();
  for (const auto& e : {guard, shooter}) {
    e->id.Bind(
        [&](vorn::event::CID id, const std::any& payload) {
          std::lock_guard lock(mu);
          got.push_back(id * 1000 + std::any_cast<std::int64_t>(payload));
          return vorn::event::ResultKeep;
        },
        "FireHit");
  }
  vorn::event::Settle();
  const auto hits = effectOnHits("FireHit", 7, shooter->id);
  EXPECT_EQ(hits.size(), 7u);

  auto p = oneParticle();
  hits.at(class_::PlayerLabel)(spaceOf(p),
                               NewFullSpace(0, 0, 16, 16, class_::PlayerLabel, shooter->id));
  EXPECT_EQ(p->GetBaseParticle().Life.load(), 100);
  hits.at(class_::GoonLabel)(spaceOf(p), NewFullSpace(0, 0, 16, 16, class_::GoonLabel, guard->id));
  EXPECT_EQ(p->GetBaseParticle().Life.load(), 0);
  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(mu);
      if (!got.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::lock_guard lock(mu);
  EXPECT_EQ(got, std::vector<std::int64_t>{guard->id * 1000 + 7});
}

TEST_F(ReactionsTest, FrictionHookAndPushBinding) {
  auto s = std::make_shared<Slider>();
  s->Init();
  CollideFriction(0.2)(s->id, 12345);
  EXPECT_EQ(s->GetEnvFriction(), 0.2);

  const vorn::physics::ForceVector force(vorn::physics::NewVector(1, 0), 10);
  EXPECT_EQ(PushBinding(s->id, std::int64_t{10}), vorn::event::ResultKeep);  // not a force
  EXPECT_EQ(s->delta.X(), 0);
  EXPECT_EQ(PushBinding(s->id, force), vorn::event::ResultKeep);
  EXPECT_EQ(s->delta.X(), 5);  // force / mass along the force's direction
  s->mass = 0;                 // refused by Push
  EXPECT_EQ(PushBinding(s->id, force), vorn::event::ResultKeep);
  EXPECT_EQ(s->delta.X(), 5);
}

}  // namespace
}  // namespace trelo::effects
