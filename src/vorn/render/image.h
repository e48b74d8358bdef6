// The picture type of the engine: an RGBA image with 8-bit premultiplied
// channels, a row stride and a bounds rectangle, and the blit every sprite
// reaches a buffer through.
//
//   auto img = std::make_shared<render::Image>(16, 16);
//   img->Set(3, 4, render::Color::NRGBA(255, 0, 0, 128));
//   render::ShinyDraw(screen, *img, 10, 20);
//
// Image records are cheap values: copying one shares its pixel buffer (so do
// sub-images). Modifications never write their input; they return new images.
// Code that writes pixels in place changes every record sharing the buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace vorn::render {

// A half-open rectangle [MinX, MaxX) x [MinY, MaxY).
struct Rect {
  std::int64_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;

  std::int64_t Dx() const { return MaxX - MinX; }
  std::int64_t Dy() const { return MaxY - MinY; }
  bool Empty() const { return MinX >= MaxX || MinY >= MaxY; }
  Rect Intersect(const Rect& o) const;
  bool operator==(const Rect&) const = default;
};

// A colour as the pixel code reads it: 16-bit premultiplied channels
// (0..65535). The factories say how the colour was given.
struct Color {
  std::uint32_t R = 0, G = 0, B = 0, A = 0;

  // 8-bit premultiplied: v reads as 257 * v.
  static constexpr Color RGBA(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r * 257u, g * 257u, b * 257u, a * 257u};
  }
  // 8-bit straight: each channel is multiplied by alpha, (c * 257 * a) / 255.
  static constexpr Color NRGBA(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r * 257u * a / 255u, g * 257u * a / 255u, b * 257u * a / 255u, a * 257u};
  }
  // 16-bit premultiplied, taken as is.
  static constexpr Color RGBA64(std::uint16_t r, std::uint16_t g, std::uint16_t b,
                                std::uint16_t a) {
    return {r, g, b, a};
  }
  // 16-bit straight: each channel is multiplied by alpha, c * a / 65535.
  static constexpr Color NRGBA64(std::uint32_t r, std::uint32_t g, std::uint32_t b,
                                 std::uint32_t a) {
    return {r * a / 65535u, g * a / 65535u, b * a / 65535u, a};
  }

  // The 8-bit premultiplied form stored in an image: the high byte of each
  // channel.
  constexpr std::array<std::uint8_t, 4> Store() const {
    return {static_cast<std::uint8_t>(R >> 8), static_cast<std::uint8_t>(G >> 8),
            static_cast<std::uint8_t>(B >> 8), static_cast<std::uint8_t>(A >> 8)};
  }
  bool operator==(const Color&) const = default;
};

inline constexpr Color Transparent{};

class Image {
 public:
  // An empty image (no bounds, no pixels).
  Image() = default;
  // A fully transparent w by h image with bounds (0, 0)-(w, h); a negative
  // size counts as 0.
  Image(std::int64_t w, std::int64_t h);
  // A fully transparent image with the given bounds.
  explicit Image(Rect bounds);

  const Rect& Bounds() const { return bounds_; }
  std::int64_t Stride() const { return stride_; }
  // The first byte of the pixel at (Bounds().MinX, Bounds().MinY); pixels are
  // R, G, B, A bytes, rows Stride() bytes apart.
  std::uint8_t* Pix() const { return pix_; }
  // Byte offset of (x, y) from Pix(); (x, y) must lie inside the bounds.
  std::int64_t PixOffset(std::int64_t x, std::int64_t y) const {
    return (y - bounds_.MinY) * stride_ + (x - bounds_.MinX) * 4;
  }
  bool In(std::int64_t x, std::int64_t y) const {
    return x >= bounds_.MinX && x < bounds_.MaxX && y >= bounds_.MinY && y < bounds_.MaxY;
  }
  // True when both records refer to one pixel buffer.
  bool SharesPixels(const Image& o) const { return buf_ && buf_ == o.buf_; }

  // The pixel at (x, y) read as 16-bit premultiplied; transparent outside.
  Color At(std::int64_t x, std::int64_t y) const;
  // Stores c at (x, y) (high byte of each channel); skipped outside.
  void Set(std::int64_t x, std::int64_t y, Color c);
  // The raw 8-bit premultiplied pixel; zeros outside.
  std::array<std::uint8_t, 4> RGBAAt(std::int64_t x, std::int64_t y) const;
  void SetRGBA(std::int64_t x, std::int64_t y, std::array<std::uint8_t, 4> p);

  // A record over the part of this image inside r, sharing the pixels.
  Image SubImage(Rect r) const;

 private:
  std::shared_ptr<std::uint8_t[]> buf_;
  std::uint8_t* pix_ = nullptr;
  std::int64_t stride_ = 0;
  Rect bounds_;
};

using ImagePtr = std::shared_ptr<Image>;

// Largest width or height an image made from computed sizes may get; larger
// requests are clamped to it.
inline constexpr std::int64_t kMaxImageSide = 4096;

// Composites src onto dst with the "over" operator (premultiplied source over
// destination, weighted by the source alpha): src's pixel (u, v) lands on
// dst's pixel (x + u, y + v), both in their images' own coordinates; clipped
// to both images' bounds.
void ShinyDraw(Image& dst, const Image& src, std::int64_t x, std::int64_t y);

// ShinyDraw of a single row: composites the n pixels at px (8-bit
// premultiplied R, G, B, A bytes) as the pixels (u, v) .. (u + n - 1, v) of a
// picture drawn at (x, y), with the same arithmetic and clipping. Pictures
// drawn a run at a time skip building an image; u and v stay small next to
// x and y.
void ShinyDrawRun(Image& dst, std::int64_t x, std::int64_t y, std::int64_t u, std::int64_t v,
                  const std::uint8_t* px, std::int64_t n);
// ShinyDrawRun of n copies of the pixel px.
void ShinyFillRun(Image& dst, std::int64_t x, std::int64_t y, std::int64_t u, std::int64_t v,
                  std::array<std::uint8_t, 4> px, std::int64_t n);

// The arithmetic of ShinyDraw on n pixels of a row with no clipping, for
// callers that have clipped a whole picture once: OverRow composites the n
// pixels at s over the n pixels at d, OverFillRow n copies of px.
void OverRow(std::uint8_t* d, const std::uint8_t* s, std::int64_t n);
void OverFillRow(std::uint8_t* d, std::array<std::uint8_t, 4> px, std::int64_t n);

// A row of N pixels of a picture, (X, Y) .. (X + N - 1, Y).
struct PixelRun {
  std::int64_t X = 0, Y = 0, N = 0;
};

// OverFillRow of px over each run of a picture whose pixel (0, 0) lies at
// corner, its rows stride bytes apart; every run must lie inside the image.
void OverFillRuns(std::uint8_t* corner, std::int64_t stride, std::span<const PixelRun> runs,
                  std::array<std::uint8_t, 4> px);

}  // namespace vorn::render
