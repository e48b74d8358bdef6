/*
 * Checks the primitives against hand-worked numbers, stored golden pictures and each other. It
 * covers the progress functions, gradient colours for out-of-range and undefined progress, the
 * vector gradient store against GradientColorAt, colour boxes, line shapes and placement, and
 * polygon bounds and outlines. The line-runs test draws every line both as a sprite and as runs
 * onto identical patterned buffers and requires equal pixels. Tests that feed bad ends silence
 * logging first and set it back to ERROR at the end.
 */
#include "vorn/render/primitives.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "vorn/dlog/dlog.h"
#include "vorn/render/compound.h"
#include "vorn/render/golden.h"
#include "vorn/render/palette_test.h"

namespace vorn::render {
namespace {

using Px = std::array<std::uint8_t, 4>;

TEST(ProgressTest, Functions) {
  const struct {
    // A reference binds straight to the global function objects, so the table copies none of them.
    const progressFunction& f;
    std::int64_t x, y, w, h;
    double want;
  } cases[] = {
      {CircularProgress, 5, 5, 10, 10, 0},     {CircularProgress, 0, 0, 10, 10, 1},
      {CircularProgress, 0, 5, 10, 10, 1},     {CircularProgress, 5, 5, 10, 20, 0.25},
      {HorizontalProgress, 3, 9, 4, 10, 0.75}, {VerticalProgress, 3, 9, 4, 10, 0.9},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(c.f(c.x, c.y, c.w, c.h), c.want) << c.x << "," << c.y;
  }
}

TEST(GradientTest, ColorAt) {
  // Start and end alpha are both 65535, so alpha stays 65535 at any finite progress, while the
  // colour channels truncate 32767.5 to 32767.
  EXPECT_EQ(GradientColorAt(kBlack, kWhite, 0.5), (Color{32767, 32767, 32767, 65535}));
  EXPECT_EQ(GradientColorAt(kBlack, kWhite, 0), kBlack);
  EXPECT_EQ(GradientColorAt(kBlack, kWhite, 1), kWhite);
  // Undefined and runaway progress (a box of width 0) stays in range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // NaN progress leads to zero on every channel, alpha included.
  EXPECT_EQ(GradientColorAt(kBlack, kWhite, nan), (Color{0, 0, 0, 0}));
  // An infinite q times a start channel of 0 is NaN, so this channel comes out 0 rather than
  // 65535.
  EXPECT_EQ(GradientColorAt(kBlack, kWhite, inf).R, 0u);
  // Progress 3 gives q -2 and v 196605, held to 65535; progress -3 gives -196605, held to 0.
  EXPECT_EQ(GradientColorAt(kBlack, kWhite, 3).R, 65535u);
  EXPECT_EQ(GradientColorAt(kBlack, kWhite, -3).R, 0u);
  // A width of 0 makes no columns, so CircularProgress is never called with the zero width.
  auto flat = NewGradientBox(0, 4, kBlack, kWhite, CircularProgress);
  EXPECT_EQ(flat->GetDims(), (Dims{0, 4}));
}

// A run of stored gradient colours equals GradientColorAt pixel by pixel, for
// runs of any length and for progress values in range, outside it and
// undefined.
TEST(GradientTest, StoreRunMatchesColorAt) {
  // A fixed seed makes any failing trial repeat.
  std::mt19937 rng(11);
  const auto channel = [&] { return static_cast<std::uint32_t>(rng() % 65536); };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const double special[] = {0, 1, 0.5, -0.25, 1.75, 3, -3, nan, inf, -inf, 1e300};
  for (int trial = 0; trial < 40; ++trial) {
    const Color c1{channel(), channel(), channel(), channel()};
    const Color c2{channel(), channel(), channel(), channel()};
    // Lengths cycle 0 to 10, so each run mixes blocks of four with a tail of 0 to 3 pixels.
    const std::int64_t n = trial % 11;
    std::vector<double> progress;
    for (std::int64_t i = 0; i < n; ++i) {
      // About a third of the values come from the special list; the rest are uniform in 0..1.
      progress.push_back(rng() % 3 == 0 ? special[rng() % std::size(special)]
                                        : static_cast<double>(rng()) / rng.max());
    }
    // Four extra sentinel bytes of 0xAB catch any write past the last pixel.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(n) * 4 + 4, 0xAB);
    GradientStorer(c1, c2).Store(progress.data(), n, out.data());
    for (std::int64_t i = 0; i < n; ++i) {
      const Px want = GradientColorAt(c1, c2, progress[i]).Store();
      const Px got{out[i * 4], out[i * 4 + 1], out[i * 4 + 2], out[i * 4 + 3]};
      ASSERT_EQ(got, want) << "trial " << trial << " pixel " << i << " progress " << progress[i];
    }
    EXPECT_EQ(out[n * 4], 0xAB) << "written past the run";
  }
}

TEST(GradientTest, Golden) {
  // Each picture is compared with the stored golden picture of the given name.
  testing::ExpectGolden(
      *NewGradientBox(16, 12, Color::RGBA(0, 0, 0, 0), Color::RGBA(0, 0, 40, 230), CircularProgress)
           ->GetRGBA(),
      "gradient_circular");
  testing::ExpectGolden(
      *NewGradientBox(16, 4, kRed, Color::RGBA(0, 0, 255, 255), HorizontalProgress)->GetRGBA(),
      "gradient_horizontal");
}

TEST(ColorBoxTest, FillsAndEmptyRenderable) {
  auto b = NewColorBox(3, 2, Color::NRGBA(255, 0, 0, 128));
  EXPECT_EQ(b->GetX(), 0);
  EXPECT_EQ(b->GetLayer(), 0);
  // A red given as NRGBA with alpha 128 reads back as {128, 0, 0, 128}.
  EXPECT_EQ(b->GetRGBA()->RGBAAt(2, 1), (Px{128, 0, 0, 128}));

  auto e1 = std::dynamic_pointer_cast<Sprite>(EmptyRenderable());
  auto e2 = std::dynamic_pointer_cast<Sprite>(EmptyRenderable());
  ASSERT_NE(e1, nullptr);
  // Each call gives a separate copy: the pointers differ, and moving e1 leaves e2 at x 0.
  EXPECT_NE(e1, e2);
  EXPECT_EQ(e1->GetRGBA()->Bounds(), (Rect{0, 0, 1, 1}));
  EXPECT_EQ(e1->GetRGBA()->RGBAAt(0, 0), (Px{0, 0, 0, 0}));
  e1->ShiftX(5);
  EXPECT_EQ(e2->GetX(), 0);
}

// A negative width reaches to the left of the box's position, as the right
// battery bar of the heads-up display needs; a width of 0 shows nothing.
TEST(ColorBoxTest, NegativeWidthReachesLeft) {
  const Color red = Color::RGBA(255, 0, 0, 255);
  auto left = NewColorBox(-3, 2, red);
  // The image spans x from -3 to 0; moved to x 5, it covers columns 2, 3 and 4 of the buffer.
  EXPECT_EQ(left->GetRGBA()->Bounds(), (Rect{-3, 0, 0, 2}));
  left->SetPos(5, 0);
  Image buf(8, 2);
  left->Draw(buf);
  for (std::int64_t x = 0; x < 8; ++x) {
    EXPECT_EQ(buf.RGBAAt(x, 1)[3], (x >= 2 && x < 5) ? 255 : 0) << x;
  }
  EXPECT_TRUE(NewColorBox(0, 3, red)->GetRGBA()->Bounds().Empty());
}

// The columns of row y that are set in img.
std::string row(const Image& img, std::int64_t y) {
  // Builds the row as a string: '#' for a pixel with nonzero alpha, '.' otherwise.
  std::string s;
  for (std::int64_t x = 0; x < img.Bounds().MaxX; ++x) s += img.RGBAAt(x, y)[3] ? '#' : '.';
  return s;
}

TEST(LineTest, ShapesAndPlaces) {
  const struct {
    const char* name;
    std::shared_ptr<Sprite> s;
    double x, y;
    std::int64_t w, h;
  } cases[] = {
      {"horizontal", NewLine(0, 0, 10, 0, kRed), 0, 0, 10, 1},
      {"vertical", NewLine(0, 0, 0, 10, kRed), 0, 0, 1, 10},
      {"diagonal", NewLine(0, 0, 10, 10, kRed), 0, 0, 10, 11},
      {"point", NewLine(5, 5, 5, 5, kRed), 5, 5, 1, 1},
      {"thick", NewThickLine(0, 0, 10, 0, kRed, 2), -2, -2, 14, 5},
      {"thick vertical", NewThickLine(30, 260, 30, 268, kRed, 1), 29, 259, 1, 8},
      {"reversed", NewLine(10, 3, 0, 0, kRed), 0, 0, 10, 4},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.s->GetX(), c.x) << c.name;
    EXPECT_EQ(c.s->GetY(), c.y) << c.name;
    EXPECT_EQ(c.s->GetRGBA()->Bounds(), (Rect{0, 0, c.w, c.h})) << c.name;
  }
  EXPECT_EQ(row(*cases[0].s->GetRGBA(), 0), "##########");
  const Image& diag = *cases[2].s->GetRGBA();
  // Row i has only column i set; the end (10, 10) falls outside the 10-wide image, so row 10 is
  // empty.
  for (std::int64_t i = 0; i < 10; ++i) {
    EXPECT_EQ(row(diag, i), std::string(i, '.') + "#" + std::string(9 - i, '.'));
  }
  EXPECT_EQ(row(diag, 10), "..........");
  // Each point's 5 by 5 square covers every row, and together the squares span all 14 columns.
  for (std::int64_t y = 0; y < 5; ++y)
    EXPECT_EQ(row(*cases[4].s->GetRGBA(), y), std::string(14, '#'));
  EXPECT_EQ(cases[3].s->GetRGBA()->RGBAAt(0, 0), (Px{255, 0, 0, 255}));
}

TEST(LineTest, ColorerSeesProgressFromTheFirstEnd) {
  // 11 wide so the second end at x 10 is inside the image.
  Image img(11, 1);
  DrawLineColored(img, 0, 0, 10, 0, 0, [](double p) {
    return Color::RGBA(static_cast<std::uint8_t>(p * 200), 0, 0, 255);
  });
  // Progress is 1 at the first end (0, 0), 0.5 at the middle and 0 at the second end.
  EXPECT_EQ(img.RGBAAt(0, 0)[0], 200);
  EXPECT_EQ(img.RGBAAt(10, 0)[0], 0);
  EXPECT_EQ(img.RGBAAt(5, 0)[0], 100);
}

TEST(LineTest, BadEnds) {
  // Bad ends log errors, so logging is silenced for this test.
  dlog::SetDebugLevel(dlog::NONE);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const auto& s : {NewLine(nan, 0, 1, 1, kRed),
                        NewLine(0, 0, std::numeric_limits<double>::infinity(), 1, kRed)}) {
    EXPECT_EQ(s->GetRGBA()->Bounds(), (Rect{0, 0, 1, 1}));
    EXPECT_EQ(s->GetRGBA()->RGBAAt(0, 0), (Px{0, 0, 0, 0}));
  }
  // Far ends are pulled in along the line, keeping the first end.
  auto far = NewLine(5, 7, 5 + 1e12, 7 - 1e12, kRed);
  EXPECT_EQ(far->GetRGBA()->Bounds(), (Rect{0, 0, kMaxImageSide, kMaxImageSide + 1}));
  EXPECT_EQ(far->GetX(), 5);
  EXPECT_EQ(far->GetY(), 7 - kMaxImageSide);
  dlog::SetDebugLevel(dlog::ERROR);
}

// Lines kept as runs draw exactly what NewLine's sprite draws: every
// direction and slope, whole and fractional ends, translucent and opaque
// colours, lines reaching past the buffer, offsets, the degenerate ends.
TEST(LineTest, RunsDrawWhatTheSpriteDraws) {
  dlog::SetDebugLevel(dlog::NONE);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Color laser = Color::RGBA(150, 20, 20, 150);
  struct tc {
    double x1, y1, x2, y2;
    Color c;
    double xOff, yOff;
  };
  std::vector<tc> cases = {
      {3, 4, 3, 4, laser, 0, 0},
      {3, 4, 3, 40, laser, 0, 0},
      {3, 40, 3, 4, kRed, 0, 0},
      {2, 9, 60, 9, laser, 0, 0},
      {60, 9, 2, 9, laser, 0, 0},
      {-20, -15, 90, 70, laser, 0, 0},
      {90, 70, -20, -15, kRed, 0, 0},
      {5.7, 60.2, 70.9, 3.4, laser, 0, 0},
      {10.5, 10.5, 11.4, 70.6, laser, 0, 0},
      {0, 0, 300, 0, laser, -100.5, 3},
      {30, 30, 30 + 1e6, 31, laser, 0, 0},
      {nan, 0, 5, 5, laser, 0, 0},
      {40, 40, 39, 39, Color::RGBA(0, 0, 0, 0), 0, 0},
  };
  // Rays out of one point at every angle, as a sweep draws them.
  for (int a = 0; a < 360; a += 7) {
    // Rays every 7 degrees with radius 45. Offsets alternate between fractional values so the
    // truncation of the summed origin is tested.
    const double r = a * std::numbers::pi / 180;
    cases.push_back({40.3, 35.8, 40.3 + 45 * std::cos(r), 35.8 + 45 * std::sin(r), laser,
                     a % 2 ? 0.7 : -1.2, a % 3 ? 0.0 : 2.5});
  }
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const tc& c = cases[i];
    Image want(80, 72), got(80, 72);
    for (std::int64_t y = 0; y < 72; ++y) {
      for (std::int64_t x = 0; x < 80; ++x) {
        // A varied opaque background makes any difference in compositing a translucent colour show
        // up.
        const auto v = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
        want.SetRGBA(x, y, {v, static_cast<std::uint8_t>(255 - v), 90, 255});
        got.SetRGBA(x, y, {v, static_cast<std::uint8_t>(255 - v), 90, 255});
      }
    }
    auto sprite = NewLine(c.x1, c.y1, c.x2, c.y2, c.c);
    auto runs = NewLineRuns(c.x1, c.y1, c.x2, c.y2, c.c);
    EXPECT_EQ(runs->GetX(), sprite->GetX()) << i;
    EXPECT_EQ(runs->GetY(), sprite->GetY()) << i;
    EXPECT_EQ(runs->GetDims(), sprite->GetDims()) << i;
    sprite->DrawOffset(want, c.xOff, c.yOff);
    runs->DrawOffset(got, c.xOff, c.yOff);
    bool same = true;
    // The check stops at the first differing pixel so a failure reports one place.
    for (std::int64_t y = 0; y < 72 && same; ++y) {
      for (std::int64_t x = 0; x < 80 && same; ++x) {
        same = want.RGBAAt(x, y) == got.RGBAAt(x, y);
        EXPECT_TRUE(same) << "case " << i << " at (" << x << ", " << y << ")";
      }
    }
  }
  dlog::SetDebugLevel(dlog::ERROR);
}

TEST(PolygonTest, MakingAndBounds) {
  auto two = NewPolygon({physics::NewVector(0, 0), physics::NewVector(1, 1)});
  // Two points fail with the exact message.
  ASSERT_FALSE(two.has_value());
  EXPECT_EQ(two.error().Text(), "Please give at least three points to NewPolygon calls");

  std::vector<physics::Vector> pts{physics::NewVector(0, 0), physics::NewVector(10.7, 0),
                                   physics::NewVector(0, 5)};
  auto p = NewPolygon(pts);
  ASSERT_TRUE(p.has_value());
  // A width of 10.7 truncates to an image 10 wide, while Rect keeps 10.7.
  EXPECT_EQ((*p)->GetRGBA()->Bounds(), (Rect{0, 0, 10, 5}));
  EXPECT_EQ((*p)->GetX(), 0);
  EXPECT_EQ((*p)->Rect.MaxX, 10.7);
  pts[0].SetPos(3, 3);  // the polygon's corners share the callers' storage
  EXPECT_EQ((*p)->Points()[0].X(), 3);

  // Offsets count, and all-negative corners bound correctly.
  physics::Vector off(physics::NewCell(-10), physics::NewCell(-10), -2, 0);
  const BoundingBox b =
      BoundingRect({off, physics::NewVector(-4, -20), physics::NewVector(-8, -15.5)});
  // The first point's x of -10 with offset -2 gives MinX -12; W is -4 - -12 = 8 and H is -10 - -20
  // = 10.
  EXPECT_EQ(b.MinX, -12);
  EXPECT_EQ(b.MaxX, -4);
  EXPECT_EQ(b.MinY, -20);
  EXPECT_EQ(b.MaxY, -10);
  EXPECT_EQ(b.W, 8);
  EXPECT_EQ(b.H, 10);
}

TEST(LineTest, GoldenLinesAndOutline) {
  Image buff(40, 30);
  const Color yellow = Color::RGBA(255, 255, 0, 255);
  NewLine(1, 1, 30, 8, kRed)->Draw(buff);
  NewLine(2, 28, 12, 12, Color::RGBA(0, 255, 0, 255))->Draw(buff);
  NewThickLine(20, 24, 36, 18, Color::RGBA(0, 128, 255, 255), 1)->Draw(buff);
  NewThickLine(38, 2, 38, 14, kWhite, 1)->Draw(buff);
  // A triangle's outline: one line per edge, the closing edge first, each at
  // the smaller x and y of its ends.
  auto tri = NewPolygon(
      {physics::NewVector(14, 12), physics::NewVector(30, 14), physics::NewVector(22, 27)});
  ASSERT_TRUE(tri.has_value());
  auto outline = (*tri)->GetOutline(yellow);
  // Three corners give exactly three edge lines, indexes 0 to 2.
  ASSERT_NE(outline->Get(2), nullptr);
  EXPECT_EQ(outline->Get(3), nullptr);
  EXPECT_EQ(outline->Get(0)->GetX(), 14);  // third point (22, 27) to first (14, 12)
  EXPECT_EQ(outline->Get(0)->GetY(), 12);
  // The closing edge's line has the same dims as a separately made line between the same ends.
  EXPECT_EQ(outline->Get(0)->GetDims(), NewLine(22, 27, 14, 12, yellow)->GetDims());
  outline->Draw(buff);
  // The lines, thick lines and outline together are compared with the stored "lines" picture.
  testing::ExpectGolden(buff, "lines");
}

}  // namespace
}  // namespace vorn::render
