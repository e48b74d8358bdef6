/*
 * Keeps a locked map from pairs of position cells to colours and draws it as a minimap. Any task
 * may Set or Delete while DrawOffset walks the map through Range under the same lock. Each draw
 * reads every cell's current value, so points follow their owners with no further calls, and
 * builds a fresh picture, stamps the middle pixel, blits it and draws the frame that SetPos keeps
 * aligned.
 */
#include "trelo/effects/radar.h"

#include <utility>
#include <vector>

#include "vorn/alg/numeric.h"
#include "vorn/render/primitives.h"

namespace trelo::effects {

namespace render = vorn::render;
namespace physics = vorn::physics;

// Hashes the cell addresses rather than their values, so a point keeps its bucket while its owner
// moves, consistent with operator== comparing the cells themselves.
std::size_t RadarPointHash::operator()(const RadarPoint& p) const {
  const std::size_t hx = std::hash<const void*>{}(p.X.get());
  const std::size_t hy = std::hash<const void*>{}(p.Y.get());
  return hx ^ (hy + 0x9e3779b97f4a7c15ULL + (hx << 6) + (hx >> 2));
}

void RadarPoints::Set(const RadarPoint& p, render::Color c) {
  // Rejecting points without both cells lets DrawOffset dereference X and Y of every stored point
  // unchecked.
  if (!p.X || !p.Y) return;
  std::lock_guard l(mu_);
  points_[p] = c;
}

void RadarPoints::Delete(const RadarPoint& p) {
  std::lock_guard l(mu_);
  points_.erase(p);
}

std::size_t RadarPoints::Len() const {
  std::lock_guard l(mu_);
  return points_.size();
}

void RadarPoints::Range(const std::function<void(const RadarPoint&, render::Color)>& fn) const {
  std::lock_guard l(mu_);
  // The lock is held across every fn call, so Set or Delete from another task waits until the
  // whole walk ends.
  for (const auto& [p, c] : points_) fn(p, c);
}

Radar::Radar(std::int64_t w, std::int64_t h, std::shared_ptr<RadarPoints> points, RadarPoint center)
    : LayeredPoint(0, 0, 0),
      points_(std::move(points)),
      center_(std::move(center)),
      width_(w),
      height_(h),
      r_(std::make_shared<render::Image>(w, h)),
      outline_(render::NewPolygon(
                   {physics::NewVector(0, 0), physics::NewVector(0, static_cast<double>(h)),
                    physics::NewVector(static_cast<double>(w), static_cast<double>(h)),
                    physics::NewVector(static_cast<double>(w), 0)})
                   .value()
                   ->GetOutline(centerColor)) {}

void Radar::SetPos(double x, double y) {
  LayeredPoint::SetPos(x, y);
  // The picture is placed from GetX/GetY but the outline from its own position, so both must move
  // together.
  outline_->SetPos(x, y);
}

void Radar::Draw(render::Image& buff) {
  DrawOffset(buff, 0, 0);
}

void Radar::DrawOffset(render::Image& buff, double xOff, double yOff) {
  render::Image pic(width_, height_);
  // The centre is read once per draw, so every point of one draw is measured from the same centre
  // even if it moves meanwhile.
  const double cx = center_.X->load(std::memory_order_relaxed);
  const double cy = center_.Y->load(std::memory_order_relaxed);
  if (points_) {
    points_->Range([&](const RadarPoint& p, render::Color c) {
      // Truncation is toward zero: on a 100-pixel radar centred at (500, 500), x 530 gives 3 + 50
      // = 53, and x 495 gives int(-0.5) = 0, the middle column 50.
      const std::int64_t col =
          vorn::alg::TruncToInt64((p.X->load(std::memory_order_relaxed) - cx) / 10) + width_ / 2;
      const std::int64_t row =
          vorn::alg::TruncToInt64((p.Y->load(std::memory_order_relaxed) - cy) / 10) + height_ / 2;
      pic.Set(col, row, c);  // skipped outside the picture
    });
  }
  // Set after the points, so the centre mark wins over a point landing on the middle pixel.
  pic.Set(width_ / 2, height_ / 2, centerColor);
  render::ShinyDraw(buff, pic, vorn::alg::TruncToInt64(GetX() + xOff),
                    vorn::alg::TruncToInt64(GetY() + yOff));
  outline_->DrawOffset(buff, xOff, yOff);
}

std::shared_ptr<Radar> NewRadar(std::int64_t w, std::int64_t h, std::shared_ptr<RadarPoints> points,
                                RadarPoint center) {
  return std::make_shared<Radar>(w, h, std::move(points), std::move(center));
}

}  // namespace trelo::effects
