/*
 * Tests for RandColor's bounds and rounding, and for how colour, gradient and sprite particles
 * draw. Also covers the order in which generator options apply. Each test builds generators from
 * option lists, makes particles outside any source with make, and compares pixels that
 * DrawOffsetGen writes into fresh images. Colour options here have zero spread, so particle
 * colours are exact. The RandColor tests reseed the process-wide generator with alg::Seed so their
 * draws repeat.
 */
#include "vorn/render/particle/color.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vorn/alg/random.h"
#include "vorn/render/particle/options.h"

namespace vorn::render::particle {
namespace {

// Opaque extremes. With no spread, a colour option built from these gives particles exactly these
// colours.
const render::Color kWhite = render::Color::RGBA(255, 255, 255, 255);
const render::Color kBlack = render::Color::RGBA(0, 0, 0, 255);

// A particle of g at (x, y) with the given life, outside any source.
std::shared_ptr<Particle> make(Generator& g, double x, double y, double life = 60) {
  // GenerateParticle draws the particle's random colours and size from the generator's settings at
  // this moment, so later setter calls do not change particles already made.
  return g.GenerateParticle(
      BaseParticle({}, physics::NewVector(x, y), physics::NewVector(0, 0), life, 0));
}

// The 8-bit pixel a draw of p with g leaves on a transparent 8 x 8 image.
std::array<std::uint8_t, 4> drawnAt(Particle& p, Generator& g, std::int64_t x, std::int64_t y) {
  // A fresh transparent image per call keeps earlier draws out of the result. A translucent colour
  // then reads back as the colour over nothing.
  Image img(8, 8);
  p.DrawOffsetGen(g, img, 0, 0);
  return img.RGBAAt(x, y);
}

// Checks that every channel stays within base ± spread and within 16 bits, including cases that
// push past both ends.
TEST(RandColorTest, StaysWithinSixteenBits) {
  // A fixed seed makes any failure repeat.
  alg::Seed(3);
  const struct {
    render::Color base, spread;
  } cases[] = {
      {kWhite, render::Color{10, 50, 50, 0}},
      {render::Color{0, 0, 0, 0}, render::Color{20, 20, 20, 20}},
      {render::Color{65535, 0, 30000, 10}, render::Color{65535, 65535, 100, 10}},
  };
  for (const auto& c : cases) {
    bool sawOffBase = false;
    for (int i = 0; i < 500; ++i) {
      const render::Color got = RandColor(c.base, c.spread);
      const std::uint32_t channels[4][3] = {{got.R, c.base.R, c.spread.R},
                                            {got.G, c.base.G, c.spread.G},
                                            {got.B, c.base.B, c.spread.B},
                                            {got.A, c.base.A, c.spread.A}};
      // In the third case R (65535 ± 65535) can overflow and G (0 ± 65535) can underflow. Only the
      // clamp keeps them in range.
      for (const auto& [v, b, s] : channels) {
        ASSERT_LE(v, 65535u);
        ASSERT_LE(v, b + s);
        // Compared as signed, since base − spread can be negative while the channels are unsigned.
        ASSERT_GE(static_cast<std::int64_t>(v), static_cast<std::int64_t>(b) - s);
        // Over 500 draws with nonzero spreads, at least one channel must leave its base, so a
        // spread that was ignored would fail here.
        sawOffBase |= v != b;
      }
    }
    EXPECT_TRUE(sawOffBase);
  }
  // Zero spread adds nothing, so the base comes back unchanged.
  EXPECT_EQ(RandColor(kWhite, {}), kWhite);
}

// Each channel is the base plus the spread value rounded half away from zero
// and held to 16 bits, from the same four draws a caller would get.
TEST(RandColorTest, RoundsHalfAwayFromZeroAndClamps) {
  const struct {
    render::Color base, spread;
  } cases[] = {
      {render::Color{100, 0, 65535, 0}, render::Color{1, 3, 65535, 65535}},
      {render::Color{65535, 40000, 2, 7}, render::Color{70000, 4000000000u, 5, 1}},
  };
  for (const auto& c : cases) {
    // Seeding twice makes alg::Uniforms see the same four numbers that RandColor then draws, so
    // the expected value can be rebuilt per channel.
    for (std::int64_t seed = 1; seed <= 300; ++seed) {
      alg::Seed(seed);
      double u[4];
      alg::Uniforms(u);
      alg::Seed(seed);
      const render::Color got = RandColor(c.base, c.spread);
      const std::uint32_t base[4] = {c.base.R, c.base.G, c.base.B, c.base.A};
      const std::uint32_t spread[4] = {c.spread.R, c.spread.G, c.spread.B, c.spread.A};
      const std::uint32_t channels[4] = {got.R, got.G, got.B, got.A};
      for (int k = 0; k < 4; ++k) {
        const double sp = spread[k];
        // u in [0,1) maps to [−sp, sp). With base 100 and spread 1: u = 0.75 gives 0.5, which
        // rounds to 1, giving 101. u = 0.25 gives −0.5, which rounds to −1, giving 99.
        const double want = std::clamp(std::round(u[k] * 2 * sp - sp) + base[k], 0.0, 65535.0);
        ASSERT_EQ(channels[k], static_cast<std::uint32_t>(want))
            << "seed " << seed << " channel " << k << " u " << u[k];
      }
    }
  }
}

// With the defaults (transparent colours, size 1, Square), drawing changes nothing beneath the
// particle.
TEST(ColorParticleTest, DefaultsDrawOneTransparentPixel) {
  auto g = NewColorGenerator();
  auto p = make(*g, 3, 3);
  EXPECT_EQ(p->GetDims(), (Dims{1, 1}));
  Image img(8, 8);
  // A visible background, so any write by the draw would show.
  img.Set(3, 3, render::Color::RGBA(10, 20, 30, 40));
  p->DrawOffsetGen(*g, img, 0, 0);
  EXPECT_EQ(img.At(3, 3), render::Color::RGBA(10, 20, 30, 40));
}

// A colour particle draws with any colour generator, a gradient one
// included, and with nothing else.
TEST(ColorParticleTest, DrawsWithColourGeneratorsOfEveryKind) {
  // A GradientGenerator is a ColorGenerator, so it also draws plain colour particles. A sprite
  // generator leaves the image clear.
  auto colour = NewColorGenerator({Color(kWhite, {}, kWhite, {})});
  auto gradient = NewGradientGenerator();
  auto sprite = NewSpriteGenerator();
  auto p = make(*colour, 3, 3);
  EXPECT_EQ(drawnAt(*p, *colour, 3, 3), kWhite.Store());
  EXPECT_EQ(drawnAt(*p, *gradient, 3, 3), kWhite.Store());
  EXPECT_EQ(drawnAt(*p, *sprite, 3, 3)[3], 0);
}

// Progress runs from the life given at make (10) down to 0.
TEST(ColorParticleTest, BlendsFromStartToEndOverItsLife) {
  auto g = NewColorGenerator(
      {Color(kWhite, {}, kBlack, {}), Size(std::make_shared<dorva::intrange::Constant>(2))});
  auto p = make(*g, 3, 3, 10);
  const auto* cp = dynamic_cast<ColorParticle*>(p.get());
  ASSERT_NE(cp, nullptr);
  EXPECT_EQ(cp->StartColor(), kWhite);
  EXPECT_EQ(cp->EndColor(), kBlack);
  const struct {
    double life;
    std::array<std::uint8_t, 4> want;
  } cases[] = {
      {10, {255, 255, 255, 255}},
      {5, {127, 127, 127, 255}},  // 32767.5 truncated to 32767
      {0, {0, 0, 0, 255}},
      {-500, {0, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    // Life is set directly to step through progress without advancing the particle.
    p->GetBaseParticle().Life = c.life;
    // A size-2 square centred on (3, 3) has its corner at (2, 2).
    EXPECT_EQ(drawnAt(*p, *g, 2, 2), c.want) << c.life;
  }
}

TEST(ColorParticleTest, CircleOfFiveIsCentredOnThePosition) {
  auto g = NewColorGenerator({Color(kWhite, {}, kWhite, {}), Shape(shape::Circle),
                              Size(std::make_shared<dorva::intrange::Constant>(5))});
  const struct {
    double x, y;
    std::int64_t left, top;
  } cases[] = {{10, 10, 8, 8}, {10.7, 9.2, 8, 7}, {2.5, 3, 0, 1}};
  for (const auto& c : cases) {
    auto p = make(*g, c.x, c.y);
    // GetPos reports the unrounded top-left, not the pixel.
    EXPECT_EQ(p->GetPos().X(), c.x - 2.5);
    EXPECT_EQ(p->GetPos().Y(), c.y - 2.5);
    EXPECT_EQ(p->GetDims(), (Dims{5, 5}));
    Image img(20, 20);
    p->Draw(img);  // outside a source: nothing
    EXPECT_EQ(img.At(c.left + 2, c.top + 2), render::Transparent);
    p->DrawOffsetGen(*g, img, 0, 0);
    for (std::int64_t x = 0; x < 20; ++x) {
      for (std::int64_t y = 0; y < 20; ++y) {
        const bool inSquare = x >= c.left && x < c.left + 5 && y >= c.top && y < c.top + 5;
        // A pixel is white exactly when it lies in the square and the circle counts its local cell
        // as inside.
        const bool want = inSquare && shape::Circle.In(x - c.left, y - c.top, {5});
        ASSERT_EQ(img.At(x, y) == kWhite, want) << x << "," << y;
      }
    }
  }
}

// A particle over any edge or corner of the buffer, or just touching one from
// inside, leaves the same pixels as when drawn whole into a larger buffer.
TEST(ColorParticleTest, ClippedDrawsMatchWholeDraws) {
  // Translucent colours blend with the background, so a clipped draw that misplaced or skipped a
  // pixel would show.
  const render::Color half = render::Color::RGBA(100, 40, 0, 128);
  const render::Color blue = render::Color::RGBA(0, 30, 90, 200);
  auto colour = NewColorGenerator({Color(half, {}, blue, {}), Shape(shape::Circle),
                                   Size(std::make_shared<dorva::intrange::Constant>(7))});
  auto gradient = NewGradientGenerator({Color(half, {}, blue, {}), Color2(blue, {}, half, {}),
                                        Shape(shape::Circle), Progress(CircularProgress),
                                        Size(std::make_shared<dorva::intrange::Constant>(7))});
  // The margin exceeds the half-size of 3, so the large buffer always holds the whole square.
  constexpr std::int64_t kW = 16, kH = 12, kMargin = 10;
  const auto background = [](Image& img, std::int64_t off) {
    for (std::int64_t y = 0; y < kH; ++y) {
      for (std::int64_t x = 0; x < kW; ++x) {
        // Each pixel gets its own background, so a write to the wrong place is visible.
        img.SetRGBA(x + off, y + off,
                    {static_cast<std::uint8_t>(x * 9), static_cast<std::uint8_t>(y * 13), 50, 255});
      }
    }
  };
  // Particle centres: the 7 by 7 square's corner lies 3 up and left.
  const double xs[] = {0, 2, 3, 8, 12, 13, 15, 18}, ys[] = {0, 2, 3, 6, 8, 9, 11, 14};
  for (Generator* g : {colour.get(), gradient.get()}) {
    for (const double x : xs) {
      for (const double y : ys) {
        auto p = make(*g, x, y, 30);
        // Life 12 out of 30 puts the colours partway between start and end, not at either
        // endpoint.
        p->GetBaseParticle().Life = 12;
        Image small(kW, kH), large(kW + 2 * kMargin, kH + 2 * kMargin);
        background(small, 0);
        background(large, kMargin);
        p->DrawOffsetGen(*g, small, 0, 0);
        // The same particle is drawn shifted into the large buffer's interior, so the two results
        // should line up at the margin.
        p->DrawOffsetGen(*g, large, kMargin, kMargin);
        for (std::int64_t py = 0; py < kH; ++py) {
          for (std::int64_t px = 0; px < kW; ++px) {
            ASSERT_EQ(small.RGBAAt(px, py), large.RGBAAt(px + kMargin, py + kMargin))
                << x << "," << y << " at " << px << "," << py;
          }
        }
      }
    }
  }
}

// Runs are kept per size; a change of shape or progress function shows at the
// next draw of particles already out, and sizes too large to keep draw too.
TEST(ColorParticleTest, ShapeAndProgressChangesShowAtTheNextDraw) {
  // With the default Square and HorizontalProgress, a size-6 particle at (3, 3) covers pixels
  // 0..5.
  auto g = NewGradientGenerator({Color(kWhite, {}, kWhite, {}), Color2(kBlack, {}, kBlack, {}),
                                 Size(std::make_shared<dorva::intrange::Constant>(6))});
  auto& gen = dynamic_cast<GradientGenerator&>(*g);
  auto p = make(*g, 3, 3);
  const auto corner = [&] { return drawnAt(*p, *g, 0, 0); };
  const auto right = [&] { return drawnAt(*p, *g, 5, 3); };
  EXPECT_EQ(corner(), GradientColorAt(kWhite, kBlack, 0).Store());
  // Pixel x = 5 in a width-6 square gives horizontal progress 5/6.
  EXPECT_EQ(right(), GradientColorAt(kWhite, kBlack, 5 / 6.0).Store());
  // The draws above made and kept the runs for size 6.
  ASSERT_NE(gen.KeptRuns(6), nullptr);
  // RunsFor returns the kept object rather than making a new one.
  EXPECT_EQ(gen.KeptRuns(6), gen.RunsFor(6).get());
  gen.SetShape(shape::Circle);
  // SetShape forgets every kept size.
  EXPECT_EQ(gen.KeptRuns(6), nullptr);
  // A circle of size 6 excludes the square's corner, so nothing is drawn there.
  EXPECT_EQ(corner()[3], 0);
  gen.SetProgress(VerticalProgress);
  // Vertical progress at row 3 of 6 gives 3/6.
  EXPECT_EQ(right(), GradientColorAt(kWhite, kBlack, 3 / 6.0).Store());

  // Size 300 is above kMaxKeptSize (256), so its runs are never kept.
  auto big = NewColorGenerator(
      {Color(kWhite, {}, kWhite, {}), Size(std::make_shared<dorva::intrange::Constant>(300))});
  auto q = make(*big, 150, 150);
  EXPECT_EQ(dynamic_cast<ColorGenerator&>(*big).KeptRuns(300), nullptr);
  // Drawn twice to show that runs rebuilt on each draw still give the same pixels.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(drawnAt(*q, *big, 7, 7), kWhite.Store()) << i;
}

// Colour one goes from the end colour (black) at birth to the start colour (white) at the end of
// life, the reverse of a colour particle.
TEST(GradientParticleTest, RunsFromEndColoursToStartColours) {
  auto g = NewGradientGenerator({Color(kWhite, {}, kBlack, {}), Color2(kWhite, {}, kBlack, {}),
                                 Size(std::make_shared<dorva::intrange::Constant>(4))});
  auto p = make(*g, 3, 3, 10);
  const struct {
    double life;
    std::uint8_t want;
  } cases[] = {{10, 0}, {0, 255}, {-500, 255}};
  for (const auto& c : cases) {
    p->GetBaseParticle().Life = c.life;
    EXPECT_EQ(drawnAt(*p, *g, 2, 2)[0], c.want) << c.life;
  }
  // A colour generator's particles are drawn only by colour generators.
  auto other = NewSpriteGenerator();
  // A sprite generator is not a gradient generator, so nothing is drawn.
  EXPECT_EQ(drawnAt(*p, *other, 2, 2)[3], 0);
}

TEST(GradientParticleTest, ProgressFunctionSpreadsColourOneToTwo) {
  auto g = NewGradientGenerator({Color(kBlack, {}, kBlack, {}), Color2(kWhite, {}, kWhite, {}),
                                 Size(std::make_shared<dorva::intrange::Constant>(4)),
                                 Progress(HorizontalProgress)});
  auto p = make(*g, 2, 2);
  Image img(4, 4);
  p->DrawOffsetGen(*g, img, 0, 0);
  for (std::int64_t x = 0; x < 4; ++x) {
    // Horizontal progress in a width-4 square is x / 4 on every row.
    EXPECT_EQ(img.RGBAAt(x, 1), GradientColorAt(kBlack, kWhite, x / 4.0).Store()) << x;
  }
}

// Every pixel inside the shape takes the gradient at its own progress,
// whether the square has few distinct progress values (circles, rows of equal
// values) or a different one in every cell; translucent colours over a clear
// buffer leave exactly the gradient's pixels.
TEST(GradientParticleTest, EveryCellTakesItsOwnProgress) {
  // Translucent colours make any difference from GradientColorAt's premultiplied result show in
  // the stored bytes.
  const render::Color one = render::Color::RGBA(200, 40, 10, 180);
  const render::Color two = render::Color::RGBA(20, 90, 250, 60);
  // Gives every cell its own value. A size-30 square then has 900 distinct progresses, above
  // kMaxLevels (256), so Levels stays empty and each cell is worked out on its own.
  const progressFunction distinct = [](std::int64_t x, std::int64_t y, std::int64_t w,
                                       std::int64_t h) {
    return static_cast<double>(y * w + x) / static_cast<double>(w * h);
  };
  const struct {
    std::int64_t size;
    const shape::Shape* shp;
    const progressFunction* pf;
  } cases[] = {
      {1, &shape::Square, &CircularProgress},    {5, &shape::Circle, &CircularProgress},
      {15, &shape::Circle, &CircularProgress},   {40, &shape::Square, &CircularProgress},
      {70, &shape::Square, &HorizontalProgress}, {20, &shape::Diamond, &distinct},
      {30, &shape::Square, &distinct},
  };
  for (const auto& c : cases) {
    auto g = NewGradientGenerator({Color(one, {}, one, {}), Color2(two, {}, two, {}), Shape(*c.shp),
                                   Progress(*c.pf),
                                   Size(std::make_shared<dorva::intrange::Constant>(c.size))});
    // The position is chosen so the square's corner lands on pixel 0 and the square fills the
    // image exactly.
    auto p = make(*g, static_cast<double>(c.size / 2), static_cast<double>(c.size / 2));
    Image img(c.size, c.size);
    p->DrawOffsetGen(*g, img, 0, 0);
    const std::int64_t sizes[] = {c.size};
    for (std::int64_t y = 0; y < c.size; ++y) {
      for (std::int64_t x = 0; x < c.size; ++x) {
        const auto want = c.shp->In(x, y, shape::Sizes(sizes))
                              ? GradientColorAt(one, two, (*c.pf)(x, y, c.size, c.size)).Store()
                              : std::array<std::uint8_t, 4>{};
        ASSERT_EQ(img.RGBAAt(x, y), want) << "size " << c.size << " at " << x << "," << y;
      }
    }
  }
}

// The sprite generator's particle size is fixed by the sprite (4 by 2), not drawn per particle.
TEST(SpriteParticleTest, RotatesACopyOfTheBaseAtItsCorner) {
  auto img = std::make_shared<Image>(4, 2);
  for (std::int64_t x = 0; x < 4; ++x) img->Set(x, 0, kWhite);
  auto base = NewSprite(0, 0, img);
  auto g = NewSpriteGenerator({Sprite(base), SpriteRotation(FloatConstant(0))});
  EXPECT_EQ(g->GetParticleSize().W, 4);
  EXPECT_EQ(g->GetParticleSize().H, 2);
  EXPECT_FALSE(g->GetParticleSize().PerParticle);
  auto p = make(*g, 3.9, 5.2);
  // Sprite particles report no dims of their own.
  EXPECT_EQ(p->GetDims(), (Dims{0, 0}));
  Image out(10, 10);
  p->DrawOffsetGen(*g, out, 0, 0);
  // Position (3.9, 5.2) puts the sprite's corner at pixel (3, 5), so the white top row covers x
  // 3..6.
  EXPECT_EQ(out.At(3, 5), kWhite);
  EXPECT_EQ(out.At(6, 5), kWhite);
  EXPECT_EQ(out.At(3, 6), render::Transparent);

  auto turned =
      make(*NewSpriteGenerator({Sprite(base), SpriteRotation(FloatConstant(90.7))}), 0, 0);
  // The particle keeps its rotation as given, fractional part included.
  ASSERT_EQ(dynamic_cast<SpriteParticle&>(*turned).Rotation(), 90.7);
  Image out2(10, 10);
  // The draw uses the particle's own rotation, not that of the generator passed in, whose rotation
  // is 0. The result must equal the base turned 90 degrees.
  turned->DrawOffsetGen(*g, out2, 0, 0);
  const Image want = render::Rotate(90)(*img);
  Image wantOut(10, 10);
  ShinyDraw(wantOut, want, 0, 0);
  for (std::int64_t x = 0; x < 10; ++x) {
    for (std::int64_t y = 0; y < 10; ++y) ASSERT_EQ(out2.At(x, y), wantOut.At(x, y));
  }
  // Drawing rotated must leave the shared base image as it was.
  EXPECT_EQ(base->GetRGBA(), img);  // the base is never changed
}

TEST(OptionsTest, LaterOptionsOverrideAndKindOptionsSkipOtherKinds) {
  // Options apply in order, so the second Speed wins. Color and Size reach only colour kinds, so
  // the sprite generator ignores them.
  auto g = NewSpriteGenerator({Speed(FloatConstant(2)), Speed(FloatConstant(3)), Pos(4, 5),
                               Spread(1, 2), Color(kWhite, {}, kWhite, {}),
                               Size(std::make_shared<dorva::intrange::Constant>(9))});
  const BaseGenerator b = g->GetBaseGenerator();
  EXPECT_EQ(b.Speed->Poll(), 3);
  EXPECT_EQ(g->GetPos(), (std::pair<double, double>{4, 5}));
  EXPECT_EQ(b.Spread.X(), 1);
  EXPECT_EQ(b.Spread.Y(), 2);
  // These are the defaults of settings that no option touched.
  EXPECT_EQ(b.LifeSpan->Poll(), 60);
  EXPECT_EQ(b.LayerFunc(physics::NewVector(7, 7)), 1);
  EXPECT_EQ(b.Rotation, nullptr);
  EXPECT_NE(dynamic_cast<const dorva::intrange::Infinite*>(b.Duration.get()), nullptr);

  auto c = NewCollisionGenerator(g, {Fragile(true)});
  // Shifting the collision generator moves the generator it wraps: x goes from 4 to 6.
  c->ShiftX(2);
  EXPECT_EQ(g->GetPos(), (std::pair<double, double>{6, 5}));
  EXPECT_TRUE(dynamic_cast<CollisionGenerator&>(*c).Fragile());
}

}  // namespace
}  // namespace vorn::render::particle
