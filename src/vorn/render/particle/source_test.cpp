// test-label: concurrency
#include "vorn/render/particle/source.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/golden.h"
#include "vorn/render/particle/color.h"
#include "vorn/render/particle/fixture_test.h"
#include "vorn/render/particle/options.h"

namespace vorn::render::particle {
namespace {

using namespace std::chrono_literals;

class SourceTest : public ParticleFixture {
 protected:
  static void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  static std::shared_ptr<Source> start(const std::shared_ptr<Generator>& g) {
    auto src = g->Generate(kLevel);
    event::Settle();
    return src;
  }
  // Stops src and runs frames until it has ended (at most 10000).
  static void runOut(const std::shared_ptr<Source>& src) {
    src->Stop();
    event::Settle();
    for (int i = 0; i < 10000 && !src->Ended(); ++i) frame();
    ASSERT_TRUE(src->Ended());
  }
  // The colour at (at, at) of p drawn alone into a size by size image.
  static std::array<std::uint8_t, 4> drawnAt(Particle& p, std::int64_t size, std::int64_t at) {
    Image img(size, size);
    p.Draw(img);
    return img.RGBAAt(at, at);
  }
};

// Records the particle ids the end function saw.
struct Ends {
  std::mutex mu;
  std::vector<std::int64_t> ids;
  Option option() {
    return End([this](Particle& p) {
      std::lock_guard lock(mu);
      ids.push_back(p.GetBaseParticle().PID());
    });
  }
  std::vector<std::int64_t> get() {
    std::lock_guard lock(mu);
    return ids;
  }
};

TEST_F(SourceTest, DefaultsMoveOneParticlePerFrameAndRecycleItsSlot) {
  Ends ends;
  auto src = start(NewColorGenerator({ends.option()}));
  frame();
  ASSERT_EQ(src->NextPID(), 1);
  const auto first = src->GetParticle(0);
  EXPECT_EQ(first->GetLayer(), 1);
  EXPECT_EQ(first->GetX(), 0);
  frame();
  EXPECT_EQ(first->GetX(), -1);
  EXPECT_EQ(first->GetY(), 0);
  EXPECT_EQ(first->GetBaseParticle().Life.load(), 59);

  frames(59);  // frame 61: the last living frame of the first particle
  EXPECT_EQ(first->GetBaseParticle().Life.load(), 0);
  EXPECT_EQ(first->GetLayer(), 1);
  EXPECT_EQ(src->NextPID(), 61);
  EXPECT_TRUE(ends.get().empty());

  frame();  // frame 62: it ends and its slot is reused
  EXPECT_EQ(first->GetLayer(), UndrawnLayer);
  EXPECT_EQ(first->GetBaseParticle().Life.load(), FreeLife);
  EXPECT_EQ(ends.get(), std::vector<std::int64_t>{0});
  const auto reused = src->GetParticle(0);
  EXPECT_NE(reused, first);
  EXPECT_EQ(reused->GetBaseParticle().PID(), 0);
  EXPECT_EQ(reused->GetBaseParticle().Life.load(), 60);
  EXPECT_EQ(src->NextPID(), 61);
  frames(100);
  EXPECT_EQ(src->NextPID(), 61);
}

// Particles draw with their source's generator as it is at the draw: a
// generator set later shapes the particles already out; with none they draw
// nothing.
TEST_F(SourceTest, ParticlesDrawWithTheSourcesCurrentGenerator) {
  const auto white = render::Color::RGBA(255, 255, 255, 255);
  const auto size = std::make_shared<dorva::intrange::Constant>(5);
  auto square = NewColorGenerator(
      {Pos(10, 10), Speed(FloatConstant(0)), Color(white, {}, white, {}), Size(size)});
  auto circle = NewColorGenerator({Color(white, {}, white, {}), Size(size), Shape(shape::Circle)});
  auto src = start(square);
  frame();
  const auto p = src->GetParticle(0);
  ASSERT_NE(p, nullptr);
  const auto corner = [&] { return drawnAt(*p, 20, 8); };
  EXPECT_EQ(corner(), white.Store());
  src->SetGenerator(circle);
  EXPECT_EQ(src->GetGenerator(), circle);
  EXPECT_EQ(corner()[3], 0);
  src->SetGenerator(nullptr);
  EXPECT_EQ(corner()[3], 0);
  src->SetGenerator(square);
  EXPECT_EQ(corner(), white.Store());
}

TEST_F(SourceTest, FramesMoveThePositionGivenWithSetVec) {
  auto src = start(NewColorGenerator({}));
  frame();
  const auto p = src->GetParticle(0);
  const physics::Vector old = p->Vec();
  p->GetBaseParticle().SetVec(physics::NewVector(100, 50));
  frame();
  EXPECT_EQ(p->GetX(), 99);
  EXPECT_EQ(p->GetY(), 50);
  EXPECT_EQ(old.X(), 0);
  p->GetBaseParticle().SetVec(old);
  frame();
  EXPECT_EQ(p->GetX(), -1);
  EXPECT_EQ(p->GetY(), 0);
}

// A particle's handles keep working after it ended, its source ended and
// every owner let go: they follow the frames while it runs and keep the
// cells they share alive.
TEST_F(SourceTest, HandlesFollowTheFramesAndOutliveTheSource) {
  auto src = start(NewColorGenerator({LifeSpan(FloatConstant(3))}));
  frame();
  auto p = src->GetParticle(0);
  ASSERT_NE(p, nullptr);
  const physics::Vector pos = p->Vec();
  physics::Vector vel = p->GetBaseParticle().Vel();
  vel.SetPos(0, 2);
  frame();
  EXPECT_EQ(pos.X(), 0);
  EXPECT_EQ(pos.Y(), 2);
  EXPECT_EQ(p->GetY(), 2);
  EXPECT_EQ(p->GetLayer(), 1);
  runOut(src);
  EXPECT_EQ(p->GetLayer(), UndrawnLayer);
  EXPECT_EQ(p->GetBaseParticle().Life.load(), FreeLife);
  const double y = p->GetY();
  EXPECT_EQ(pos.Y(), y);
  src.reset();
  p.reset();
  PreDraw();
  Image screen(8, 8);
  GlobalDrawStack()->Draw(screen, {0, 0}, 8, 8);  // drops the undrawn particles
  vel.SetPos(5, 6);
  EXPECT_EQ(vel.Y(), 6);
  EXPECT_EQ(pos.Y(), y);
}

// A particle kept past its source draws while the source is there (ended or
// not) and nothing once the source is gone, whatever its kind.
TEST_F(SourceTest, ParticlesDrawNothingOnceTheirSourceIsGone) {
  const auto white = render::Color::RGBA(255, 255, 255, 255);
  const auto options = [&]() -> std::vector<Option> {
    return {Pos(4, 4), Speed(FloatConstant(0)), LifeSpan(FloatConstant(2)),
            Color(white, {}, white, {}), Size(std::make_shared<dorva::intrange::Constant>(3))};
  };
  const std::vector<std::pair<const char*, std::shared_ptr<Generator>>> kinds = {
      {"colour", NewColorGenerator(options())},
      {"collision", NewCollisionGenerator(NewColorGenerator(options()))},
  };
  for (const auto& [name, gen] : kinds) {
    SCOPED_TRACE(name);
    auto src = start(gen);
    frame();
    const auto p = src->GetParticle(0);
    ASSERT_NE(p, nullptr);
    const auto centre = [&] { return drawnAt(*p, 8, 4); };
    EXPECT_EQ(centre(), white.Store());
    runOut(src);
    EXPECT_EQ(centre(), white.Store()) << "ended, still held";
    const std::weak_ptr<Source> weak = src;
    src.reset();
    ASSERT_TRUE(weak.expired());
    EXPECT_EQ(centre()[3], 0);
  }
}

// Hit handlers and other tasks stop particles (Life := 0) while frames age
// them: no stop may be undone by a frame's decrement, so every stopped
// particle ends at the next frame. The window is narrow: several rounds of
// nearly full sources.
TEST_F(SourceTest, StopsFromOtherTasksAreNeverLost) {
  constexpr int kParticles = 2000;
  for (int round = 0; round < 5; ++round) {
    auto src = start(NewColorGenerator(
        {NewPerFrame(FloatConstant(kParticles)), LifeSpan(FloatConstant(100000))}));
    frame();
    src->GetGenerator()->ChangeBaseGenerator(
        [](BaseGenerator& b) { b.NewPerFrame = FloatConstant(0); });
    std::vector<std::shared_ptr<Particle>> ps;
    for (int slot = 0; slot < kParticles; ++slot) ps.push_back(src->GetParticle(slot));
    std::atomic<bool> stopping{true};
    task::WaitGroup wg;
    wg.Add(1);
    task::Spawn([&] {
      for (const auto& p : ps) p->GetBaseParticle().Life.store(0);
      stopping.store(false);
      wg.Done();
    });
    while (stopping.load()) frame();
    wg.Wait();
    frame();
    int living = 0;
    for (const auto& p : ps) living += p->GetLayer() == UndrawnLayer ? 0 : 1;
    EXPECT_EQ(living, 0) << "round " << round;
    src->Stop();
  }
}

TEST_F(SourceTest, NewPerFrameIsTruncated) {
  const struct {
    double perFrame;
    std::int64_t added;
  } cases[] = {{2.9, 2}, {1, 1}, {0.99, 0}, {-3, 0}};
  for (const auto& c : cases) {
    auto src = start(NewColorGenerator({NewPerFrame(FloatConstant(c.perFrame))}));
    frame();
    EXPECT_EQ(src->NextPID(), c.added) << c.perFrame;
    src->Stop();
  }
}

TEST_F(SourceTest, EndFunctionRunsForEndedButNotErasedParticles) {
  Ends ends;
  auto g = NewColorGenerator({NewPerFrame(FloatConstant(3)), ends.option()});
  auto src = start(g);
  frame();
  g->ChangeBaseGenerator([](BaseGenerator& b) { b.NewPerFrame = FloatConstant(0); });
  src->GetParticle(0)->GetBaseParticle().Life = 0;
  src->GetParticle(1)->GetBaseParticle().Life = EndingLife;
  src->GetParticle(2)->GetBaseParticle().Life = -499.5;
  frame();
  EXPECT_EQ(ends.get(), (std::vector<std::int64_t>{0, 2}));
  for (int slot = 0; slot < 3; ++slot) {
    EXPECT_EQ(src->GetParticle(slot)->GetBaseParticle().Life.load(), FreeLife);
    EXPECT_EQ(src->GetParticle(slot)->GetLayer(), UndrawnLayer);
  }
}

TEST_F(SourceTest, SpeedDecayStopsAnAxisBelowAFifth) {
  auto src = start(NewColorGenerator({Angle(FloatConstant(180)), Speed(FloatConstant(5)),
                                      SpeedDecay(0.9, 0.9), LifeSpan(FloatConstant(100))}));
  frame();
  const auto vel = src->GetParticle(0)->GetBaseParticle().Vel();
  EXPECT_DOUBLE_EQ(vel.X(), 5);
  double want = 5;
  for (int k = 1; k <= 31; ++k) {
    frame();
    want *= 0.9;
    if (k < 31) {
      ASSERT_DOUBLE_EQ(vel.X(), want) << "frame " << k;
    } else {
      EXPECT_EQ(vel.X(), 0);
    }
    ASSERT_EQ(vel.Y(), 0);
  }
}

TEST_F(SourceTest, RotationAndGravityTurnTheVelocity) {
  auto g = NewColorGenerator({Gravity(0, 0.5)});
  g->ChangeBaseGenerator([](BaseGenerator& b) { b.Rotation = FloatConstant(90); });
  auto src = start(g);
  frame();
  frame();
  const auto p = src->GetParticle(0);
  EXPECT_EQ(p->GetBaseParticle().Vel().X(), 0);
  EXPECT_EQ(p->GetBaseParticle().Vel().Y(), -0.5);
  EXPECT_EQ(p->GetX(), 0);
  EXPECT_EQ(p->GetY(), -0.5);
}

// Each frame adds gravity and snaps the velocity, also when there is no
// gravity: tiny launch components become 0, and -0 becomes +0.
TEST_F(SourceTest, EveryFrameSnapsTheVelocityWithOrWithoutGravity) {
  const struct {
    double angle, gy;
    double wantX, wantY;
  } cases[] = {
      {90, 0, 0, -2},  // x launches at -2 cos 90 degrees, a tiny value
      {90, 0.5, 0, -1.5},
      {0, 0, -2, 0},  // y launches at -0
      {0, 0.25, -2, 0.25},
  };
  for (const auto& c : cases) {
    SetUp();
    auto src = start(NewColorGenerator(
        {Angle(FloatConstant(c.angle)), Speed(FloatConstant(2)), Gravity(0, c.gy)}));
    frame();
    const auto vel = src->GetParticle(0)->GetBaseParticle().Vel();
    frame();
    const auto [x, y] = vel.GetPos();  // stored values: X() would add a +0 offset
    EXPECT_EQ(x, c.wantX) << c.angle << " " << c.gy;
    EXPECT_EQ(y, c.wantY) << c.angle << " " << c.gy;
    EXPECT_FALSE(std::signbit(x) && c.wantX == 0) << c.angle << " " << c.gy;
    EXPECT_FALSE(std::signbit(y) && c.wantY == 0) << c.angle << " " << c.gy;
  }
}

TEST_F(SourceTest, PauseFreezesAndAFullSourceAddsNothing) {
  auto src =
      start(NewColorGenerator({NewPerFrame(FloatConstant(5000)), LifeSpan(FloatConstant(1000))}));
  frame();
  ASSERT_EQ(src->NextPID(), BlockSize);
  const auto last = src->GetParticle(BlockSize - 1);
  EXPECT_EQ(last->GetLayer(), 1);
  src->Pause();
  frame();
  EXPECT_EQ(last->GetBaseParticle().Life.load(), 1000);
  src->UnPause();
  frame();
  EXPECT_EQ(last->GetBaseParticle().Life.load(), 999);
  EXPECT_EQ(src->GetParticle(BlockSize - 1), last);
  EXPECT_EQ(src->NextPID(), BlockSize);
}

TEST_F(SourceTest, StoppedSourceRunsOutThenEndsOnce) {
  std::atomic<int> endRuns{0};
  auto src = start(NewColorGenerator({LifeSpan(FloatConstant(3))}));
  src->SetEndFunc([&] { endRuns.fetch_add(1); });
  frames(2);
  src->Stop();
  event::Settle();
  const auto last = src->GetParticle(1);
  frames(3);  // frames 3 to 5: nothing is added; the last particle reaches life 0
  EXPECT_EQ(src->NextPID(), 2);
  EXPECT_EQ(last->GetBaseParticle().Life.load(), 0);
  frame();  // it ends
  EXPECT_EQ(last->GetLayer(), UndrawnLayer);
  EXPECT_FALSE(src->Ended());
  frame();  // the first frame with every slot free
  EXPECT_TRUE(src->Ended());
  EXPECT_EQ(endRuns.load(), 1);
  EXPECT_EQ(src->GetCID().E(), nullptr);
  src->Stop();
  event::Settle();
  frames(2);
  EXPECT_EQ(endRuns.load(), 1);
}

TEST_F(SourceTest, DurationStopsTheSource) {
  auto src = start(NewColorGenerator(
      {LifeSpan(FloatConstant(2)), Duration(std::make_shared<dorva::intrange::Constant>(100))}));
  const auto began = std::chrono::steady_clock::now();
  for (int i = 0; i < 2000 && !src->Ended(); ++i) {
    frame();
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(src->Ended());
  EXPECT_GE(std::chrono::steady_clock::now() - began, 100ms);
}

TEST_F(SourceTest, BlocksGoLowestFreeFirst) {
  auto g = NewColorGenerator({LifeSpan(FloatConstant(1))});
  auto a = start(g), b = start(g), c = start(g);
  EXPECT_EQ(a->PIDBlock(), 0);
  EXPECT_EQ(b->PIDBlock(), 1);
  EXPECT_EQ(c->PIDBlock(), 2);
  runOut(a);
  runOut(c);
  auto d = start(g), e = start(g), f = start(g);
  EXPECT_EQ(d->PIDBlock(), 0);
  EXPECT_EQ(e->PIDBlock(), 2);
  EXPECT_EQ(f->PIDBlock(), 3);
  b->Pause();
  frame();
  EXPECT_EQ(d->GetParticle(0)->GetBaseParticle().PID(), 0);
  EXPECT_EQ(e->GetParticle(0)->GetBaseParticle().PID(), 2 * BlockSize);
}

TEST_F(SourceTest, SceneResetFreesEveryBlock) {
  auto g = NewColorGenerator();
  auto a = start(g), b = start(g);
  ASSERT_EQ(b->PIDBlock(), 1);
  event::ResetBus();
  event::ResetEntities();
  auto c = start(g);
  EXPECT_EQ(c->PIDBlock(), 0);
}

TEST_F(SourceTest, LookupParticleFindsCollisionParticlesById) {
  auto plain = start(NewColorGenerator());
  auto hits = start(NewCollisionGenerator(NewColorGenerator({NewPerFrame(FloatConstant(3))})));
  ASSERT_EQ(hits->PIDBlock(), 1);
  frame();
  for (std::int64_t slot = 0; slot < 3; ++slot) {
    const auto p = LookupParticle(BlockSize + slot);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, hits->GetParticle(slot));
    EXPECT_EQ(p->GetSpace()->GetCID(), BlockSize + slot);
  }
  EXPECT_EQ(LookupParticle(BlockSize + 3), nullptr);  // slot not taken yet
  EXPECT_EQ(LookupParticle(0), nullptr);              // not a collision particle
  EXPECT_EQ(LookupParticle(5 * BlockSize), nullptr);  // block held by no source
  EXPECT_EQ(LookupParticle(-1), nullptr);
}

TEST_F(SourceTest, FountainGolden) {
  const auto rng = [](std::int64_t seed) { return std::make_shared<alg::Rand>(seed); };
  alg::Seed(42);
  auto g = NewColorGenerator({
      Pos(32, 56),
      NewPerFrame(FloatConstant(3)),
      LifeSpan(std::make_shared<dorva::floatrange::Linear>(30, 45, rng(1))),
      Angle(std::make_shared<dorva::floatrange::Linear>(70, 110, rng(2))),
      Speed(std::make_shared<dorva::floatrange::Linear>(1.6, 2.4, rng(3))),
      Spread(2, 0),
      Gravity(0, 0.07),
      Color(render::Color::RGBA(90, 160, 255, 255), render::Color{4000, 4000, 0, 0},
            render::Color::RGBA(0, 0, 60, 60), {}),
      Size(std::make_shared<dorva::intrange::Constant>(3)),
      Shape(shape::Circle),
      Layer([](const physics::Vector& v) { return alg::TruncToInt64(v.Y()) + 48; }),
  });
  auto src = start(g);
  constexpr int kFrames = 40;
  for (int i = 0; i < kFrames; ++i) frame();
  // Spot checks from the settings above. 3 a frame, each living 30 to 45
  // frames: after 40 frames between 90 and 120 are out.
  std::size_t living = 0;
  for (std::int64_t i = 0; i < src->NextPID(); ++i) {
    auto p = std::dynamic_pointer_cast<ColorParticle>(src->GetParticle(i));
    if (!p) continue;
    ++living;
    // Start colour (90, 160, 255, 255), red and green spread by 4000 of
    // 65535; end colour (0, 0, 60, 60) exactly.
    const render::Color c = p->StartColor();
    EXPECT_NEAR(c.R, 90 * 257, 4000);
    EXPECT_NEAR(c.G, 160 * 257, 4000);
    EXPECT_EQ(c.B, 255u * 257);
    EXPECT_EQ(c.A, 255u * 257);
    EXPECT_EQ(p->EndColor(), render::Color::RGBA(0, 0, 60, 60));
    // Thrown up from row 56 at 1.6 to 2.4 a frame against a gravity of
    // 0.07: no higher than 2.4^2 / (2 * 0.07) = 41.1 rows (2 rows allowed for
    // stepping by frames), and within 40 frames not yet back below row 56.
    // GetPos is the corner, 1.5 (half the size) up and left of the centre.
    const double y = p->GetPos().Y() + 1.5;
    EXPECT_GE(y, 56 - 41.1 - 2);
    EXPECT_LE(y, 56);
  }
  EXPECT_GE(living, 3u * 30);
  EXPECT_LE(living, 3u * kFrames);
  Image screen(64, 64);
  PreDraw();
  GlobalDrawStack()->Draw(screen, {0, 0}, 64, 64);
  testing::ExpectGolden(screen, "fountain");
}

}  // namespace
}  // namespace vorn::render::particle
