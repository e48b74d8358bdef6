// Integer points and rectangles.
#pragma once

#include <cstdint>
#include <vector>

#include "vorn/alg/random.h"

namespace vorn::alg::intgeom {

struct Point {
  std::int64_t X = 0;
  std::int64_t Y = 0;

  // Euclidean distance, computed in floating point.
  double Distance(const Point& p2) const;
  bool operator==(const Point&) const = default;
};

struct Rect {
  Point Min;
  Point Max;

  bool operator==(const Rect&) const = default;
};

// Shuffles the list in place with the generator (the process-wide one unless
// given) and returns it.
std::vector<Rect>& ShuffleRects(std::vector<Rect>& rects, Rand& rng = Global());

}  // namespace vorn::alg::intgeom
