// test-label: concurrency
#include "vorn/render/particle/collision.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/particle/fixture_test.h"
#include "vorn/render/particle/options.h"
#include "vorn/render/particle/source.h"

namespace vorn::render::particle {
namespace {

constexpr std::int64_t kLevel = 2;
constexpr collision::Label kSolid = 7;
constexpr collision::Label kOther = 8;

IntRange intConst(std::int64_t v) {
  return std::make_shared<dorva::intrange::Constant>(v);
}

class CollisionParticleTest : public ParticleFixture {
 protected:
  static std::shared_ptr<Source> start(const std::shared_ptr<Generator>& g) {
    auto src = g->Generate(kLevel);
    event::Settle();
    return src;
  }
};

TEST_F(CollisionParticleTest, FragileParticleEndsTheFrameAfterAHit) {
  const struct {
    collision::Label touched;
    bool hits;
  } cases[] = {{kSolid, true}, {kOther, false}};
  for (const auto& c : cases) {
    SetUp();
    collision::Add(collision::NewLabeledSpace(-20, -20, 40, 40, c.touched));
    std::atomic<int> handled{0}, ended{0};
    collision::OnHitMap hits{{kSolid, [&](const collision::SpacePtr&, const collision::SpacePtr&) {
                                handled.fetch_add(1);
                              }}};
    auto g = NewCollisionGenerator(
        NewColorGenerator({LifeSpan(FloatConstant(100)), End([&](Particle&) { ended++; })}),
        {HitMap(hits), Fragile(true)});
    auto src = start(g);
    frame();
    g->ChangeBaseGenerator([](BaseGenerator& b) { b.NewPerFrame = FloatConstant(0); });
    const auto p = src->GetParticle(0);
    ASSERT_EQ(p->String(), "CollisionParticle");
    frame();  // moves, then hits
    EXPECT_EQ(p->GetBaseParticle().Life.load(), c.hits ? 0 : 99);
    EXPECT_EQ(handled.load(), c.hits ? 1 : 0);
    frame();
    EXPECT_EQ(p->GetLayer() == UndrawnLayer, c.hits);
    EXPECT_EQ(ended.load(), c.hits ? 1 : 0);
  }
}

TEST_F(CollisionParticleTest, SpaceTakesTheInnerParticlesSize) {
  auto img = std::make_shared<Image>(16, 8);
  const struct {
    std::shared_ptr<Generator> inner;
    double x, y, w, h;
  } cases[] = {
      {NewColorGenerator({Size(intConst(10))}), 25, 40 - 5, 10, 10},
      {NewSpriteGenerator({Sprite(NewSprite(0, 0, img))}), 30, 40, 16, 8},
  };
  for (const auto& c : cases) {
    auto g = NewCollisionGenerator(c.inner);
    const auto p = std::dynamic_pointer_cast<CollisionParticle>(g->GenerateParticle(
        BaseParticle({}, physics::NewVector(30, 40), physics::NewVector(0, 0), 10, 77)));
    ASSERT_NE(p, nullptr);
    const auto& s = p->GetSpace();
    EXPECT_EQ(s->GetX(), c.x);
    EXPECT_EQ(s->GetY(), c.y);
    EXPECT_EQ(s->GetW(), c.w);
    EXPECT_EQ(s->GetH(), c.h);
    EXPECT_EQ(s->GetLabel(), WallLabel);
    EXPECT_EQ(s->GetCID(), 77);
    EXPECT_EQ(p->GetDims(), (Dims{static_cast<std::int64_t>(c.w), static_cast<std::int64_t>(c.h)}));
  }
}

TEST_F(CollisionParticleTest, HandlersReachTheirOwnSourcesParticlesWhileItCycles) {
  collision::Add(collision::NewLabeledSpace(-50, -50, 100, 100, kSolid));
  collision::OnHitMap hits{{kSolid, [](const collision::SpacePtr& s, const collision::SpacePtr&) {
                              if (auto p = LookupParticle(s->GetCID())) {
                                p->GetBaseParticle().Vel().SetPos(0, 2);
                              }
                            }}};
  auto src = start(NewCollisionGenerator(NewColorGenerator(), {HitMap(hits)}));
  frame();
  frame();
  const auto p = src->GetParticle(0);
  EXPECT_EQ(p->GetBaseParticle().Vel().Y(), 2);
  EXPECT_EQ(p->GetX(), -1);
  frame();
  EXPECT_EQ(p->GetX(), -1);
  EXPECT_EQ(p->GetY(), 2);
  const auto& space = std::dynamic_pointer_cast<CollisionParticle>(p)->GetSpace();
  EXPECT_EQ(space->GetX(), -1.5);  // the square's corner
  EXPECT_EQ(space->GetY(), 1.5);
}

// Hit handlers look particles up and change them while another task stops
// the source, a third looks up ids of its block and the draw task draws.
TEST_F(CollisionParticleTest, StressLookupsAndStopWhileCycling) {
  collision::Add(collision::NewLabeledSpace(-40, -40, 80, 80, kSolid));
  std::atomic<std::int64_t> handled{0};
  collision::OnHitMap hits{{kSolid, [&](const collision::SpacePtr& s, const collision::SpacePtr&) {
                              handled.fetch_add(1);
                              if (auto p = LookupParticle(s->GetCID())) {
                                auto& b = p->GetBaseParticle();
                                physics::Vector(b.Vel()).Rotate(45);
                                if (b.PID() % 7 == 0) b.Life = EndingLife;
                              }
                            }}};
  auto src = start(NewCollisionGenerator(
      NewColorGenerator({NewPerFrame(FloatConstant(12)), LifeSpan(FloatConstant(30)),
                         Spread(20, 20), Size(intConst(3)),
                         Color(render::Color::RGBA(255, 0, 0, 255), {}, {}, {})}),
      {HitMap(hits)}));
  const std::int64_t block = src->PIDBlock();

  task::Done stop;
  task::WaitGroup wg;
  wg.Add(3);
  task::Spawn([&] {
    for (int i = 0; i < 40; ++i) frame();
    src->Stop();
    wg.Done();
  });
  task::Spawn([&] {
    while (!stop.Fired()) {
      for (std::int64_t s = 0; s < 64; ++s) {
        if (auto p = LookupParticle(block * BlockSize + s)) (void)p->GetBaseParticle().Life.load();
      }
    }
    wg.Done();
  });
  task::Spawn([&] {
    Image screen(200, 200);
    while (!stop.Fired()) {
      PreDraw();
      GlobalDrawStack()->Draw(screen, {-100, -100}, 200, 200);
    }
    wg.Done();
  });
  for (int i = 0; i < 20000 && !src->Ended(); ++i) frame();
  stop.Fire();
  wg.Wait();
  EXPECT_TRUE(src->Ended());
  EXPECT_GT(handled.load(), 0);
}

TEST_F(CollisionParticleTest, ConcurrentLookupsGetTheirOwnAnswers) {
  auto g = NewCollisionGenerator(NewColorGenerator({NewPerFrame(FloatConstant(50))}));
  auto a = start(g), b = start(g);
  frame();
  std::atomic<int> wrong{0};
  task::WaitGroup wg;
  wg.Add(8);
  for (int t = 0; t < 8; ++t) {
    task::Spawn([&, t] {
      for (std::int64_t i = 0; i < 2000; ++i) {
        const std::int64_t id = ((i + t) % 2) * BlockSize + (i * 7 + t) % 50;
        const auto p = LookupParticle(id);
        if (!p || p->GetBaseParticle().PID() != id) wrong.fetch_add(1);
      }
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace vorn::render::particle
