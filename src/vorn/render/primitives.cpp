/*
 * Draws basic shapes once into images and wraps them as sprites: colour boxes, gradient boxes
 * filled through a progress function and the gradient colour rule, Bresenham lines and polygons.
 * Every line goes through endsOf, which rejects non-finite ends, shortens very long lines and
 * rebases the ends to the picture's corner. drawLineBetween then picks a single pixel, a column or
 * a thick-square picture, while NewLineRuns walks the same points but keeps per-row pixel runs
 * instead of an image. GradientStorer keeps both colours as doubles and fills a byte buffer with
 * the same arithmetic as GradientColorAt, in AVX2 blocks when built for and reported by the CPU,
 * then SSE2, or else a scalar loop.
 */
#include "vorn/render/primitives.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "vorn/alg/cpu.h"
#include "vorn/alg/numeric.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/compound.h"

namespace vorn::render {

// Fraction of the width reached. A w of 0 divides by zero in floating point and gives an infinite
// or NaN value, not an error. DrawLineColored calls it with x measured from the line's left end.
const progressFunction HorizontalProgress = [](std::int64_t x, std::int64_t, std::int64_t w,
                                               std::int64_t) {
  return static_cast<double>(x) / static_cast<double>(w);
};

const progressFunction VerticalProgress = [](std::int64_t, std::int64_t y, std::int64_t,
                                             std::int64_t h) {
  return static_cast<double>(y) / static_cast<double>(h);
};

// Worked example: pixel (5, 5) in a 10 by 20 box gives hw 5, hh 10, px 0 and py 0.5, so 0.25. A
// corner gives 1 + 1 = 2, which fmin holds to 1.
const progressFunction CircularProgress = [](std::int64_t x, std::int64_t y, std::int64_t w,
                                             std::int64_t h) {
  const double hw = static_cast<double>(w) / 2, hh = static_cast<double>(h) / 2;
  const double px = std::abs(static_cast<double>(x) - hw) / hw;
  const double py = std::abs(static_cast<double>(y) - hh) / hh;
  return std::fmin(1.0, px * px + py * py);
};

std::shared_ptr<Sprite> NewColorBox(std::int64_t w, std::int64_t h, Color c) {
  // The image spans 0 to w and 0 to h: a negative size reaches to the left
  // (upwards) of the sprite's position.
  auto img =
      std::make_shared<Image>(Rect{std::min<std::int64_t>(w, 0), std::min<std::int64_t>(h, 0),
                                   std::max<std::int64_t>(w, 0), std::max<std::int64_t>(h, 0)});
  // The colour is converted once, outside the loop. SetRGBA writes the bytes as they are, so a
  // translucent colour replaces the pixel and does not blend with it.
  const auto px = c.Store();
  const Rect& b = img->Bounds();
  // The loops run over the image's bounds rather than 0..w, so a negative size fills its negative
  // span, for example x from -3 to -1 for w = -3.
  for (std::int64_t y = b.MinY; y < b.MaxY; ++y) {
    for (std::int64_t x = b.MinX; x < b.MaxX; ++x) img->SetRGBA(x, y, px);
  }
  return NewSprite(0, 0, std::move(img));
}

std::shared_ptr<Renderable> EmptyRenderable() {
  // Never destroyed: tasks may still ask for it while the process exits.
  static const std::shared_ptr<Sprite>& empty =
      *new std::shared_ptr<Sprite>(NewColorBox(1, 1, Transparent));
  // Each call answers a new copy, so a caller that moves its copy leaves the kept box and other
  // callers' copies where they were.
  return empty->Copy();
}

Colorer IdentityColorer(Color c) {
  return [c](double) { return c; };
}

Color GradientColorAt(Color c1, Color c2, double progress) {
  // q is the share of the start colour. Progress 0 gives q 1 and exactly c1; progress 1 gives q 0
  // and exactly c2.
  const double q = 1 - progress;
  auto channel = [q](std::uint32_t s, std::uint32_t e) {
    // GradientStorer's vector paths repeat this order of operations so their results agree bit for
    // bit. Example: black to white at 0.5 gives 65535 - 32767.5 + 0 = 32767.5, truncated to 32767.
    const double v =
        static_cast<double>(e) - static_cast<double>(e) * q + static_cast<double>(s) * q;
    // The clamp comes after truncation. Progress 3 gives q -2 and v 196605, held to 65535;
    // progress -3 gives -196605, held to 0.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(alg::TruncToInt64(v), 0, 65535));
  };
  return {channel(c1.R, c2.R), channel(c1.G, c2.G), channel(c1.B, c2.B), channel(c1.A, c2.A)};
}

namespace {

#if defined(VORN_HAS_AVX2_PATH)

// GradientStorer::Store's whole blocks of four pixels with all four channels
// of a pixel in one vector; answers how many pixels it did.
__attribute__((target("avx2"))) std::int64_t gradientStore4(const double* sc, const double* ec,
                                                            const double* progress, std::int64_t n,
                                                            std::uint8_t* out) {
  // These loads need 32-byte alignment, which the alignas(32) on s_ and e_ gives.
  const __m256d s = _mm256_load_pd(sc), e = _mm256_load_pd(ec);
  const __m256d zero = _mm256_setzero_pd(), top = _mm256_set1_pd(65535), one = _mm256_set1_pd(1);
  std::int64_t i = 0;
  // Handles only whole groups of four pixels; the remaining 0 to 3 are left to the rest of Store.
  for (; i + 4 <= n; i += 4, out += 16) {
    __m128i px[4];
    for (int k = 0; k < 4; ++k) {
      // Broadcasts one pixel's q to all four lanes, so that pixel's R, G, B and A are computed
      // together.
      const __m256d q = _mm256_sub_pd(one, _mm256_set1_pd(progress[i + k]));
      const __m256d v = _mm256_add_pd(_mm256_sub_pd(e, _mm256_mul_pd(e, q)), _mm256_mul_pd(s, q));
      // Taking max before min sends NaN lanes to 0. Truncation to int32 then >> 8 leaves one byte
      // per channel.
      px[k] = _mm_srli_epi32(_mm256_cvttpd_epi32(_mm256_min_pd(_mm256_max_pd(v, zero), top)), 8);
    }
    // Saturating packs go from 32 to 16 to 8 bits. Every value is already 0..255, so nothing
    // saturates, and the 16 bytes are four pixels in R, G, B, A order.
    const __m128i lo = _mm_packs_epi32(px[0], px[1]);
    const __m128i hi = _mm_packs_epi32(px[2], px[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
  }
  // A multiple of four that is at most n.
  return i;
}
#endif

}  // namespace

GradientStorer::GradientStorer(Color c1, Color c2)
    : s_{static_cast<double>(c1.R), static_cast<double>(c1.G), static_cast<double>(c1.B),
         static_cast<double>(c1.A)},
      e_{static_cast<double>(c2.R), static_cast<double>(c2.G), static_cast<double>(c2.B),
         static_cast<double>(c2.A)} {}

void GradientStorer::Store(const double* progress, std::int64_t n, std::uint8_t* out) const {
  std::int64_t i = 0;
#if defined(VORN_HAS_AVX2_PATH)
  // This runtime test comes on top of the compile-time one: the function is built for AVX2 but
  // runs only when alg::hasAvx2 is set.
  if (alg::hasAvx2) {
    i = gradientStore4(s_, e_, progress, n, out);
    // Moves out past the pixels already written; progress stays indexed by i.
    out += i * 4;
  }
#endif
#if defined(__SSE2__)
  // The same double arithmetic two channels at a time; the clamp to
  // 0..65535 (NaN to 0) comes before the truncation, which gives the same
  // integer as truncating and then clamping.
  const __m128d sRG = _mm_load_pd(s_), sBA = _mm_load_pd(s_ + 2);
  const __m128d eRG = _mm_load_pd(e_), eBA = _mm_load_pd(e_ + 2);
  const __m128d zero = _mm_setzero_pd(), top = _mm_set1_pd(65535), one = _mm_set1_pd(1);
  // The channels of pixel k as 32-bit lanes R, G, B, A, already >> 8.
  const auto pixel = [&](std::int64_t k) {
    const __m128d q = _mm_sub_pd(one, _mm_set1_pd(progress[k]));
    const auto channels = [&](__m128d s, __m128d e) {
      const __m128d v = _mm_add_pd(_mm_sub_pd(e, _mm_mul_pd(e, q)), _mm_mul_pd(s, q));
      // max returns its second operand when the first is NaN.
      return _mm_cvttpd_epi32(_mm_min_pd(_mm_max_pd(v, zero), top));
    };
    // The RG and BA halves each give two int32 values in their low 64 bits; unpacklo joins them
    // into R, G, B, A lanes.
    return _mm_srli_epi32(_mm_unpacklo_epi64(channels(sRG, eRG), channels(sBA, eBA)), 8);
  };
  // Each block of four pixels fills 16 bytes with one unaligned store.
  for (; i + 4 <= n; i += 4, out += 16) {
    const __m128i lo = _mm_packs_epi32(pixel(i), pixel(i + 1));
    const __m128i hi = _mm_packs_epi32(pixel(i + 2), pixel(i + 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(lo, hi));
  }
  // For the 0 to 3 leftover pixels only the low 4 bytes of the packed vector are copied, so
  // nothing is written past pixel n.
  for (; i < n; ++i, out += 4) {
    const __m128i p = _mm_packs_epi32(pixel(i), _mm_setzero_si128());
    const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(p, p)));
    std::memcpy(out, &word, 4);
  }
#else
  // The doubles came from integer channels, so converting back gives the colours exactly, and this
  // path uses GradientColorAt itself.
  const auto channel = [](double v) { return static_cast<std::uint32_t>(v); };
  const Color c1{channel(s_[0]), channel(s_[1]), channel(s_[2]), channel(s_[3])};
  const Color c2{channel(e_[0]), channel(e_[1]), channel(e_[2]), channel(e_[3])};
  for (; i < n; ++i, out += 4) {
    const auto px = GradientColorAt(c1, c2, progress[i]).Store();
    std::memcpy(out, px.data(), 4);
  }
#endif
}

std::shared_ptr<Sprite> NewGradientBox(std::int64_t w, std::int64_t h, Color startColor,
                                       Color endColor, const progressFunction& pFunction) {
  // Image(w, h) sets the extent. pFunction still gets the original w and h, and a width of 0 makes
  // the loops run no times.
  auto img = std::make_shared<Image>(w, h);
  for (std::int64_t x = 0; x < img->Bounds().MaxX; ++x) {
    for (std::int64_t y = 0; y < img->Bounds().MaxY; ++y) {
      img->Set(x, y, GradientColorAt(startColor, endColor, pFunction(x, y, w, h)));
    }
  }
  return NewSprite(0, 0, std::move(img));
}

std::shared_ptr<Sprite> NewLine(double x1, double y1, double x2, double y2, Color c) {
  return NewThickLine(x1, y1, x2, y2, c, 0);
}

std::shared_ptr<Sprite> NewThickLine(double x1, double y1, double x2, double y2, Color c,
                                     std::int64_t thickness) {
  return NewLineColored(x1, y1, x2, y2, IdentityColorer(c), thickness);
}

namespace {

// Bresenham from (x2, y2) to (x1, y1): f(x, y) for each point, once.
template <class F>
void walkLine(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2, F&& f) {
  // Example: from (10, 10) to (0, 0), w = h = 10 and err starts at 0. Each pass moves both x and y
  // by -1, giving eleven points.
  const std::int64_t w = std::abs(x2 - x1), h = std::abs(y2 - y1);
  const std::int64_t xStep = x2 < x1 ? 1 : -1, yStep = y2 < y1 ? 1 : -1;
  std::int64_t err = w - h;
  std::int64_t x = x2, y = y2;
  for (;;) {
    f(x, y);
    // The loop stops only after visiting the first end, so both ends are included and a
    // zero-length line gives one point.
    if (x == x1 && y == y1) break;
    const std::int64_t e2 = 2 * err;
    if (e2 > -h) {
      err -= h;
      x += xStep;
    }
    if (e2 < w) {
      err += w;
      y += yStep;
    }
  }
}

// A line's ends as its picture uses them: relative to the picture's corner
// (MinX, MinY) and truncated. Non-finite ends give none (logged); a line
// longer than kMaxImageSide on an axis is shortened from its first end
// (logged).
struct lineEnds {
  double MinX, MinY;
  std::int64_t X1, Y1, X2, Y2;
};

std::optional<lineEnds> endsOf(double x1, double y1, double x2, double y2) {
  if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(x2) || !std::isfinite(y2)) {
    dlog::Error("Line ends must be finite, got", x1, y1, x2, y2);
    return std::nullopt;
  }
  // Scaling goes by the longer axis. Both coordinates of the second end move by the same factor,
  // so the direction is kept.
  const double longest = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
  if (longest > static_cast<double>(kMaxImageSide)) {
    dlog::Warn("Line too long, shortened from", longest, "to", kMaxImageSide);
    // Example: ends (5, 7) and (5 + 1e12, 7 - 1e12), with K = kMaxImageSide, give f = K / 1e12,
    // and the second end becomes (5 + K, 7 - K).
    const double f = static_cast<double>(kMaxImageSide) / longest;
    x2 = x1 + (x2 - x1) * f;
    y2 = y1 + (y2 - y1) * f;
  }
  // Offsets from the minimum are never negative, so truncation drops fractions toward the corner.
  // Example: x ends 5.7 and 70.9 become 0 and 65.
  const double minX = std::min(x1, x2), minY = std::min(y1, y2);
  return lineEnds{minX,
                  minY,
                  alg::TruncToInt64(x1 - minX),
                  alg::TruncToInt64(y1 - minY),
                  alg::TruncToInt64(x2 - minX),
                  alg::TruncToInt64(y2 - minY)};
}

ImagePtr drawLineBetween(std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                         const Colorer& colorer, std::int64_t t) {
  const std::int64_t dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  // Both ends coincide: one pixel, coloured with progress 1.
  if (dx == 0 && dy == 0) {
    auto img = std::make_shared<Image>(1, 1);
    img->Set(0, 0, colorer(1));
    return img;
  }
  // Vertical line: a column one pixel wide whatever t is. Row i, counted from the top, gets
  // progress i / dy, and the column covers rows 0 to dy - 1.
  if (dx == 0) {
    auto img = std::make_shared<Image>(1, dy);
    for (std::int64_t i = 0; i < dy; ++i) {
      img->Set(0, i, colorer(static_cast<double>(i) / static_cast<double>(dy)));
    }
    return img;
  }
  // The ends are shifted by t so the squares around them start at 0. Example: 0..10 horizontal
  // with t 2 gives a 14 by 5 image with ends (2, 2) and (12, 2).
  auto img = std::make_shared<Image>(dx + 2 * t, dy + 2 * t + 1);
  DrawLineColored(*img, x1 + t, y1 + t, x2 + t, y2 + t, t, colorer);
  return img;
}

}  // namespace

std::shared_ptr<Sprite> NewLineColored(double x1, double y1, double x2, double y2,
                                       const Colorer& colorer, std::int64_t thickness) {
  const auto e = endsOf(x1, y1, x2, y2);
  // Bad ends give a 1 by 1 image at (0, 0) with nothing drawn into it.
  if (!e) return NewSprite(0, 0, std::make_shared<Image>(1, 1));
  ImagePtr img = drawLineBetween(e->X1, e->Y1, e->X2, e->Y2, colorer, thickness);
  const double t = static_cast<double>(thickness);
  // The sprite is moved back by t so the square margins land around the line. A vertical line
  // keeps this shift even though its image has no margin: (30, 260) to (30, 268) with t 1 sits at
  // (29, 259).
  return NewSprite(e->MinX - t, e->MinY - t, std::move(img));
}

void DrawLineColored(Image& img, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                     std::int64_t thickness, const Colorer& colorer) {
  const std::int64_t w = std::abs(x2 - x1), h = std::abs(y2 - y1);
  const std::int64_t xStep = x2 < x1 ? 1 : -1, yStep = y2 < y1 ? 1 : -1;
  const std::int64_t x0 = std::min(x1, x2), y0 = std::min(y1, y2);
  // Progress along the longer axis, turned so that it is 1 at (x1, y1).
  auto progress = [&](std::int64_t px, std::int64_t py) {
    // With all ends equal, the single point counts as the first end.
    if (w == 0 && h == 0) return 1.0;
    if (w >= h) {
      const double hp = HorizontalProgress(px - x0, py - y0, w, h);
      // xStep -1 means x1 is the left end, where hp is 0. Flipping it gives 1 at (x1, y1).
      return xStep == -1 ? 1 - hp : hp;
    }
    const double vp = VerticalProgress(px - x0, py - y0, w, h);
    return yStep == -1 ? 1 - vp : vp;
  };
  const std::int64_t t = thickness;
  // Each point's square is clipped with In. Where squares overlap, the pixels are set again and
  // the last write wins. Fringe pixels beyond the ends get progress slightly below 0 or above 1.
  walkLine(x1, y1, x2, y2, [&](std::int64_t x, std::int64_t y) {
    for (std::int64_t px = x - t; px <= x + t; ++px) {
      for (std::int64_t py = y - t; py <= y + t; ++py) {
        if (img.In(px, py)) img.Set(px, py, colorer(progress(px, py)));
      }
    }
  });
}

LineRuns::LineRuns(double x, double y, Dims dims, std::vector<PixelRun> runs,
                   std::array<std::uint8_t, 4> px)
    : LayeredPoint(x, y), dims_(dims), runs_(std::move(runs)), px_(px) {}

void LineRuns::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void LineRuns::DrawOffset(Image& buff, double xOff, double yOff) {
  // The origin is truncated from the summed position, not from each part separately.
  const std::int64_t x = alg::TruncToInt64(xOff + GetX());
  const std::int64_t y = alg::TruncToInt64(yOff + GetY());
  // Runs are in the picture's own coordinates; each is passed along with the truncated origin.
  for (const PixelRun& r : runs_) ShinyFillRun(buff, x, y, r.X, r.Y, px_, r.N);
}

std::shared_ptr<LineRuns> NewLineRuns(double x1, double y1, double x2, double y2, Color c) {
  const auto e = endsOf(x1, y1, x2, y2);
  // Bad ends give no runs, so nothing is drawn, with the 1 by 1 dims of NewLine's fallback sprite.
  if (!e) return std::make_shared<LineRuns>(0, 0, Dims{1, 1}, std::vector<PixelRun>{}, c.Store());
  const std::int64_t dx = std::abs(e->X2 - e->X1), dy = std::abs(e->Y2 - e->Y1);
  std::vector<PixelRun> runs;
  if (dx == 0) {
    // NewLine's picture: one pixel for a point, else a column of dy pixels.
    const std::int64_t n = std::max<std::int64_t>(dy, 1);
    runs.reserve(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) runs.push_back({0, i, 1});
    return std::make_shared<LineRuns>(e->MinX, e->MinY, Dims{1, n}, std::move(runs), c.Store());
  }
  // The picture is dx by dy + 1: the column x = dx lies outside it. Each row's
  // points come one after another, each next to the one before.
  runs.reserve(static_cast<std::size_t>(dy + 1));
  walkLine(e->X1, e->Y1, e->X2, e->Y2, [&](std::int64_t x, std::int64_t y) {
    // Column dx does not fit in NewLine's dx-wide image, so points there are dropped.
    if (x >= dx) return;
    // The walk can move left or right along a row, so a run grows at either end. Example: (0, 0)
    // to (10, 0) walks x down from 10. Point 10 is dropped, 9 starts {9, 0, 1}, and each later x
    // extends it leftward, ending at {0, 0, 10}.
    if (!runs.empty()) {
      PixelRun& r = runs.back();
      if (r.Y == y && x == r.X + r.N) {
        ++r.N;
        return;
      }
      if (r.Y == y && x == r.X - 1) {
        --r.X;
        ++r.N;
        return;
      }
    }
    // A point on a new row starts a new run.
    runs.push_back({x, y, 1});
  });
  return std::make_shared<LineRuns>(e->MinX, e->MinY, Dims{dx, dy + 1}, std::move(runs), c.Store());
}

BoundingBox BoundingRect(const std::vector<physics::Vector>& points) {
  // Starts at the opposite extremes so the first point sets all four; with no points they stay
  // there.
  BoundingBox b{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX, 0, 0};
  for (const auto& p : points) {
    const double x = p.X(), y = p.Y();
    b.MinX = std::min(b.MinX, x), b.MaxX = std::max(b.MaxX, x);
    b.MinY = std::min(b.MinY, y), b.MaxY = std::max(b.MaxY, y);
  }
  // Example: x from 0 to 10.7 gives W 10.
  b.W = alg::TruncToInt64(b.MaxX - b.MinX);
  b.H = alg::TruncToInt64(b.MaxY - b.MinY);
  return b;
}

Result<std::shared_ptr<Polygon>> NewPolygon(std::vector<physics::Vector> points) {
  if (points.size() < 3) return Fail("Please give at least three points to NewPolygon calls");
  const BoundingBox b = BoundingRect(points);
  // Each side is capped at kMaxImageSide, and the sprite sits at the box's top-left corner.
  auto img = std::make_shared<Image>(std::min(b.W, kMaxImageSide), std::min(b.H, kMaxImageSide));
  // b is computed before points is moved into the polygon, so the bounds use the full list.
  return std::make_shared<Polygon>(b.MinX, b.MinY, std::move(img),
                                   FloatRect{b.MinX, b.MaxX, b.MinY, b.MaxY}, std::move(points));
}

std::shared_ptr<Composite> Polygon::GetOutline(Color c) const {
  auto outline = NewComposite({});
  const std::size_t n = points_.size();
  for (std::size_t j = 0; j < n; ++j) {
    // For j = 0 the previous point is the last one, so n points give n edges with the closing edge
    // first.
    const physics::Vector& a = points_[j == 0 ? n - 1 : j - 1];
    const physics::Vector& b = points_[j];
    // Each edge's line is appended with the smaller x and y of its ends, which is also where
    // NewLine places the line's sprite.
    outline->AppendOffset(NewLine(a.X(), a.Y(), b.X(), b.Y(), c),
                          physics::NewVector(std::min(a.X(), b.X()), std::min(a.Y(), b.Y())));
  }
  return outline;
}

}  // namespace vorn::render
