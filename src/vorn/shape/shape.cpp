/*
 * Turns inside tests over whole cells into shapes, grids and clockwise outlines. Every test reads
 * its sizes through sizesOf, so one size means a square and none means 0 by 0. Below, Above,
 * AndIn, OrIn and XRange compose tests such as Heart's, and InToRect samples a test into columns.
 * JustIn::Outline and ToOutline both end in outlineOf, which finds a start cell on the diagonal
 * and traces the boundary through each cell's eight neighbours.
 */
#include "vorn/shape/shape.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vorn::shape {
namespace {

struct WH {
  std::int64_t w, h;
};

WH sizesOf(Sizes s) {
  if (s.empty()) return {0, 0};
  return {s[0], s.size() > 1 ? s[1] : s[0]};
}

constexpr const char* kNoDiagonal =
    "Could not find any valid space on the shapes diagonal... Assuming that it is not valid for "
    "outlines";

// The eight neighbours of a cell, clockwise from the one above.
constexpr std::array<std::array<std::int64_t, 2>, 8> xyMods = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
// The step from neighbour d to neighbour d + 1 around the same cell.
constexpr std::array<std::array<std::int64_t, 2>, 8> pointDeltas = {
    {{1, 0}, {0, 1}, {0, 1}, {-1, 0}, {-1, 0}, {0, -1}, {0, -1}, {1, 0}}};

// u and v of a cell on the normalised square.
std::pair<double, double> uv(std::int64_t x, std::int64_t y, Sizes sizes) {
  const auto [w, h] = sizesOf(sizes);
  // Halvings are integer divisions: with w = h = 4, column 0 gives u = -1 and row 3 gives v = -(1
  // / 2) = -0.5.
  const double u = static_cast<double>(x - w / 2) / static_cast<double>(w / 2);
  const double v = -(static_cast<double>(y - h / 2) / static_cast<double>(h / 2));
  return {u, v};
}

double hf1(double u) {
  return 1 - 2.2 * (u + 0.4) * (u + 0.4);
}
double hf2(double u) {
  return hf1(-u);
}
double hf3(double u) {
  return 0.2 - std::sqrt(u + 1);
}
double hf4(double u) {
  return hf3(-u);
}

Result<std::vector<Point>> outlineOf(const Shape& s, Sizes sizes);

}  // namespace

Result<std::vector<Point>> JustIn::Outline(Sizes sizes) const {
  return outlineOf(*this, sizes);
}

Grid JustIn::Rect(Sizes sizes) const {
  return InToRect(in_)(sizes);
}

const JustIn Square([](std::int64_t, std::int64_t, Sizes) { return true; });

const JustIn Rectangle([](std::int64_t x, std::int64_t y, Sizes sizes) {
  const auto [w, h] = sizesOf(sizes);
  return x >= 0 && x < w && y >= 0 && y < h;
});

const JustIn Diamond([](std::int64_t x, std::int64_t y, Sizes sizes) {
  const std::int64_t r = sizesOf(sizes).w / 2;
  return std::abs(x - r) + std::abs(y - r) < r;
});

const JustIn Circle([](std::int64_t x, std::int64_t y, Sizes sizes) {
  const std::int64_t r = sizesOf(sizes).w / 2;
  const std::int64_t dx = std::abs(x - r), dy = std::abs(y - r);
  // With w = 5 (r = 2), (2, 0) passes by 0 + 2 <= 2, while (1, 0) fails both 3 <= 2 and 1 + 4 < 4.
  return dx + dy <= r || dx * dx + dy * dy < r * r;
});

// Both ranges include column w / 2. At w = 16, u = 0 there and hf1 gives 0.648, so (8, 1) with v =
// 0.875 is out and forms the notch, while (8, 8) with v = 0 sits between hf3's -0.8 and 0.648.
const JustIn Heart(OrIn({AndIn({XRange(0, 0.5), Below(hf1), Above(hf3)}),
                         AndIn({XRange(0.5, 1), Below(hf2), Above(hf4)})}));

shape::In Below(Eq eq) {
  return [eq = std::move(eq)](std::int64_t x, std::int64_t y, Sizes sizes) {
    const auto [u, v] = uv(x, y, sizes);
    return eq(u) > v;
  };
}

shape::In Above(Eq eq) {
  return [eq = std::move(eq)](std::int64_t x, std::int64_t y, Sizes sizes) {
    const auto [u, v] = uv(x, y, sizes);
    return eq(u) < v;
  };
}

shape::In AndIn(std::vector<shape::In> ins) {
  return [ins = std::move(ins)](std::int64_t x, std::int64_t y, Sizes sizes) {
    for (const auto& in : ins) {
      if (!in(x, y, sizes)) return false;
    }
    return true;
  };
}

shape::In OrIn(std::vector<shape::In> ins) {
  return [ins = std::move(ins)](std::int64_t x, std::int64_t y, Sizes sizes) {
    for (const auto& in : ins) {
      if (in(x, y, sizes)) return true;
    }
    return false;
  };
}

shape::In XRange(double a, double b) {
  return [a, b](std::int64_t x, std::int64_t, Sizes sizes) {
    const double w = static_cast<double>(sizesOf(sizes).w);
    const double fx = static_cast<double>(x);
    return a * w <= fx && fx <= b * w;
  };
}

shape::Rect InToRect(shape::In in) {
  return [in = std::move(in)](Sizes sizes) {
    const auto [w, h] = sizesOf(sizes);
    // Negative sizes give an empty grid and skip the loops.
    Grid g(static_cast<std::size_t>(std::max<std::int64_t>(w, 0)));
    for (std::int64_t x = 0; x < w; ++x) {
      auto& col = g[static_cast<std::size_t>(x)];
      col.resize(static_cast<std::size_t>(std::max<std::int64_t>(h, 0)));
      for (std::int64_t y = 0; y < h; ++y) col[static_cast<std::size_t>(y)] = in(x, y, sizes);
    }
    return g;
  };
}

namespace {

// The outline walk of s for the given sizes.
Result<std::vector<Point>> outlineOf(const Shape& s, Sizes sizes) {
  const auto [w, h] = sizesOf(sizes);
  // Below one cell the diagonal steps would divide by zero and never end.
  if (w < 1 || h < 1) return Fail(kNoDiagonal);
  // Steps one cell along the longer side: with w = 6, h = 3, y gains 0.5 per step, visiting (0,
  // 0), (1, 0), (2, 1), (3, 1) and so on.
  const double m = static_cast<double>(std::max(w, h));
  const double sx = static_cast<double>(w) / m, sy = static_cast<double>(h) / m;
  auto trunc = [](double v) { return static_cast<std::int64_t>(v); };

  double px = 0, py = 0;
  while (!s.In(trunc(px), trunc(py), sizes)) {
    px += sx;
    py += sy;
    if (px >= static_cast<double>(w) || py >= static_cast<double>(h)) return Fail(kNoDiagonal);
  }
  while (py >= 0 && s.In(trunc(px), trunc(py), sizes)) py -= 1;
  const Point start{trunc(px), trunc(py + 1)};

  const std::int64_t wh[] = {w, h};
  const Sizes walkSizes(wh, 2);
  auto inside = [&](std::int64_t x, std::int64_t y) {
    return x >= 0 && x < w && y >= 0 && y < h && s.In(x, y, walkSizes);
  };

  std::vector<Point> out{start};
  Point cur = start;
  int dir = -1;
  // Neighbour 0 is skipped because the climb left the cell above the start outside or off the
  // grid.
  for (int d = 1; d < 8; ++d) {
    const Point n{start.X + xyMods[d][0], start.Y + xyMods[d][1]};
    if (inside(n.X, n.Y)) {
      cur = n;
      dir = d;
      break;
    }
  }
  if (dir < 0) return out;

  // A sound walk visits each cell's neighbours at most eight times.
  const std::int64_t limit = 8 * w * h + 8;
  std::int64_t steps = 0;
  while (!(cur.X == start.X && cur.Y == start.Y)) {
    if (++steps > limit) return Fail(kNoDiagonal);
    out.push_back(cur);
    // Resumes two steps anticlockwise of the last move, then turns clockwise, keeping to the outer
    // edge. For Rectangle 3 at (2, 0), reached with dir 2, it tries (2, -1), (3, -1), (3, 0), (3,
    // 1), then takes (2, 1) as dir 4.
    int d = (dir + 6) % 8;
    Point n{cur.X + xyMods[d][0], cur.Y + xyMods[d][1]};
    int tries = 0;
    while (!inside(n.X, n.Y)) {
      // Since cur was reached from an inside cell, this fails only when the test changes its
      // answers.
      if (++tries >= 8) return Fail(kNoDiagonal);
      n.X += pointDeltas[d][0];
      n.Y += pointDeltas[d][1];
      d = (d + 1) % 8;
    }
    cur = n;
    dir = d;
  }
  return out;
}

}  // namespace

OutlineFn ToOutline(std::shared_ptr<const Shape> s) {
  return [s = std::move(s)](Sizes sizes) -> Result<std::vector<Point>> {
    if (!s) return Fail(kNoDiagonal);
    return outlineOf(*s, sizes);
  };
}

}  // namespace vorn::shape
