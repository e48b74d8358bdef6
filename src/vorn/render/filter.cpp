#include "vorn/render/filter.h"

#include <stb_image_resize.h>

#include <algorithm>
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
  return mapPixels(src, [&](const std::uint8_t* s, std::uint8_t* d) {
    const double a = s[3];
    d[3] = s[3];
    if (s[3] == 0) return;
    for (int c = 0; c < 3; ++c) {
      const double straight = std::min(1.0, s[c] / a);
      d[c] = clampByte(std::clamp(f(c, straight), 0.0, 1.0) * a);
    }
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

double cubicWeight(double d) {
  d = std::abs(d);
  if (d < 1) return (1.5 * d - 2.5) * d * d + 1;
  if (d < 2) return ((-0.5 * d + 2.5) * d - 4) * d + 2;
  return 0;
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

  // The source in floats with a one-pixel border of background; taps beyond
  // the border are clamped onto it.
  const std::int64_t pw = w + 2, ph = h + 2;
  const auto bg8 = background.Store();
  std::vector<float> pad(static_cast<std::size_t>(pw * ph * 4));
  for (std::int64_t y = 0; y < ph; ++y) {
    for (std::int64_t x = 0; x < pw; ++x) {
      float* p = &pad[static_cast<std::size_t>((y * pw + x) * 4)];
      const bool inside = x >= 1 && x <= w && y >= 1 && y <= h;
      const std::uint8_t* s =
          inside ? src.Pix() + (x - 1) * 4 + (y - 1) * src.Stride() : bg8.data();
      for (int c = 0; c < 4; ++c) p[c] = s[c];
    }
  }
  auto tap = [&](std::int64_t x, std::int64_t y) {
    x = std::clamp<std::int64_t>(x + 1, 0, pw - 1);
    y = std::clamp<std::int64_t>(y + 1, 0, ph - 1);
    return &pad[static_cast<std::size_t>((y * pw + x) * 4)];
  };

  const double oxoff = ow / 2.0 - 0.5, oyoff = oh / 2.0 - 0.5;
  for (std::int64_t oy = 0; oy < oh; ++oy) {
    std::uint8_t* d = out.Pix() + oy * out.Stride();
    for (std::int64_t ox = 0; ox < ow; ++ox, d += 4) {
      const double dx = ox - oxoff, dy = oy - oyoff;
      const double sx = dx * cs - dy * sn + xoff, sy = dx * sn + dy * cs + yoff;
      if (sx < -2 || sy < -2 || sx > w + 1 || sy > h + 1) {
        std::memcpy(d, bg8.data(), 4);
        continue;
      }
      double acc[4] = {0, 0, 0, 0};
      if (ip == Interpolation::NearestNeighbor) {
        const float* p = tap(static_cast<std::int64_t>(std::floor(sx + 0.5)),
                             static_cast<std::int64_t>(std::floor(sy + 0.5)));
        for (int c = 0; c < 4; ++c) acc[c] = p[c];
      } else {
        const std::int64_t ix = static_cast<std::int64_t>(std::floor(sx));
        const std::int64_t iy = static_cast<std::int64_t>(std::floor(sy));
        const double fx = sx - ix, fy = sy - iy;
        double wx[4], wy[4];
        int first, n;
        if (ip == Interpolation::Linear) {
          first = 0, n = 2;
          wx[0] = 1 - fx, wx[1] = fx, wy[0] = 1 - fy, wy[1] = fy;
        } else {
          first = -1, n = 4;
          for (int k = 0; k < 4; ++k) {
            wx[k] = cubicWeight(fx - (k - 1));
            wy[k] = cubicWeight(fy - (k - 1));
          }
        }
        for (int j = 0; j < n; ++j) {
          double row[4] = {0, 0, 0, 0};
          for (int i = 0; i < n; ++i) {
            const float* p = tap(ix + first + i, iy + first + j);
            for (int c = 0; c < 4; ++c) row[c] += wx[i] * p[c];
          }
          for (int c = 0; c < 4; ++c) acc[c] += wy[j] * row[c];
        }
      }
      d[3] = clampByte(acc[3]);
      for (int c = 0; c < 3; ++c) d[c] = std::min(clampByte(acc[c]), d[3]);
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
