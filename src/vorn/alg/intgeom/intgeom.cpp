/*
 * Floating-point distance between integer points, and an in-place shuffle of rectangles using a
 * Rand.
 */
#include "vorn/alg/intgeom/intgeom.h"

#include <cmath>
#include <utility>

#include "vorn/alg/random.h"

namespace vorn::alg::intgeom {

double Point::Distance(const Point& p2) const {
  // Converting to double before subtracting keeps INT64_MAX minus INT64_MIN from overflowing.
  const double dx = static_cast<double>(X) - static_cast<double>(p2.X);
  const double dy = static_cast<double>(Y) - static_cast<double>(p2.Y);
  return std::sqrt(dx * dx + dy * dy);
}

std::vector<Rect>& ShuffleRects(std::vector<Rect>& rects, Rand& rng) {
  // Each pass swaps the last unshuffled slot with one at or below it; fewer than two rects draw
  // nothing.
  for (auto i = static_cast<std::int64_t>(rects.size()); i >= 2; --i) {
    const std::int64_t j = rng.Below(i);
    std::swap(rects[static_cast<std::size_t>(i - 1)], rects[static_cast<std::size_t>(j)]);
  }
  return rects;
}

}  // namespace vorn::alg::intgeom
