/*
 * Implements the header's modifications as closures that keep their settings by value. Brighten,
 * ColorBalance, the rotations and the flips wrap Filter values into one chain through
 * FilterModification, and Scale also ends in a filter. CutRound, CutRel, Fade, ApplyColor and
 * FillMask build a new image themselves, mostly through perPixel, which starts every result at the
 * origin. Each closure only reads its input and returns a fresh Image. A non-finite Scale or
 * CutRel argument logs an error and returns the 1 by 1 image from emptyPixel.
 */
#include "vorn/render/mods.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "vorn/alg/numeric.h"
#include "vorn/dlog/dlog.h"

namespace vorn::render {
namespace {

// A computed side length, clamped to what an image may hold.
std::int64_t clampSide(double v) {
  // The clamp runs in double before the cast, so a product such as 1e300 * 4 never reaches an
  // integer conversion. A negative size, for example -2 * 8, becomes 0.
  return static_cast<std::int64_t>(std::clamp(v, 0.0, static_cast<double>(kMaxImageSide)));
}

Image emptyPixel() {
  return Image(1, 1);
}

// A W by H image at the origin, filled by f(x, y) -> Color.
template <class F>
Image perPixel(const Image& in, F f) {
  // The sides are MaxX and MaxY, not Dx and Dy, so an input whose bounds start away from the
  // origin is still read from 0. A negative maximum gives an empty result.
  const std::int64_t w = std::max<std::int64_t>(in.Bounds().MaxX, 0);
  const std::int64_t h = std::max<std::int64_t>(in.Bounds().MaxY, 0);
  Image out(w, h);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) out.Set(x, y, f(in.At(x, y)));
  }
  return out;
}

}  // namespace

Modification FilterModification(std::vector<Filter> filters) {
  return [filters = std::move(filters)](const Image& in) {
    // With no filters the closure still returns a new copy rather than the input, and both
    // branches yield Image, so the lambda's return type stays single.
    if (filters.empty()) return perPixel(in, [](Color c) { return c; });
    Image img = filters.front()(in);
    for (std::size_t i = 1; i < filters.size(); ++i) img = filters[i](img);
    return img;
  };
}

Modification Brighten(float brightenBy) {
  return FilterModification({BrightnessFilter(brightenBy)});
}

Modification ColorBalance(float r, float g, float b) {
  return FilterModification({ColorBalanceFilter(r, g, b)});
}

Modification Rotate(std::int64_t degrees) {
  return RotateInterpolated(degrees, Interpolation::Cubic);
}

Modification RotateInterpolated(std::int64_t degrees, Interpolation interpolation) {
  return FilterModification(
      {RotateFilter(static_cast<float>(degrees), Transparent, interpolation)});
}

Modification Scale(double xRatio, double yRatio) {
  return [xRatio, yRatio](const Image& in) {
    if (!std::isfinite(xRatio) || !std::isfinite(yRatio)) {
      dlog::Error("Scale ratios must be finite, got", xRatio, yRatio);
      return emptyPixel();
    }
    // The size is floored, so a ratio of 0.5 on 33 pixels gives floor(16.5) = 16.
    const auto w = clampSide(std::floor(xRatio * static_cast<double>(in.Bounds().MaxX)));
    const auto h = clampSide(std::floor(yRatio * static_cast<double>(in.Bounds().MaxY)));
    return ResizeFilter(w, h)(in);
  };
}

const Modification FlipX = FilterModification({FlipHorizontalFilter()});
const Modification FlipY = FilterModification({FlipVerticalFilter()});

Modification CutRound(double xOff, double yOff) {
  return [xOff, yOff](const Image& in) {
    const Rect b = in.Bounds();
    // This copy keeps the input's own bounds, unlike perPixel, so the corners are taken from MinX,
    // MinY, MaxX and MaxY.
    Image out(b);
    for (std::int64_t y = b.MinY; y < b.MaxY; ++y) {
      for (std::int64_t x = b.MinX; x < b.MaxX; ++x) out.SetRGBA(x, y, in.RGBAAt(x, y));
    }
    const double w = static_cast<double>(b.MaxX), h = static_cast<double>(b.MaxY);
    struct Corner {
      std::int64_t cx, cy, dx, dy;
    };
    // Each corner pairs its point with the direction leading into the image. For example, the
    // bottom-left corner (MinX, MaxY) steps right with dx 1 and up with dy -1.
    const Corner corners[] = {{b.MinX, b.MinY, 1, 1},
                              {b.MinX, b.MaxY, 1, -1},
                              {b.MaxX, b.MaxY, -1, -1},
                              {b.MaxX, b.MinY, -1, 1}};
    for (const Corner& k : corners) {
      const double cx = static_cast<double>(k.cx), cy = static_cast<double>(k.cy);
      // The curve is a quadratic Bezier. It runs from p0 on the corner's horizontal edge, through
      // the control point p1 at the corner, to p2 on the vertical edge. With xOff 0.4 on a width
      // of 12, the top-left curve starts 4.8 pixels right of the corner.
      const double p0x = cx + w * static_cast<double>(k.dx) * xOff, p0y = cy;
      const double p1x = cx, p1y = cy;
      const double p2x = cx, p2y = cy + h * static_cast<double>(k.dy) * yOff;
      // The step is accumulated, as the curve has always been sampled: 100
      // samples from r = 0.
      for (double r = 0; r < 1; r += 0.01) {
        const double t = 1 - r;
        const std::int64_t x =
            alg::TruncToInt64(std::round((p0x * t + p1x * r) * t + (p1x * t + p2x * r) * r));
        std::int64_t y =
            alg::TruncToInt64(std::round((p0y * t + p1y * r) * t + (p1y * t + p2y * r) * r));
        // From each curve point, pixels are cleared back towards the corner's horizontal edge by
        // stepping against dy until y leaves MinY..MaxY. This clears the whole area between the
        // curve and the edge.
        for (; y >= b.MinY && y <= b.MaxY; y -= k.dy) out.Set(x, y, Transparent);
      }
    }
    return out;
  };
}

Modification CutRel(double relWidth, double relHeight) {
  return [relWidth, relHeight](const Image& in) {
    if (!std::isfinite(relWidth) || !std::isfinite(relHeight)) {
      dlog::Error("CutRel fractions must be finite, got", relWidth, relHeight);
      return emptyPixel();
    }
    // The size is rounded, not floored as in Scale, so 0.5 * 31 = 15.5 gives 16. Reads past the
    // input come back transparent and form the margin.
    const auto w = clampSide(std::round(relWidth * static_cast<double>(in.Bounds().MaxX)));
    const auto h = clampSide(std::round(relHeight * static_cast<double>(in.Bounds().MaxY)));
    Image out(w, h);
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) out.SetRGBA(x, y, in.RGBAAt(x, y));
    }
    return out;
  };
}

Modification Fade(std::int64_t alpha) {
  // Multiplying by 257 lifts the 8-bit alpha to the 16-bit range. Fade(100) takes 25700 off 65535,
  // leaving 39835, whose high byte is 155. An out-of-range alpha takes the largest value, so every
  // alpha falls to 0.
  const std::uint32_t d =
      alpha < 0 || alpha > 255 ? 0xffffffffu : static_cast<std::uint32_t>(257 * alpha);
  return [d](const Image& in) {
    return perPixel(in, [d](Color c) {
      // The comparison keeps the unsigned subtraction from wrapping. Because c.R, c.G and c.B are
      // premultiplied but passed as straight channels, even Fade(0) halves a pixel of 128 at alpha
      // 128 to 64.
      const std::uint32_t a = d <= c.A ? c.A - d : 0;
      return Color::NRGBA64(c.R, c.G, c.B, a);
    });
  };
}

Modification ApplyColor(Color c) {
  return [c](const Image& in) {
    return perPixel(in, [&c](Color p) {
      // Returning early for transparent pixels also keeps sum above zero when c.A is 0 too.
      if (p.A == 0) return Transparent;
      // The 64-bit products hold values near 65535 squared. For a red tint at alpha 200 (taken as
      // 51400) on opaque white, green becomes 65535 * 65535 / 116935, about 36728, whose high byte
      // is 143.
      const std::uint64_t ca = c.A, a = p.A, sum = ca + a;
      auto mix = [&](std::uint64_t tint, std::uint64_t own) {
        return static_cast<std::uint32_t>((tint * ca + own * a) / sum);
      };
      return Color{mix(c.R, p.R), mix(c.G, p.G), mix(c.B, p.B), p.A};
    });
  };
}

Modification FillMask(const Image& img) {
  return [img](const Image& in) {
    Image out = perPixel(in, [](Color c) { return c; });
    const std::int64_t w = img.Bounds().MaxX, h = img.Bounds().MaxY;
    // The loops cover the mask's extent, not the input's. Where the mask is smaller, transparent
    // input pixels outside it stay transparent.
    for (std::int64_t y = 0; y < h; ++y) {
      for (std::int64_t x = 0; x < w; ++x) {
        if (in.At(x, y).A == 0) out.Set(x, y, img.At(x, y));
      }
    }
    return out;
  };
}

}  // namespace vorn::render
