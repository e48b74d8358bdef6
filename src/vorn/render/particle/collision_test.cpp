// test-label: concurrency
#include "vorn/render/particle/collision.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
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

// These are labels for the world spaces: the tests key their handlers on kSolid, and kOther stands
// for a touch that the outer handler maps do not cover.
constexpr collision::Label kSolid = 7;
constexpr collision::Label kOther = 8;

// This IntRange gives v on every poll and is used for fixed particle sizes.
IntRange intConst(std::int64_t v) {
  return std::make_shared<dorva::intrange::Constant>(v);
}

class CollisionParticleTest : public ParticleFixture {
 protected:
  // Starts a source of g at the fixture's level and settles the event bus before returning it.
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
    // SetUp is run again so that each case starts from a fresh fixture.
    SetUp();
    // This 40 by 40 square spans (-20, -20) to (20, 20).
    collision::Add(collision::NewLabeledSpace(-20, -20, 40, 40, c.touched));
    std::atomic<int> handled{0}, ended{0};
    collision::OnHitMap hits{{kSolid, [&](const collision::SpacePtr&, const collision::SpacePtr&) {
                                handled.fetch_add(1);
                              }}};
    // The first frame emits the particle; a life span of 100 lets the no-hit case show one frame
    // of ageing as 99.
    auto g = NewCollisionGenerator(
        NewColorGenerator({LifeSpan(FloatConstant(100)), End([&](Particle&) { ended++; })}),
        {HitMap(hits), Fragile(true)});
    auto src = start(g);
    frame();
    // Emission stops after the first frame, so particle 0 is the only particle cycled and handled
    // counts only its hits.
    g->ChangeBaseGenerator([](BaseGenerator& b) { b.NewPerFrame = FloatConstant(0); });
    const auto p = src->GetParticle(0);
    ASSERT_EQ(p->String(), "CollisionParticle");
    frame();  // moves, then hits
    // A fragile hit sets Life to 0; with no handler for kOther, the particle has only aged by one.
    EXPECT_EQ(p->GetBaseParticle().Life.load(), c.hits ? 0 : 99);
    EXPECT_EQ(handled.load(), c.hits ? 1 : 0);
    // The frame after the hit ends the particle: it is undrawn and its End callback runs once.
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
  // The colour particle of size 10 at (30, 40) has its corner at (30 - 5, 40 - 5) = (25, 35); the
  // 16 by 8 sprite's corner is its position, so its space starts at (30, 40).
  for (const auto& c : cases) {
    auto g = NewCollisionGenerator(c.inner);
    // The last BaseParticle argument, 77, is the particle id, which must come back as the space's
    // entity id.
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
    // GetDims truncates the stored size, which for these whole sizes equals w and h.
    EXPECT_EQ(p->GetDims(), (Dims{static_cast<std::int64_t>(c.w), static_cast<std::int64_t>(c.h)}));
  }
}

TEST_F(CollisionParticleTest, HandlersReachTheirOwnSourcesParticlesWhileItCycles) {
  // A 100 by 100 solid square around the origin makes every cycle run the handler.
  collision::Add(collision::NewLabeledSpace(-50, -50, 100, 100, kSolid));
  collision::OnHitMap hits{{kSolid, [](const collision::SpacePtr& s, const collision::SpacePtr&) {
                              // The handler reaches the particle through its space's entity id
                              // while the source is cycling it.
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
  // The third frame moves the particle by the velocity the handler set: x stays -1 and y goes to
  // 2.
  EXPECT_EQ(p->GetX(), -1);
  EXPECT_EQ(p->GetY(), 2);
  // The space follows the corner of the default size-1 square, which lies half a pixel up and
  // left: (-1 - 0.5, 2 - 0.5) = (-1.5, 1.5).
  const auto& space = std::dynamic_pointer_cast<CollisionParticle>(p)->GetSpace();
  EXPECT_EQ(space->GetX(), -1.5);  // the square's corner
  EXPECT_EQ(space->GetY(), 1.5);
}

// The space sits at the particle's corner after every frame; a particle that
// stands still keeps its box, a moving one gets a new box each frame.
TEST_F(CollisionParticleTest, SpaceFollowsTheCornerOfEveryKind) {
  auto img = std::make_shared<Image>(6, 4);
  const std::function<std::shared_ptr<Generator>(double)> kinds[] = {
      [](double speed) {
        return NewColorGenerator({Size(intConst(5)), Speed(FloatConstant(speed))});
      },
      [](double speed) {
        return NewGradientGenerator({Size(intConst(4)), Speed(FloatConstant(speed))});
      },
      [&img](double speed) {
        return NewSpriteGenerator({Sprite(NewSprite(0, 0, img)), Speed(FloatConstant(speed))});
      },
  };
  for (const auto& kind : kinds) {
    // Each kind runs at two speeds: at 0 the particle stays put, and at 1.5 it moves on every
    // frame.
    for (const double speed : {0.0, 1.5}) {
      SetUp();
      auto g = NewCollisionGenerator(kind(speed));
      g->ChangeBaseGenerator([](BaseGenerator& b) {
        b.Position.SetPos(10.25, 20);
        b.Angle = FloatConstant(30);
      });
      auto src = start(g);
      frame();
      // Emission stops after the first frame, so particle 0 is the one followed.
      g->ChangeBaseGenerator([](BaseGenerator& b) { b.NewPerFrame = FloatConstant(0); });
      const auto p = std::dynamic_pointer_cast<CollisionParticle>(src->GetParticle(0));
      ASSERT_NE(p, nullptr);
      for (int f = 0; f < 3; ++f) {
        const auto before = p->GetSpace()->Location();
        frame();
        const physics::Vector pos = p->GetPos();
        // For every kind, the position is the corner, and the wrapper reports the same corner as
        // its inner particle.
        EXPECT_EQ(p->GetCorner(), (std::pair{pos.X(), pos.Y()}));
        EXPECT_EQ(p->Inner()->GetCorner(), p->GetCorner());
        const auto box = p->GetSpace()->Location();
        EXPECT_EQ(std::pair(box->p.x, box->p.y), p->GetCorner());
        const auto [w, h] = p->GetDims();
        // The box spans exactly the truncated dims, so the space keeps the inner particle's size.
        EXPECT_EQ(box->q.x - box->p.x, static_cast<double>(w));
        EXPECT_EQ(box->q.y - box->p.y, static_cast<double>(h));
        // The boxes are compared by identity, not by value.
        EXPECT_EQ(box == before, speed == 0) << p->Inner()->String() << " speed " << speed;
      }
    }
  }
}

// Every touch runs its handler, also when a handler cycles another collision
// particle in the middle of the list.
TEST_F(CollisionParticleTest, EveryTouchRunsItsHandlerAroundNestedCycles) {
  // The size-1 particles span (-5, -5) to (-4, -4) for the nested one and (-0.5, -0.5) to (0.5,
  // 0.5) for the outer one, so the fourth square, which starts at (-2, -2), reaches only the outer
  // particle, and the kOther square reaches only the nested one.
  collision::Add(collision::NewLabeledSpace(-10, -10, 20, 20, kSolid),
                 collision::NewLabeledSpace(-5, -5, 20, 20, kSolid),
                 collision::NewLabeledSpace(-8, -8, 4, 4, kOther),
                 collision::NewLabeledSpace(-2, -2, 30, 30, kSolid));
  std::atomic<int> outer{0}, inner{0};
  auto innerGen = NewCollisionGenerator(
      NewColorGenerator(),
      {HitMap(
          {{kSolid, [&](const collision::SpacePtr&, const collision::SpacePtr&) { inner++; }},
           {kOther, [&](const collision::SpacePtr&, const collision::SpacePtr&) { inner++; }}})});
  const auto make = [](const std::shared_ptr<Generator>& g, double x, double y) {
    return g->GenerateParticle(
        BaseParticle({}, physics::NewVector(x, y), physics::NewVector(0, 0), 10, 1));
  };
  const auto nested = make(innerGen, -4.5, -4.5);  // touches the first two and the kOther one
  auto outerGen = NewCollisionGenerator(
      NewColorGenerator(),
      {HitMap({{kSolid, [&](const collision::SpacePtr&, const collision::SpacePtr&) {
                  outer++;
                  // Each of the outer particle's hits cycles the nested particle while the outer
                  // loop is still iterating, so the nested Cycle must work with a buffer of its
                  // own.
                  nested->Cycle(*innerGen);
                }}})});
  const auto p = make(outerGen, 0, 0);  // touches the three solid ones
  p->Cycle(*outerGen);
  // Three outer hits each run three nested handlers, so 3 * 3 = 9.
  EXPECT_EQ(outer.load(), 3);
  EXPECT_EQ(inner.load(), 9);
  // A second cycle adds the same counts again, so nothing carried over from the first cycle's
  // buffers.
  p->Cycle(*outerGen);
  EXPECT_EQ(outer.load(), 6);
  EXPECT_EQ(inner.load(), 18);
}

// Hit handlers look particles up and change them while another task stops
// the source, a third looks up ids of its block and the draw task draws.
TEST_F(CollisionParticleTest, StressLookupsAndStopWhileCycling) {
  // An 80 by 80 solid square keeps the spread particles around the origin hitting it.
  collision::Add(collision::NewLabeledSpace(-40, -40, 80, 80, kSolid));
  std::atomic<std::int64_t> handled{0};
  collision::OnHitMap hits{{kSolid, [&](const collision::SpacePtr& s, const collision::SpacePtr&) {
                              handled.fetch_add(1);
                              if (auto p = LookupParticle(s->GetCID())) {
                                auto& b = p->GetBaseParticle();
                                physics::Vector(b.Vel()).Rotate(45);
                                // Every seventh id is ended from inside its handler, so particles
                                // end both by age and by handler while the other tasks run.
                                if (b.PID() % 7 == 0) b.Life = EndingLife;
                              }
                            }}};
  auto src = start(NewCollisionGenerator(
      NewColorGenerator({NewPerFrame(FloatConstant(12)), LifeSpan(FloatConstant(30)),
                         Spread(20, 20), Size(intConst(3)),
                         Color(render::Color::RGBA(255, 0, 0, 255), {}, {}, {})}),
      {HitMap(hits)}));
  // This source's ids start at block * BlockSize; the lookup task scans the first 64 of them.
  const std::int64_t block = src->PIDBlock();

  task::Done stop;
  task::WaitGroup wg;
  // The count has one entry for each of the three tasks spawned below.
  wg.Add(3);
  // This task runs 40 frames alongside the main loop's frames and then stops the source.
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
  // The main task keeps running frames until the stopped source has ended; the bound makes a
  // source that never ends fail the test instead of hanging it.
  for (int i = 0; i < 20000 && !src->Ended(); ++i) frame();
  // Firing stop lets the lookup and draw tasks leave their loops before the wait.
  stop.Fire();
  wg.Wait();
  EXPECT_TRUE(src->Ended());
  EXPECT_GT(handled.load(), 0);
}

TEST_F(CollisionParticleTest, ConcurrentLookupsGetTheirOwnAnswers) {
  auto g = NewCollisionGenerator(NewColorGenerator({NewPerFrame(FloatConstant(50))}));
  // These are two sources of one generator; with 50 new particles each in one frame, the test
  // expects them to hold the first 50 slots of blocks 0 and 1.
  auto a = start(g), b = start(g);
  frame();
  std::atomic<int> wrong{0};
  task::WaitGroup wg;
  wg.Add(8);
  for (int t = 0; t < 8; ++t) {
    task::Spawn([&, t] {
      for (std::int64_t i = 0; i < 2000; ++i) {
        // Each task alternates between the two blocks and walks the 50 slots in its own order, so
        // the tasks look up overlapping ids at the same time.
        const std::int64_t id = ((i + t) % 2) * BlockSize + (i * 7 + t) % 50;
        const auto p = LookupParticle(id);
        // A lookup must return the particle whose own id is the one asked for.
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
