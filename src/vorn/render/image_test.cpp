#include "vorn/render/image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vorn::render {
namespace {

using Px = std::array<std::uint8_t, 4>;

TEST(ColorTest, ReadingsAndStore) {
  EXPECT_EQ(Color::RGBA(255, 0, 128, 200), (Color{65535, 0, 32896, 51400}));
  // Straight 8-bit: (c * 257 * a) / 255, stored as its high byte.
  EXPECT_EQ(Color::NRGBA(255, 128, 0, 128), (Color{32896, 16512, 0, 32896}));
  EXPECT_EQ(Color::NRGBA(255, 128, 0, 128).Store(), (Px{128, 64, 0, 128}));
  EXPECT_EQ(Color::NRGBA64(65535, 65535, 0, 39835).Store(), (Px{155, 155, 0, 155}));
}

TEST(ImageTest, BoundsSharingAndSubImages) {
  Image img(4, 3);
  EXPECT_EQ(img.Bounds(), (Rect{0, 0, 4, 3}));
  EXPECT_EQ(img.Stride(), 16);
  img.Set(2, 1, Color::RGBA(1, 2, 3, 4));
  img.Set(9, 9, Color::RGBA(1, 2, 3, 4));  // outside: skipped
  EXPECT_EQ(img.At(-1, 0), Transparent);

  const Image copy = img;
  EXPECT_TRUE(copy.SharesPixels(img));
  EXPECT_FALSE(Image(4, 3).SharesPixels(img));

  Image sub = img.SubImage({2, 1, 10, 10});
  EXPECT_EQ(sub.Bounds(), (Rect{2, 1, 4, 3}));
  EXPECT_TRUE(sub.SharesPixels(img));
  EXPECT_EQ(sub.RGBAAt(2, 1), (Px{1, 2, 3, 4}));
  sub.SetRGBA(3, 2, {9, 9, 9, 9});
  EXPECT_EQ(img.RGBAAt(3, 2), (Px{9, 9, 9, 9}));

  EXPECT_EQ(Image(-3, 2).Bounds(), (Rect{0, 0, 0, 2}));
  EXPECT_EQ(Image(-3, 2).Pix(), nullptr);
}

std::uint8_t over(std::uint32_t d, std::uint32_t s, std::uint32_t sa) {
  const std::uint32_t a = (65535 - sa * 257) * 257;
  return static_cast<std::uint8_t>((d * a / 65535 + s * 257) >> 8);
}

TEST(ShinyDrawTest, OverMatchesTheColourModelForEveryPair) {
  // The 16-bit "over" of the colour model, (d * (65535 - 257 sa) * 257 / 65535
  // + 257 s) >> 8, for every destination byte and source alpha: in wide rows
  // (several pixels at a time) and pixel by pixel.
  Image dst(256, 256), src(256, 256);
  for (std::int64_t y = 0; y < 256; ++y) {
    for (std::int64_t x = 0; x < 256; ++x) {
      const auto d = static_cast<std::uint8_t>(x), s = static_cast<std::uint8_t>(y);
      dst.SetRGBA(x, y, {d, d, d, d});
      src.SetRGBA(x, y, {static_cast<std::uint8_t>(s / 2), s, 0, s});
    }
  }
  ShinyDraw(dst, src, 0, 0);
  for (std::uint32_t y = 0; y < 256; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      const Px want{over(x, y / 2, y), over(x, y, y), over(x, 0, y), over(x, y, y)};
      ASSERT_EQ(dst.RGBAAt(x, y), want) << "d " << x << " sa " << y;
    }
  }
  Image one(1, 1);
  for (std::uint32_t y = 0; y < 256; y += 3) {
    for (std::uint32_t x = 0; x < 256; x += 5) {
      const auto d = static_cast<std::uint8_t>(x);
      one.SetRGBA(0, 0, {d, d, d, d});
      ShinyDraw(one, src.SubImage({x, y, x + 1, y + 1}), -static_cast<std::int64_t>(x),
                -static_cast<std::int64_t>(y));
      const Px want{over(x, y / 2, y), over(x, y, y), over(x, 0, y), over(x, y, y)};
      ASSERT_EQ(one.RGBAAt(0, 0), want) << "d " << x << " sa " << y;
    }
  }
}

// The colour model's "over" of one pixel, held to 255 for colours above
// their alpha.
Px overModel(Px d, Px s) {
  Px out;
  for (int c = 0; c < 4; ++c) {
    const std::uint32_t a = (65535 - s[3] * 257u) * 257;
    out[c] = static_cast<std::uint8_t>(
        std::min<std::uint32_t>(255, (d[c] * a / 65535 + s[c] * 257) >> 8));
  }
  return out;
}

// Runs of every length up to three blocks of eight and a few pixels more,
// starting anywhere in and around a row, from rows of mixed, all transparent and all opaque pixels:
// each pixel of the run follows the colour model and nothing else changes.
TEST(ShinyDrawTest, RunsOfAnyLengthBlendOnlyTheirPixels) {
  std::mt19937 rng(7);
  const auto byte = [&] { return static_cast<std::uint8_t>(rng() & 0xFF); };
  const auto pixel = [&](int mix) -> Px {
    const int kind = mix == 0 ? static_cast<int>(rng() % 4) : mix;
    if (kind == 1) return {0, 0, 0, 0};
    if (kind == 2) return {byte(), byte(), byte(), 255};
    const std::uint8_t a = byte();
    if (kind == 3) return {byte(), byte(), 0, a};  // may lie above its alpha
    return {static_cast<std::uint8_t>(a / 2), static_cast<std::uint8_t>(a / 3), a, a};
  };
  constexpr std::int64_t kW = 48;
  for (int mix = 0; mix < 3; ++mix) {
    for (std::int64_t n = 0; n <= 29; ++n) {
      for (const std::int64_t start : {-3, 0, 1, 2, 3, 4, 7, 16}) {
        Image dst(kW, 3);
        for (std::int64_t y = 0; y < 3; ++y) {
          for (std::int64_t x = 0; x < kW; ++x) dst.SetRGBA(x, y, {byte(), byte(), byte(), byte()});
        }
        std::vector<std::uint8_t> src(static_cast<std::size_t>(n) * 4 + 4);
        for (std::int64_t i = 0; i < n; ++i) {
          const Px p = pixel(mix);
          std::copy(p.begin(), p.end(), src.begin() + i * 4);
        }
        const Px fill = pixel(mix);
        // Row 0 gets the run of pixels, row 2 the run of copies of fill.
        Image want(kW, 3);
        for (std::int64_t y = 0; y < 3; ++y) {
          for (std::int64_t x = 0; x < kW; ++x) {
            Px p = dst.RGBAAt(x, y);
            const std::int64_t i = x - start;
            if (y != 1 && i >= 0 && i < n) {
              const Px s =
                  y == 0 ? Px{src[i * 4], src[i * 4 + 1], src[i * 4 + 2], src[i * 4 + 3]} : fill;
              p = overModel(p, s);
            }
            want.SetRGBA(x, y, p);
          }
        }
        ShinyDrawRun(dst, start - 1, 5, 1, -5, src.data(), n);
        ShinyFillRun(dst, start + 2, 1, -2, 1, fill, n);
        for (std::int64_t y = 0; y < 3; ++y) {
          for (std::int64_t x = 0; x < kW; ++x) {
            ASSERT_EQ(dst.RGBAAt(x, y), want.RGBAAt(x, y))
                << "mix " << mix << " n " << n << " start " << start << " at " << x << "," << y;
          }
        }
      }
    }
  }
}

// Runs of one pixel filled together leave what filling them one by one does,
// for runs of every length up to five blocks of eight.
TEST(ShinyDrawTest, FilledRunsMatchRunByRun) {
  std::mt19937 rng(5);
  const auto byte = [&] { return static_cast<std::uint8_t>(rng() & 0xFF); };
  std::vector<PixelRun> runs;
  for (std::int64_t n = 0; n <= 40; ++n)
    runs.push_back({static_cast<std::int64_t>(rng() % 8), n, n});
  const Px fills[] = {{0, 0, 0, 0}, {10, 200, 30, 255}, {40, 90, 10, 128}, {200, 30, 0, 90}};
  for (const Px& px : fills) {
    Image together(60, 42), alone(60, 42);
    for (std::int64_t y = 0; y < 42; ++y) {
      for (std::int64_t x = 0; x < 60; ++x) {
        const Px p{byte(), byte(), byte(), byte()};
        together.SetRGBA(x, y, p);
        alone.SetRGBA(x, y, p);
      }
    }
    OverFillRuns(together.Pix() + together.PixOffset(3, 1), together.Stride(), runs, px);
    for (const PixelRun& r : runs) ShinyFillRun(alone, 3, 1, r.X, r.Y, px, r.N);
    for (std::int64_t y = 0; y < 42; ++y) {
      for (std::int64_t x = 0; x < 60; ++x) {
        ASSERT_EQ(together.RGBAAt(x, y), alone.RGBAAt(x, y))
            << int(px[3]) << " at " << x << "," << y;
      }
    }
  }
}

TEST(ShinyDrawTest, ColourAboveAlphaAddsAndClamps) {
  // Not valid premultiplied colours: light is added, and clamps at 255
  // instead of wrapping.
  for (const std::int64_t w : {1, 8}) {
    Image dst(w, 1), src(w, 1);
    for (std::int64_t x = 0; x < w; ++x) {
      dst.SetRGBA(x, 0, {50, 200, 0, 255});
      src.SetRGBA(x, 0, {100, 255, 0, 0});
    }
    ShinyDraw(dst, src, 0, 0);
    EXPECT_EQ(dst.RGBAAt(w - 1, 0), (Px{150, 255, 0, 255})) << w;
  }
}

TEST(ShinyDrawTest, ClipsToBothImages) {
  Image src(3, 3);
  for (std::int64_t y = 0; y < 3; ++y) {
    for (std::int64_t x = 0; x < 3; ++x) {
      src.SetRGBA(x, y, {static_cast<std::uint8_t>(10 * x + y), 0, 0, 255});
    }
  }
  const struct {
    std::int64_t x, y;
    std::int64_t px, py;  // a destination pixel to check
    Px want;
  } cases[] = {
      {-2, -2, 0, 0, {22, 0, 0, 255}},
      {-2, -2, 1, 0, {0, 0, 0, 0}},
      {3, 2, 3, 2, {0, 0, 0, 255}},
      {3, 2, 4, 3, {0, 0, 0, 0}},  // src (1, 1) falls outside the 4 by 3 buffer
      {100, 100, 0, 0, {0, 0, 0, 0}},
      {INT64_MAX, INT64_MIN, 0, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Image dst(4, 3);
    ShinyDraw(dst, src, c.x, c.y);
    EXPECT_EQ(dst.RGBAAt(c.px, c.py), c.want) << c.x << "," << c.y;
  }
  // A sub-image keeps its own coordinates: its pixel (u, v) lands on (x + u, y + v).
  Image dst(4, 4);
  ShinyDraw(dst, src.SubImage({1, 1, 3, 3}), 1, 1);
  EXPECT_EQ(dst.RGBAAt(2, 2), (Px{11, 0, 0, 255}));
  EXPECT_EQ(dst.RGBAAt(1, 1), (Px{0, 0, 0, 0}));
}

}  // namespace
}  // namespace vorn::render
