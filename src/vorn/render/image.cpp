#include "vorn/render/image.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "vorn/alg/cpu.h"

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
  // calloc rather than clearing by hand: a large image gets fresh pages from
  // the system, which come zeroed, and calloc knows not to clear them again.
  auto* p = static_cast<std::uint8_t*>(std::calloc(size, 1));
  if (p == nullptr) throw std::bad_alloc();
  buf_ = std::shared_ptr<std::uint8_t[]>(p, [](std::uint8_t* q) { std::free(q); });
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

// Premultiplied "over", d = s + d * (1 - sa), in the colour model's 16-bit
// arithmetic: ((d * (65535 - 257 sa) * 257) / 65535 + 257 s) >> 8. With
// v = d (255 - sa) + 255 s that is floor(257 v / 65280). A colour channel
// above its alpha (not a valid premultiplied colour) clamps at 255.
#if defined(__SSE2__)
// floor(257 v / 65280) for every v a 16-bit lane can hold (saturated) equals
// mulhi(v, 33025) >> 7, clamped by the final pack.
inline __m128i overDivide(__m128i v) {
  return _mm_srli_epi16(_mm_mulhi_epu16(v, _mm_set1_epi16(static_cast<short>(33025))), 7);
}

// Two pixels widened to 16-bit lanes.
inline __m128i overWide(__m128i d, __m128i s) {
  const __m128i sa = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF);
  const __m128i inv = _mm_sub_epi16(_mm_set1_epi16(255), sa);
  const __m128i t = _mm_mullo_epi16(d, inv);
  const __m128i s255 = _mm_sub_epi16(_mm_slli_epi16(s, 8), s);
  return overDivide(_mm_adds_epu16(t, s255));
}

inline __m128i over4(__m128i dv, __m128i sv) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = overWide(_mm_unpacklo_epi8(dv, zero), _mm_unpacklo_epi8(sv, zero));
  const __m128i hi = overWide(_mm_unpackhi_epi8(dv, zero), _mm_unpackhi_epi8(sv, zero));
  return _mm_packus_epi16(lo, hi);
}

// One colour over four pixels: inv holds 255 - sa and s255 255 s in the
// 16-bit lanes of two pixels.
inline __m128i fill4(__m128i dv, __m128i inv, __m128i s255) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(dv, zero), inv);
  const __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(dv, zero), inv);
  return _mm_packus_epi16(overDivide(_mm_adds_epu16(lo, s255)),
                          overDivide(_mm_adds_epu16(hi, s255)));
}

inline __m128i load4(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

inline void store4(std::uint8_t* p, __m128i v) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

// fill4's inv and s255 for the pixel word.
struct fillColour {
  __m128i inv, s255;
};

inline fillColour fillColourOf(std::uint32_t word) {
  const __m128i s16 =
      _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(word)), _mm_setzero_si128());
  return {
      _mm_sub_epi16(_mm_set1_epi16(255), _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF)),
      _mm_sub_epi16(_mm_slli_epi16(s16, 8), s16)};
}

// The last k (1 to 3) pixels at p as a block of four, the rest zero.
inline __m128i loadTail(const std::uint8_t* p, std::int64_t k) {
  std::uint32_t last;
  std::memcpy(&last, p + (k - 1) * 4, 4);
  if (k == 1) return _mm_cvtsi32_si128(static_cast<int>(last));
  const __m128i two = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  if (k == 2) return two;
  return _mm_unpacklo_epi64(two, _mm_cvtsi32_si128(static_cast<int>(last)));
}

inline void storeTail(std::uint8_t* p, __m128i v, std::int64_t k) {
  if (k >= 2) _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v);
  if (k == 2) return;
  const auto last =
      static_cast<std::uint32_t>(_mm_cvtsi128_si32(k == 1 ? v : _mm_srli_si128(v, 8)));
  std::memcpy(p + (k - 1) * 4, &last, 4);
}

// One colour over the n pixels at d, four at a time. A row of four or more
// ends with a block flush with its end, worked out from the pixels as they
// were before any store: where it overlaps the block before it, both give
// the same values.
inline void fillFours(std::uint8_t* d, std::int64_t n, const fillColour& c) {
  if (n < 4) {
    if (n > 0) storeTail(d, fill4(loadTail(d, n), c.inv, c.s255), n);
    return;
  }
  std::uint8_t* const end = d + (n - 4) * 4;
  const __m128i last = fill4(load4(end), c.inv, c.s255);
  for (; d < end; d += 16) store4(d, fill4(load4(d), c.inv, c.s255));
  store4(end, last);
}

#if defined(VORN_HAS_AVX2_PATH)
// The same arithmetic on eight pixels at a time, for processors that have
// AVX2. Each loop does the whole blocks of eight and answers how many pixels
// it did; the rest go through the loops above.

__attribute__((target("avx2"))) inline __m256i overDivide8(__m256i v) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(33025))), 7);
}

// overWide on four pixels.
__attribute__((target("avx2"))) inline __m256i overWide8(__m256i d, __m256i s) {
  const __m256i sa = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
  const __m256i t = _mm256_mullo_epi16(d, _mm256_sub_epi16(_mm256_set1_epi16(255), sa));
  const __m256i s255 = _mm256_sub_epi16(_mm256_slli_epi16(s, 8), s);
  return overDivide8(_mm256_adds_epu16(t, s255));
}

// The eight source pixels at s over the eight at d. A block of transparent
// pixels leaves d as it is and answers false; an opaque block is copied.
__attribute__((target("avx2"))) inline bool over8(const std::uint8_t* d, const std::uint8_t* s,
                                                  __m256i& out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(sv, zero)) == -1) return false;
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(sv, alphaMask), alphaMask)) == -1) {
    out = sv;
    return true;
  }
  const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i lo = overWide8(_mm256_unpacklo_epi8(dv, zero), _mm256_unpacklo_epi8(sv, zero));
  const __m256i hi = overWide8(_mm256_unpackhi_epi8(dv, zero), _mm256_unpackhi_epi8(sv, zero));
  out = _mm256_packus_epi16(lo, hi);
  return true;
}

// OverRow of eight or more pixels, eight at a time, ending with an
// overlapping block as in fillFours.
__attribute__((target("avx2"))) void overRow8(std::uint8_t* d, const std::uint8_t* s,
                                              std::int64_t n) {
  std::uint8_t* const end = d + (n - 8) * 4;
  __m256i last, v;
  const bool storeLast = over8(end, s + (n - 8) * 4, last);
  for (; d < end; d += 32, s += 32) {
    if (over8(d, s, v)) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), v);
  }
  if (storeLast) _mm256_storeu_si256(reinterpret_cast<__m256i*>(end), last);
}

// One colour over the eight pixels at d, answered: inv8 and s8 as inv and
// s255 of fill4, in both halves.
__attribute__((target("avx2"))) inline __m256i fill8(const std::uint8_t* d, __m256i inv8,
                                                     __m256i s8) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i lo = _mm256_mullo_epi16(_mm256_unpacklo_epi8(dv, zero), inv8);
  const __m256i hi = _mm256_mullo_epi16(_mm256_unpackhi_epi8(dv, zero), inv8);
  return _mm256_packus_epi16(overDivide8(_mm256_adds_epu16(lo, s8)),
                             overDivide8(_mm256_adds_epu16(hi, s8)));
}

// One colour over the n pixels at d, eight at a time, a row of eight or
// more ending with an overlapping block as in fillFours.
__attribute__((target("avx2"))) inline void fillEights(std::uint8_t* d, std::int64_t n,
                                                       const fillColour& c) {
  if (n < 8) {
    fillFours(d, n, c);
    return;
  }
  const __m256i inv8 = _mm256_broadcastsi128_si256(c.inv);
  const __m256i s8 = _mm256_broadcastsi128_si256(c.s255);
  std::uint8_t* const end = d + (n - 8) * 4;
  const __m256i last = fill8(end, inv8, s8);
  for (; d < end; d += 32) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), fill8(d, inv8, s8));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(end), last);
}

// OverFillRuns of a translucent colour, all runs in one call.
__attribute__((target("avx2"))) void fillRuns8(std::uint8_t* corner, std::int64_t stride,
                                               std::span<const PixelRun> runs,
                                               const fillColour& c) {
  for (const PixelRun& r : runs) fillEights(corner + r.Y * stride + r.X * 4, r.N, c);
}

#endif
#else
inline std::uint8_t overByte(std::uint32_t d, std::uint32_t s, std::uint32_t sa) {
  const std::uint32_t v = d * (255 - sa) + 255 * s;
  return static_cast<std::uint8_t>(std::min<std::uint32_t>(255, v * 257 / 65280));
}

inline void overPixel(std::uint8_t* d, const std::uint8_t* s) {
  std::uint32_t px;
  std::memcpy(&px, s, 4);
  if (px == 0) return;
  const std::uint32_t sa = s[3];
  if (sa == 255) {
    std::memcpy(d, s, 4);
    return;
  }
  for (int c = 0; c < 4; ++c) d[c] = overByte(d[c], s[c], sa);
}
#endif

}  // namespace

void OverRow(std::uint8_t* d, const std::uint8_t* s, std::int64_t n) {
#if defined(__SSE2__)
#if defined(VORN_HAS_AVX2_PATH)
  if (alg::hasAvx2 && n >= 8) {
    overRow8(d, s, n);
    return;
  }
#endif
  if (n < 4) {
    // Transparent padding leaves the padded pixels as they are.
    if (n > 0) storeTail(d, over4(loadTail(d, n), loadTail(s, n)), n);
    return;
  }
  // Four at a time, ending with an overlapping block as in fillFours.
  const __m128i zero = _mm_setzero_si128();
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const auto block = [&](const std::uint8_t* dp, const std::uint8_t* sp, __m128i& out) {
    const __m128i sv = load4(sp);
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(sv, zero)) == 0xFFFF) return false;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, alphaMask), alphaMask)) == 0xFFFF) {
      out = sv;
      return true;
    }
    out = over4(load4(dp), sv);
    return true;
  };
  std::uint8_t* const end = d + (n - 4) * 4;
  __m128i last, v;
  const bool storeLast = block(end, s + (n - 4) * 4, last);
  for (; d < end; d += 16, s += 16) {
    if (block(d, s, v)) store4(d, v);
  }
  if (storeLast) store4(end, last);
#else
  for (std::int64_t i = 0; i < n; ++i, d += 4, s += 4) overPixel(d, s);
#endif
}

void OverFillRow(std::uint8_t* d, std::array<std::uint8_t, 4> px, std::int64_t n) {
  std::uint32_t word;
  std::memcpy(&word, px.data(), 4);
  if (word == 0 || n <= 0) return;
#if defined(__SSE2__)
  if (px[3] == 255) {
    const __m128i sv = _mm_set1_epi32(static_cast<int>(word));
    std::int64_t i = 0;
    for (; i + 4 <= n; i += 4, d += 16) store4(d, sv);
    for (; i < n; ++i, d += 4) std::memcpy(d, px.data(), 4);
    return;
  }
  const fillColour c = fillColourOf(word);
#if defined(VORN_HAS_AVX2_PATH)
  if (alg::hasAvx2) {
    fillEights(d, n, c);
    return;
  }
#endif
  fillFours(d, n, c);
#else
  for (std::int64_t i = 0; i < n; ++i, d += 4) overPixel(d, px.data());
#endif
}

void OverFillRuns(std::uint8_t* corner, std::int64_t stride, std::span<const PixelRun> runs,
                  std::array<std::uint8_t, 4> px) {
#if defined(VORN_HAS_AVX2_PATH)
  if (alg::hasAvx2 && px[3] != 255) {
    std::uint32_t word;
    std::memcpy(&word, px.data(), 4);
    if (word == 0) return;
    fillRuns8(corner, stride, runs, fillColourOf(word));
    return;
  }
#endif
  for (const PixelRun& r : runs) OverFillRow(corner + r.Y * stride + r.X * 4, px, r.N);
}

namespace {

// No image reaches this far; returning early keeps the sums below in range.
bool far(std::int64_t x, std::int64_t y) {
  constexpr std::int64_t kFar = std::int64_t{1} << 40;
  return x > kFar || x < -kFar || y > kFar || y < -kFar;
}

// The part [x0, x1) of row y inside dst; empty (x0 >= x1) when none is.
struct span {
  std::int64_t x0, x1;
};

span clipRun(const Image& dst, std::int64_t x, std::int64_t y, std::int64_t n) {
  const Rect& b = dst.Bounds();
  if (n <= 0 || y < b.MinY || y >= b.MaxY) return {0, 0};
  return {std::max(x, b.MinX), std::min(x + n, b.MaxX)};
}

}  // namespace

void ShinyDraw(Image& dst, const Image& src, std::int64_t x, std::int64_t y) {
  if (far(x, y)) return;
  const Rect& sb = src.Bounds();
  const Rect moved{sb.MinX + x, sb.MinY + y, sb.MaxX + x, sb.MaxY + y};
  const Rect r = moved.Intersect(dst.Bounds());
  if (r.Empty()) return;
  const std::int64_t n = r.Dx();
  for (std::int64_t row = r.MinY; row < r.MaxY; ++row) {
    OverRow(dst.Pix() + dst.PixOffset(r.MinX, row), src.Pix() + src.PixOffset(r.MinX - x, row - y),
            n);
  }
}

void ShinyDrawRun(Image& dst, std::int64_t x, std::int64_t y, std::int64_t u, std::int64_t v,
                  const std::uint8_t* px, std::int64_t n) {
  if (far(x, y)) return;
  const std::int64_t rx = x + u, ry = y + v;
  const auto [x0, x1] = clipRun(dst, rx, ry, n);
  if (x0 >= x1) return;
  OverRow(dst.Pix() + dst.PixOffset(x0, ry), px + (x0 - rx) * 4, x1 - x0);
}

void ShinyFillRun(Image& dst, std::int64_t x, std::int64_t y, std::int64_t u, std::int64_t v,
                  std::array<std::uint8_t, 4> px, std::int64_t n) {
  if (far(x, y)) return;
  const std::int64_t rx = x + u, ry = y + v;
  const auto [x0, x1] = clipRun(dst, rx, ry, n);
  if (x0 < x1) OverFillRow(dst.Pix() + dst.PixOffset(x0, ry), px, x1 - x0);
}

}  // namespace vorn::render
