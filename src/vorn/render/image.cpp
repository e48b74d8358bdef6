#include "vorn/render/image.h"

#include <algorithm>
#include <cstring>

namespace vorn::render {

Rect Rect::Intersect(const Rect& o) const {
  Rect r{std::max(MinX, o.MinX), std::max(MinY, o.MinY), std::min(MaxX, o.MaxX),
         std::min(MaxY, o.MaxY)};
  if (r.Empty()) return {};
  return r;
}

Image::Image(std::int64_t w, std::int64_t h)
    : Image(Rect{0, 0, std::max<std::int64_t>(w, 0), std::max<std::int64_t>(h, 0)}) {}

Image::Image(Rect bounds) : bounds_(bounds) {
  if (bounds_.Empty()) {
    // Keep a size of 0 on an axis visible in the bounds, but never a negative one.
    bounds_.MaxX = std::max(bounds_.MaxX, bounds_.MinX);
    bounds_.MaxY = std::max(bounds_.MaxY, bounds_.MinY);
    return;
  }
  stride_ = bounds_.Dx() * 4;
  const auto size = static_cast<std::size_t>(stride_ * bounds_.Dy());
  buf_ = std::make_shared_for_overwrite<std::uint8_t[]>(size);
  std::memset(buf_.get(), 0, size);
  pix_ = buf_.get();
}

Color Image::At(std::int64_t x, std::int64_t y) const {
  if (!In(x, y)) return Transparent;
  const std::uint8_t* p = pix_ + PixOffset(x, y);
  return Color::RGBA(p[0], p[1], p[2], p[3]);
}

void Image::Set(std::int64_t x, std::int64_t y, Color c) {
  SetRGBA(x, y, c.Store());
}

std::array<std::uint8_t, 4> Image::RGBAAt(std::int64_t x, std::int64_t y) const {
  if (!In(x, y)) return {0, 0, 0, 0};
  const std::uint8_t* p = pix_ + PixOffset(x, y);
  return {p[0], p[1], p[2], p[3]};
}

void Image::SetRGBA(std::int64_t x, std::int64_t y, std::array<std::uint8_t, 4> p) {
  if (!In(x, y)) return;
  std::memcpy(pix_ + PixOffset(x, y), p.data(), 4);
}

Image Image::SubImage(Rect r) const {
  Image sub;
  r = r.Intersect(bounds_);
  if (r.Empty()) return sub;
  sub.buf_ = buf_;
  sub.pix_ = pix_ + PixOffset(r.MinX, r.MinY);
  sub.stride_ = stride_;
  sub.bounds_ = r;
  return sub;
}

namespace {

// One row of premultiplied "over": d = d * (1 - sa) + s, with the 16-bit
// arithmetic of the colour model, ((d * (65535 - 257 sa) * 257) / 65535 +
// 257 s) >> 8, computed as t + floor(2t / 255) + 257 s with t = d (255 - sa).
// Opaque and fully transparent source pixels take the short ways.
void overRow(std::uint8_t* d, const std::uint8_t* s, std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i, d += 4, s += 4) {
    const std::uint32_t sa = s[3];
    if (sa == 255) {
      std::memcpy(d, s, 4);
      continue;
    }
    if (sa == 0) continue;
    const std::uint32_t inv = 255 - sa;
    for (int c = 0; c < 4; ++c) {
      const std::uint32_t t = d[c] * inv;
      d[c] = static_cast<std::uint8_t>((t + ((2 * t * 32897u) >> 23) + 257u * s[c]) >> 8);
    }
  }
}

}  // namespace

void ShinyDraw(Image& dst, const Image& src, std::int64_t x, std::int64_t y) {
  // No image reaches this far; returning early keeps the sums below in range.
  constexpr std::int64_t kFar = std::int64_t{1} << 40;
  if (x > kFar || x < -kFar || y > kFar || y < -kFar) return;
  const Rect& sb = src.Bounds();
  const Rect moved{sb.MinX + x, sb.MinY + y, sb.MaxX + x, sb.MaxY + y};
  const Rect r = moved.Intersect(dst.Bounds());
  if (r.Empty()) return;
  const std::int64_t n = r.Dx();
  for (std::int64_t row = r.MinY; row < r.MaxY; ++row) {
    overRow(dst.Pix() + dst.PixOffset(r.MinX, row), src.Pix() + src.PixOffset(r.MinX - x, row - y),
            n);
  }
}

}  // namespace vorn::render
