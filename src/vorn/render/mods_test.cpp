/*
 * Tests the modifications against golden pictures, exact pixel values, result sizes and corner
 * cases. The fixture and filled helpers build the inputs. Each case applies a Modification value
 * to an Image and reads back bytes through RGBAAt or packed. GoldenPictures also compares the
 * packed input before and after each case to show that no modification writes into it. The logging
 * level is lowered around cases that log errors, and one test captures standard output to find the
 * message.
 */
#include "vorn/render/mods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "vorn/dlog/dlog.h"
#include "vorn/render/golden.h"

namespace vorn::render {
namespace {

// 12 by 10: an opaque colour ramp, a translucent yellow ramp, sparse cyan
// dots and transparent space.
Image fixture() {
  Image img(12, 10);
  for (std::int64_t y = 0; y < 10; ++y) {
    for (std::int64_t x = 0; x < 12; ++x) {
      // In the opaque 6 by 5 block, red rises by 40 per column and green by 50 per row, so (5, 4)
      // is (200, 200, 128).
      if (y < 5 && x < 6) {
        img.Set(x, y,
                Color::NRGBA(static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 50),
                             128, 255));
      } else if (y < 5) {
        // Alpha runs from 30 at x = 6 up to 230 at x = 11, giving a range of translucent pixels.
        img.Set(x, y, Color::NRGBA(255, 255, 0, static_cast<std::uint8_t>((x - 6) * 40 + 30)));
      } else if ((x + y) % 3 == 0) {
        img.Set(x, y, Color::NRGBA(0, 200, 255, 255));
      }
    }
  }
  return img;
}

Image filled(std::int64_t w, std::int64_t h, Color c) {
  Image img(w, h);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) img.Set(x, y, c);
  }
  return img;
}

using Px = std::array<std::uint8_t, 4>;

TEST(ModsTest, GoldenPictures) {
  // The 14 by 6 mask is wider but shorter than the 12 by 10 fixture. Only row 5 holds transparent
  // pixels inside it, so only that row takes the grey.
  const Image mask = filled(14, 6, Color::RGBA(90, 90, 90, 255));
  const struct {
    std::string name;
    Modification m;
  } cases[] = {
      {"brighten_30", Brighten(30)},
      {"brighten_-50", Brighten(-50)},
      {"colorbalance", ColorBalance(50, -50, 0)},
      {"rotate_30", Rotate(30)},
      {"rotate_90", Rotate(90)},
      {"rotate_-45", Rotate(-45)},
      {"rotate_30_linear", RotateInterpolated(30, Interpolation::Linear)},
      {"rotate_30_nearest", RotateInterpolated(30, Interpolation::NearestNeighbor)},
      {"scale_1.5x0.5", Scale(1.5, 0.5)},
      {"scale_2", Scale(2, 2)},
      {"flipx", FlipX},
      {"flipy", FlipY},
      {"cutround", CutRound(0.4, 0.5)},
      {"cutrel", CutRel(0.5, 1.3)},
      {"fade_100", Fade(100)},
      {"applycolor", ApplyColor(Color::RGBA(255, 0, 0, 200))},
      {"fillmask", FillMask(mask)},
  };
  const Image in = fixture();
  // The packed bytes are taken once, so any case that wrote into the shared input fails the
  // comparison after it.
  const auto before = testing::packed(in);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ExpectGolden(c.m(in), "mod_" + c.name);
    EXPECT_EQ(testing::packed(in), before) << "input was written";
  }
}

TEST(ModsTest, PixelValues) {
  const Image white = filled(1, 1, Color::RGBA(255, 255, 255, 255));
  const Image half = filled(1, 1, Color::RGBA(128, 128, 128, 128));
  const struct {
    const char* name;
    Modification m;
    const Image& in;
    Px want;
  } cases[] = {
      {"fade 100 on white", Fade(100), white, {155, 155, 155, 155}},
      {"fade 0 keeps opaque", Fade(0), white, {255, 255, 255, 255}},
      {"fade 0 darkens translucent", Fade(0), half, {64, 64, 64, 128}},
      {"fade 255 clears", Fade(255), white, {0, 0, 0, 0}},
      {"fade -1 clears", Fade(-1), white, {0, 0, 0, 0}},
      {"fade 256 clears", Fade(256), white, {0, 0, 0, 0}},
      {"tint", ApplyColor(Color::RGBA(255, 0, 0, 200)), white, {255, 143, 143, 255}},
      {"brighten to white", Brighten(100), half, {128, 128, 128, 128}},
      {"darken to black", Brighten(-100), white, {0, 0, 0, 255}},
      {"balance",
       ColorBalance(100, 0, -100),
       filled(1, 1, Color::RGBA(100, 100, 100, 255)),
       {200, 100, 0, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.m(c.in).RGBAAt(0, 0), c.want) << c.name;
  }
}

// A picture large enough for the opaque pixels' table gives, pixel for
// pixel, what each pixel alone gives: every opaque value on every channel,
// translucent and transparent pixels among them.
TEST(ModsTest, LargePicturesMatchPixelByPixel) {
  // The 256 columns put every 8-bit value on red and its complement on green, with a third channel
  // varying by row.
  Image big(256, 24);
  for (std::int64_t y = 0; y < 24; ++y) {
    for (std::int64_t x = 0; x < 256; ++x) {
      const auto v = static_cast<std::uint8_t>(x);
      // Every third row takes alpha (x * 7 + y) % 256, which includes 0 as well as many
      // translucent values.
      const auto a = static_cast<std::uint8_t>(y % 3 == 2 ? (x * 7 + y) % 256 : 255);
      big.Set(x, y,
              Color::NRGBA(v, static_cast<std::uint8_t>(255 - v),
                           static_cast<std::uint8_t>((x * 3 + y * 11) % 256), a));
    }
  }
  const struct {
    const char* name;
    Modification m;
  } cases[] = {
      {"brighten -0.05", Brighten(-0.05f)},  {"brighten -5", Brighten(-5)},
      {"brighten 30", Brighten(30)},         {"brighten 0", Brighten(0)},
      {"balance", ColorBalance(50, -50, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Image out = c.m(big);
    int wrong = 0;
    for (std::int64_t y = 0; y < 24; ++y) {
      for (std::int64_t x = 0; x < 256; ++x) {
        // Each pixel also runs alone through a 1 by 1 image, and the lone result must equal that
        // pixel in the large result.
        Image one(1, 1);
        one.Set(0, 0, big.At(x, y));
        // The counter keeps counting every mismatch but reports only the first three.
        if (c.m(one).RGBAAt(0, 0) != out.RGBAAt(x, y) && ++wrong <= 3) {
          ADD_FAILURE() << "pixel " << x << "," << y;
        }
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ModsTest, ApplyColorKeepsTransparentAndNeverWraps) {
  Image img(2, 1);
  img.Set(1, 0, Color::RGBA(255, 255, 255, 255));
  // Opaque white on opaque white gives a sum of 131070 with products near 2^32, which 64-bit
  // arithmetic holds without wrapping, so the result stays 255.
  const Image out = ApplyColor(Color::RGBA(255, 255, 255, 255))(img);
  EXPECT_EQ(out.RGBAAt(0, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(out.RGBAAt(1, 0), (Px{255, 255, 255, 255}));
}

TEST(ModsTest, Sizes) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    const char* name;
    Modification m;
    std::int64_t inW, inH, w, h;
  } cases[] = {
      {"cutrel rounds half up", CutRel(0.5, 1), 31, 10, 16, 10},
      {"cutrel beyond 1", CutRel(2, 1.5), 4, 4, 8, 6},
      {"cutrel negative", CutRel(-1, 0.5), 4, 4, 0, 2},
      {"cutrel huge", CutRel(1e300, 0), 4, 4, kMaxImageSide, 0},
      {"cutrel nan", CutRel(nan, 1), 4, 4, 1, 1},
      {"scale half", Scale(0.5, 0.5), 33, 33, 16, 16},
      {"scale negative", Scale(-2, 1), 8, 8, 0, 8},
      {"scale huge", Scale(1e300, 0), 8, 8, kMaxImageSide, 0},
      {"scale inf", Scale(inf, 1), 8, 8, 1, 1},
      {"scale nan", Scale(1, nan), 8, 8, 1, 1},
      {"rotate 90", Rotate(90), 5, 3, 3, 5},
      {"rotate 450", Rotate(450), 5, 3, 3, 5},
      {"rotate 180", Rotate(180), 5, 3, 5, 3},
      {"rotate 45", Rotate(45), 16, 16, 23, 23},
      {"rotate 1 grows a pixel", Rotate(1), 16, 16, 17, 17},
  };
  // Logging is silenced so the non-finite cases print nothing, and it is set back to ERROR
  // afterwards.
  dlog::SetDebugLevel(dlog::NONE);
  for (const auto& c : cases) {
    const Image out = c.m(Image(c.inW, c.inH));
    EXPECT_EQ(out.Bounds(), (Rect{0, 0, c.w, c.h})) << c.name;
  }
  dlog::SetDebugLevel(dlog::ERROR);
}

TEST(ModsTest, NonFiniteInputIsLogged) {
  ::testing::internal::CaptureStdout();
  const Image out = Scale(std::nan(""), 1)(Image(4, 4));
  EXPECT_NE(::testing::internal::GetCapturedStdout().find("Scale ratios must be finite"),
            std::string::npos);
  EXPECT_EQ(out.RGBAAt(0, 0), (Px{0, 0, 0, 0}));
}

TEST(ModsTest, QuarterTurnsAreExact) {
  Image img(3, 2);
  img.Set(2, 0, Color::RGBA(255, 0, 0, 255));  // top-right
  const Image ccw = Rotate(90)(img);
  EXPECT_EQ(ccw.RGBAAt(0, 0), (Px{255, 0, 0, 255}));  // to the top-left
  const Image cw = Rotate(-90)(img);
  EXPECT_EQ(cw.RGBAAt(1, 2), (Px{255, 0, 0, 255}));  // to the bottom-right
  // Two half turns must give back the image byte for byte, so a half turn leaves no interpolation
  // blur.
  const Image back = Rotate(180)(Rotate(180)(img));
  EXPECT_EQ(testing::packed(back), testing::packed(img));
}

TEST(ModsTest, CutRoundZeroClearsTopLeftOnly) {
  const Image in = filled(5, 4, Color::RGBA(255, 255, 255, 255));
  const Image out = CutRound(0, 0)(in);
  for (std::int64_t y = 0; y < 4; ++y) {
    for (std::int64_t x = 0; x < 5; ++x) {
      EXPECT_EQ(out.RGBAAt(x, y)[3], x == 0 && y == 0 ? 0 : 255) << x << "," << y;
    }
  }
  // Non-finite and huge offsets clip instead of failing.
  EXPECT_EQ(CutRound(std::nan(""), 1e300)(in).Bounds(), in.Bounds());
}

TEST(ModsTest, FillMaskLargerThanInputChangesOnlyTheInputArea) {
  Image in(3, 3);
  in.Set(1, 1, Color::RGBA(0, 0, 255, 255));
  // The 6 by 6 mask is larger than the 3 by 3 input, yet the result keeps the input's size.
  const Image out = FillMask(filled(6, 6, Color::RGBA(10, 20, 30, 255)))(in);
  EXPECT_EQ(out.Bounds(), (Rect{0, 0, 3, 3}));
  EXPECT_EQ(out.RGBAAt(1, 1), (Px{0, 0, 255, 255}));
  EXPECT_EQ(out.RGBAAt(0, 2), (Px{10, 20, 30, 255}));
}

TEST(ModsTest, FilterChainRunsInOrder) {
  Image img(4, 2);
  img.Set(0, 0, Color::RGBA(255, 0, 0, 255));
  // The flip runs first and the rotation second, so the 4 by 2 input comes out 2 by 4.
  const Image out = FilterModification(
      {FlipHorizontalFilter(), RotateFilter(90, Transparent, Interpolation::Cubic)})(img);
  // Flipped to the top-right, then turned to the top-left.
  EXPECT_EQ(out.Bounds(), (Rect{0, 0, 2, 4}));
  EXPECT_EQ(out.RGBAAt(0, 0), (Px{255, 0, 0, 255}));
}

}  // namespace
}  // namespace vorn::render
