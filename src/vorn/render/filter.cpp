#include "vorn/render/filter.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace vorn::render {
namespace {

// A new image with the source's size at the origin, filled by f(srcPixel,
// dstPixel) for every pixel.
template <class F>
Image mapPixels(const Image& src, F f) {
  const Rect& b = src.Bounds();
  Image out(b.Dx(), b.Dy());
  for (std::int64_t y = 0; y < b.Dy(); ++y) {
    const std::uint8_t* s = src.Pix() + y * src.Stride();
    std::uint8_t* d = out.Pix() + y * out.Stride();
    for (std::int64_t x = 0; x < b.Dx(); ++x, s += 4, d += 4) f(s, d);
  }
  return out;
}

std::uint8_t clampByte(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::floor(v + 0.5), 0.0, 255.0));
}

// Applies f to each colour channel taken without alpha (0..1) and
// premultiplies the result again. Fully transparent pixels stay so.
template <class F>
Image mapStraight(const Image& src, F f) {
  const auto one = [&](int c, std::uint8_t v, double a) {
    const double straight = std::min(1.0, v / a);
    return clampByte(std::clamp(f(c, straight), 0.0, 1.0) * a);
  };
  // Large pictures are mostly opaque (a whole window, a backdrop): their
  // opaque pixels go through a table per channel, filled by the same
  // computation, so the result is the same.
  constexpr std::int64_t tableFrom = 4096;
  std::array<std::array<std::uint8_t, 256>, 3> opaque{};
  const bool useTable = src.Bounds().Dx() * src.Bounds().Dy() >= tableFrom;
  if (useTable) {
    for (int c = 0; c < 3; ++c) {
      for (int v = 0; v < 256; ++v) {
        opaque[static_cast<std::size_t>(c)][static_cast<std::size_t>(v)] =
            one(c, static_cast<std::uint8_t>(v), 255.0);
      }
    }
  }
  return mapPixels(src, [&](const std::uint8_t* s, std::uint8_t* d) {
    d[3] = s[3];
    if (s[3] == 0) return;
    if (useTable && s[3] == 255) {
      for (std::size_t c = 0; c < 3; ++c) d[c] = opaque[c][s[c]];
      return;
    }
    const double a = s[3];
    for (int c = 0; c < 3; ++c) d[c] = one(c, s[c], a);
  });
}

// Keeps premultiplied colour channels within alpha after resampling, whose
// negative lobes can overshoot.
void limitToAlpha(Image& img) {
  const Rect& b = img.Bounds();
  for (std::int64_t y = 0; y < b.Dy(); ++y) {
    std::uint8_t* p = img.Pix() + y * img.Stride();
    for (std::int64_t x = 0; x < b.Dx(); ++x, p += 4) {
      for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
    }
  }
}

Image quarterTurn(const Image& src, int quarters) {
  const Rect& b = src.Bounds();
  const std::int64_t w = b.Dx(), h = b.Dy();
  Image out = quarters == 2 ? Image(w, h) : Image(h, w);
  for (std::int64_t y = 0; y < out.Bounds().Dy(); ++y) {
    for (std::int64_t x = 0; x < out.Bounds().Dx(); ++x) {
      std::int64_t sx, sy;
      switch (quarters) {
        case 1:  // top-right corner to top-left
          sx = w - 1 - y, sy = x;
          break;
        case 2:
          sx = w - 1 - x, sy = h - 1 - y;
          break;
        default:  // top-left corner to top-right
          sx = y, sy = h - 1 - x;
          break;
      }
      std::memcpy(out.Pix() + out.PixOffset(x, y), src.Pix() + sx * 4 + sy * src.Stride(), 4);
    }
  }
  return out;
}

// Size of a turned axis: the span of the turned pixel centres plus one pixel,
// rounded up only when the excess is noticeable, so slight turns keep their
// size.
std::int64_t turnedSide(double span) {
  const double v = span + 1;
  const double whole = std::floor(v);
  const double side = v - whole > 0.1 ? whole + 1 : whole;
  return static_cast<std::int64_t>(std::clamp(side, 1.0, static_cast<double>(kMaxImageSide)));
}

// Four float channels, operated on together.
typedef float v4 __attribute__((vector_size(16)));

// Catmull-Rom weights of the taps at -1, 0, 1 and 2 for a sample at f in
// [0, 1) past tap 0.
void cubicWeights(float f, float w[4]) {
  w[0] = ((-0.5f * f + 1.0f) * f - 0.5f) * f;
  w[1] = (1.5f * f - 2.5f) * f * f + 1.0f;
  w[2] = ((-1.5f * f + 2.0f) * f + 0.5f) * f;
  w[3] = (0.5f * f - 0.5f) * f * f;
}

// Rounds a resampled channel to a byte.
std::uint8_t roundByte(float v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

Image rotateAny(const Image& src, double degrees, Color background, Interpolation ip) {
  const Rect& b = src.Bounds();
  const std::int64_t w = b.Dx(), h = b.Dy();
  const double rad = degrees * std::numbers::pi / 180;
  const double cs = std::cos(rad), sn = std::sin(rad);
  const double xoff = w / 2.0 - 0.5, yoff = h / 2.0 - 0.5;

  // A visual counter-clockwise turn with y pointing down maps (x, y) around
  // the centre to (x cos + y sin, -x sin + y cos).
  double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
  for (const auto& [cx, cy] :
       {std::pair{-xoff, -yoff}, std::pair{w - 1 - xoff, -yoff}, std::pair{-xoff, h - 1 - yoff},
        std::pair{w - 1 - xoff, h - 1 - yoff}}) {
    const double tx = cx * cs + cy * sn, ty = -cx * sn + cy * cs;
    minX = std::min(minX, tx), maxX = std::max(maxX, tx);
    minY = std::min(minY, ty), maxY = std::max(maxY, ty);
  }
  const std::int64_t ow = turnedSide(maxX - minX), oh = turnedSide(maxY - minY);
  Image out(ow, oh);

  // The source as float quadruples with a border of background wide enough
  // that every tap of a sample that is not wholly outside lands in it.
  constexpr std::int64_t kPad = 3;
  const std::int64_t pw = w + 2 * kPad, ph = h + 2 * kPad;
  const auto bg8 = background.Store();
  const v4 bg{static_cast<float>(bg8[0]), static_cast<float>(bg8[1]), static_cast<float>(bg8[2]),
              static_cast<float>(bg8[3])};
  std::vector<v4> pad(static_cast<std::size_t>(pw * ph), bg);
  for (std::int64_t y = 0; y < h; ++y) {
    const std::uint8_t* s = src.Pix() + y * src.Stride();
    v4* p = &pad[static_cast<std::size_t>((y + kPad) * pw + kPad)];
    for (std::int64_t x = 0; x < w; ++x, s += 4) {
      p[x] = v4{static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]),
                static_cast<float>(s[3])};
    }
  }
  auto tap = [&](std::int64_t x, std::int64_t y) -> const v4& {
    return pad[static_cast<std::size_t>((y + kPad) * pw + x + kPad)];
  };

  const double oxoff = ow / 2.0 - 0.5, oyoff = oh / 2.0 - 0.5;
  for (std::int64_t oy = 0; oy < oh; ++oy) {
    std::uint8_t* d = out.Pix() + oy * out.Stride();
    for (std::int64_t ox = 0; ox < ow; ++ox, d += 4) {
      const double dx = ox - oxoff, dy = oy - oyoff;
      const double sx = dx * cs - dy * sn + xoff, sy = dx * sn + dy * cs + yoff;
      if (!(sx >= -2 && sy >= -2 && sx <= w + 1 && sy <= h + 1)) {
        std::memcpy(d, bg8.data(), 4);
        continue;
      }
      v4 acc{0, 0, 0, 0};
      if (ip == Interpolation::NearestNeighbor) {
        acc = tap(static_cast<std::int64_t>(std::floor(sx + 0.5)),
                  static_cast<std::int64_t>(std::floor(sy + 0.5)));
      } else {
        const std::int64_t ix = static_cast<std::int64_t>(std::floor(sx));
        const std::int64_t iy = static_cast<std::int64_t>(std::floor(sy));
        const double fx = sx - static_cast<double>(ix), fy = sy - static_cast<double>(iy);
        float wx[4], wy[4];
        int first, n;
        if (ip == Interpolation::Linear) {
          first = 0, n = 2;
          wx[0] = static_cast<float>(1 - fx), wx[1] = static_cast<float>(fx);
          wy[0] = static_cast<float>(1 - fy), wy[1] = static_cast<float>(fy);
        } else {
          first = -1, n = 4;
          cubicWeights(static_cast<float>(fx), wx);
          cubicWeights(static_cast<float>(fy), wy);
        }
        for (int j = 0; j < n; ++j) {
          const v4* row = &tap(ix + first, iy + first + j);
          v4 r{0, 0, 0, 0};
          for (int i = 0; i < n; ++i) r += wx[i] * row[i];
          acc += wy[j] * r;
        }
      }
      d[3] = roundByte(acc[3]);
      for (int c = 0; c < 3; ++c) d[c] = std::min(roundByte(acc[c]), d[3]);
    }
  }
  return out;
}

}  // namespace

Filter BrightnessFilter(float percent) {
  const double shift = std::clamp(static_cast<double>(percent), -100.0, 100.0) / 100;
  return [shift](const Image& src) {
    return mapStraight(src, [shift](int, double v) { return v + shift; });
  };
}

Filter ColorBalanceFilter(float red, float green, float blue) {
  const double f[3] = {1 + std::clamp(static_cast<double>(red), -100.0, 500.0) / 100,
                       1 + std::clamp(static_cast<double>(green), -100.0, 500.0) / 100,
                       1 + std::clamp(static_cast<double>(blue), -100.0, 500.0) / 100};
  return [r = f[0], g = f[1], b = f[2]](const Image& src) {
    return mapStraight(src, [&](int c, double v) { return v * (c == 0 ? r : c == 1 ? g : b); });
  };
}

Filter RotateFilter(float degrees, Color background, Interpolation interpolation) {
  return [degrees, background, interpolation](const Image& src) {
    const Rect& b = src.Bounds();
    double a = std::isfinite(degrees) ? std::fmod(static_cast<double>(degrees), 360.0) : 0.0;
    if (a < 0) a += 360;
    if (b.Empty() || a == 0)
      return mapPixels(src, [](const std::uint8_t* s, std::uint8_t* d) { std::memcpy(d, s, 4); });
    if (a == 90 || a == 180 || a == 270) return quarterTurn(src, static_cast<int>(a / 90));
    return rotateAny(src, a, background, interpolation);
  };
}

Filter ResizeFilter(std::int64_t w, std::int64_t h) {
  w = std::clamp<std::int64_t>(w, 0, kMaxImageSide);
  h = std::clamp<std::int64_t>(h, 0, kMaxImageSide);
  return [w, h](const Image& src) {
    Image out(w, h);
    const Rect& b = src.Bounds();
    if (out.Bounds().Empty() || b.Empty()) return out;
    stbir_resize_uint8_generic(src.Pix(), static_cast<int>(b.Dx()), static_cast<int>(b.Dy()),
                               static_cast<int>(src.Stride()), out.Pix(), static_cast<int>(w),
                               static_cast<int>(h), static_cast<int>(out.Stride()), 4, 3,
                               STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                               STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
    limitToAlpha(out);
    return out;
  };
}

Filter FlipHorizontalFilter() {
  return [](const Image& src) {
    const Rect& b = src.Bounds();
    Image out(b.Dx(), b.Dy());
    for (std::int64_t y = 0; y < b.Dy(); ++y) {
      for (std::int64_t x = 0; x < b.Dx(); ++x) {
        std::memcpy(out.Pix() + y * out.Stride() + x * 4,
                    src.Pix() + y * src.Stride() + (b.Dx() - 1 - x) * 4, 4);
      }
    }
    return out;
  };
}

Filter FlipVerticalFilter() {
  return [](const Image& src) {
    const Rect& b = src.Bounds();
    Image out(b.Dx(), b.Dy());
    for (std::int64_t y = 0; y < b.Dy(); ++y) {
      std::memcpy(out.Pix() + y * out.Stride(), src.Pix() + (b.Dy() - 1 - y) * src.Stride(),
                  static_cast<std::size_t>(b.Dx() * 4));
    }
    return out;
  };
}

}  // namespace vorn::render
