// Shapes: inside tests over a grid of whole cells.
//
// A cell (x, y) with 0 <= x < width and 0 <= y < height is inside a shape or
// not. Sizes are the width and, optionally, the height (the width when
// missing); with no sizes at all a shape sees a width and height of 0.
//
//   shape::Circle.In(2, 0, {5});             // true
//   auto grid = shape::Diamond.Rect({5});     // grid[x][y]
//   auto outline = shape::Rectangle.Outline({3});
//
// An inside test allocates nothing; only Rect and Outline allocate their
// results.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "vorn/alg/intgeom/intgeom.h"
#include "vorn/vornerr/error.h"

namespace vorn::shape {

using Sizes = std::span<const std::int64_t>;
using Point = alg::intgeom::Point;
// Columns of flags, indexed [x][y].
using Grid = std::vector<std::vector<bool>>;

// Whether cell (x, y) is inside, for the given sizes.
using In = std::function<bool(std::int64_t x, std::int64_t y, Sizes sizes)>;
// The grid of a shape for the given sizes.
using Rect = std::function<Grid(Sizes sizes)>;
// The outline of a shape for the given sizes.
using OutlineFn = std::function<Result<std::vector<Point>>(Sizes sizes)>;
// A curve over the normalised square: u runs from -1 (left) to 1 (right),
// v from 1 (top row) to -1 (bottom row).
using Eq = std::function<double(double u)>;

class Shape {
 public:
  virtual ~Shape() = default;
  virtual bool In(std::int64_t x, std::int64_t y, Sizes sizes) const = 0;
  virtual Result<std::vector<Point>> Outline(Sizes sizes) const = 0;
  virtual Grid Rect(Sizes sizes) const = 0;

  bool In(std::int64_t x, std::int64_t y, std::initializer_list<std::int64_t> sizes) const {
    return In(x, y, Sizes(sizes.begin(), sizes.size()));
  }
  Result<std::vector<Point>> Outline(std::initializer_list<std::int64_t> sizes) const {
    return Outline(Sizes(sizes.begin(), sizes.size()));
  }
  Grid Rect(std::initializer_list<std::int64_t> sizes) const {
    return Rect(Sizes(sizes.begin(), sizes.size()));
  }
};

// An inside test used as a Shape: Rect is InToRect of it, Outline ToOutline.
class JustIn : public Shape {
 public:
  explicit JustIn(shape::In in) : in_(std::move(in)) {}
  using Shape::In;
  using Shape::Outline;
  using Shape::Rect;
  bool In(std::int64_t x, std::int64_t y, Sizes sizes) const override { return in_(x, y, sizes); }
  Result<std::vector<Point>> Outline(Sizes sizes) const override;
  Grid Rect(Sizes sizes) const override;

 private:
  shape::In in_;
};

// Every cell, whatever the sizes.
extern const JustIn Square;
// 0 <= x < w and 0 <= y < h.
extern const JustIn Rectangle;
// With r = w / 2: |x - r| + |y - r| < r.
extern const JustIn Diamond;
// With r = w / 2, dx = |x - r|, dy = |y - r|: dx + dy <= r, or dx² + dy² < r².
extern const JustIn Circle;
// Two mirrored lobes under raised arcs, above falling curves.
extern const JustIn Heart;

// Inside where eq(u) > v (Below) or eq(u) < v (Above), with
// u = (x - w/2) / (w/2) and v = -((y - h/2) / (h/2)), halved as integers.
shape::In Below(Eq eq);
shape::In Above(Eq eq);

// Inside when every test is (AndIn; true with none) or any test is (OrIn;
// false with none), tested in order and stopping at the first that decides.
shape::In AndIn(std::vector<shape::In> ins);
shape::In OrIn(std::vector<shape::In> ins);

// Inside when a × w <= x <= b × w.
shape::In XRange(double a, double b);

// The grid whose cell [x][y] is in(x, y, sizes), for 0 <= x < w, 0 <= y < h.
shape::Rect InToRect(shape::In in);

// The outline of s, which the callback keeps alive: the top cell of the
// first inside run on the diagonal, then the boundary cells clockwise. Fails
// with "Could not find any valid space on the shapes diagonal... Assuming that
// it is not valid for outlines" when the diagonal holds no inside cell, the
// sizes are below 1, the walk does not close within 8·w·h + 8 steps, or s is
// null.
OutlineFn ToOutline(std::shared_ptr<const Shape> s);

}  // namespace vorn::shape
