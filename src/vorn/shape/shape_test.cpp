/*
 * Checks the shapes, the test builders and the outline walk against hand-worked cells. cellsOf
 * turns a Rect grid into a set of inside (x, y) pairs and pairs flattens outline points, so
 * expectations are plain coordinate lists. Outline cases cover whole shapes, a single cell, a cell
 * off the diagonal, sizes below one, a test whose answers change and a callback that outlives the
 * caller's reference.
 */
#include "vorn/shape/shape.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vorn::shape {
namespace {

using Cells = std::set<std::pair<std::int64_t, std::int64_t>>;

Cells cellsOf(const Shape& s, std::initializer_list<std::int64_t> sizes) {
  Cells out;
  auto g = s.Rect(sizes);
  for (std::size_t x = 0; x < g.size(); ++x) {
    for (std::size_t y = 0; y < g[x].size(); ++y) {
      if (g[x][y]) out.insert({x, y});
    }
  }
  return out;
}

std::vector<std::pair<std::int64_t, std::int64_t>> pairs(const std::vector<Point>& ps) {
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& p : ps) out.push_back({p.X, p.Y});
  return out;
}

TEST(ShapeTest, BuiltInInsideTests) {
  // Square ignores its coordinates entirely, and Rectangle with one size uses it for h as well, so
  // (1, 3) is inside a 4 by 4 block.
  EXPECT_TRUE(Square.In(-5, 100, {3}));
  EXPECT_TRUE(Rectangle.In(3, 1, {4, 2}));
  EXPECT_FALSE(Rectangle.In(1, 2, {4, 2}));
  EXPECT_TRUE(Rectangle.In(1, 3, {4}));
  const Cells diamond{{2, 1}, {1, 2}, {2, 2}, {3, 2}, {2, 3}};
  EXPECT_EQ(cellsOf(Diamond, {5}), diamond);
  // w = 4 halves to the same r = 2 as w = 5, so both give the five cells within one step of (2,
  // 2).
  EXPECT_EQ(cellsOf(Diamond, {4}), diamond);
  EXPECT_TRUE(Circle.In(2, 0, {5}));
  EXPECT_TRUE(Circle.In(0, 2, {5}));
  EXPECT_FALSE(Circle.In(0, 0, {5}));
  EXPECT_FALSE(Circle.In(1, 0, {5}));
}

TEST(ShapeTest, BuildersAndCombinators) {
  auto below = Below([](double) { return 0.0; });
  const std::int64_t four[] = {4};
  // With w = 4, row 3 gives v = -0.5, under the curve at 0, and row 2 gives v = 0, which is not
  // strictly under.
  EXPECT_TRUE(below(0, 3, four));
  EXPECT_FALSE(below(0, 2, four));
  auto above = Above([](double) { return 0.0; });
  EXPECT_TRUE(above(0, 1, four));
  EXPECT_FALSE(above(0, 2, four));

  EXPECT_TRUE(AndIn({})(0, 0, four));
  EXPECT_FALSE(OrIn({})(0, 0, four));
  int calls = 0;
  auto counting = [&calls](std::int64_t, std::int64_t, Sizes) { return ++calls, true; };
  auto no = [](std::int64_t, std::int64_t, Sizes) { return false; };
  EXPECT_FALSE(AndIn({no, counting})(0, 0, four));
  EXPECT_TRUE(OrIn({counting, counting})(0, 0, four));
  EXPECT_EQ(calls, 1) << "both stop at the first deciding test";

  auto xr = XRange(0.25, 0.5);
  EXPECT_FALSE(xr(0, 0, four));
  // At w = 4 the range covers columns 1 to 2; y is not read.
  EXPECT_TRUE(xr(1, 9, four));
  EXPECT_TRUE(xr(2, 0, four));
  EXPECT_FALSE(xr(3, 0, four));
}

TEST(ShapeTest, HeartIsMirroredAndHollowAtTheTopMiddle) {
  const auto cells = cellsOf(Heart, {16});
  ASSERT_FALSE(cells.empty());
  for (const auto& [x, y] : cells) {
    if (x > 0) {
      // x = 0 is skipped because its mirror, column 16, lies outside the grid.
      EXPECT_TRUE(cells.count({16 - x, y})) << x << "," << y;
    }
  }
  EXPECT_FALSE(cells.count({8, 1})) << "the notch between the lobes";
  EXPECT_TRUE(cells.count({8, 8}));
}

TEST(ShapeTest, Outlines) {
  struct Case {
    std::string name;
    const Shape& s;
    std::int64_t size;
    std::vector<std::pair<std::int64_t, std::int64_t>> want;
  } cases[] = {
      {"rectangle 3",
       Rectangle,
       3,
       {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
      {"diamond 5", Diamond, 5, {{2, 1}, {3, 2}, {2, 3}, {1, 2}}},
      {"circle 5", Circle, 5, {{1, 1}, {2, 0}, {3, 1}, {4, 2}, {3, 3}, {2, 4}, {1, 3}, {0, 2}}},
  };
  for (const auto& c : cases) {
    // Each expected list starts at the climbed start cell and runs clockwise; Diamond 5 starts at
    // (2, 1), and Circle 5 at (1, 1) since (1, 0) is outside.
    auto got = c.s.Outline({c.size});
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(pairs(*got), c.want) << c.name;
  }
}

TEST(ShapeTest, OutlineEdgeCases) {
  const std::string err =
      "Could not find any valid space on the shapes diagonal... Assuming that it is not valid for "
      "outlines";
  JustIn single([](std::int64_t x, std::int64_t y, Sizes) { return x == 2 && y == 2; });
  auto one = single.Outline({5});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(pairs(*one), (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 2}}));

  // (3, 0) lies off the diagonal (0, 0) to (4, 4), so the search leaves the grid.
  JustIn offDiagonal([](std::int64_t x, std::int64_t y, Sizes) { return x == 3 && y == 0; });
  auto missing = offDiagonal.Outline({5});
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), err);

  // Sizes below one cell would step by NaN along the diagonal forever.
  for (auto sizes : {std::vector<std::int64_t>{0}, {3, 0}, {-2, 4}}) {
    auto r = Square.Outline(Sizes(sizes));
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), err);
  }

  // An inside test that changes its answer never closes the walk: capped.
  int flips = 0;
  JustIn fickle([&flips](std::int64_t x, std::int64_t y, Sizes) {
    // flips counts calls from both the diagonal search and the walk, so either outcome is possible
    // and only a failure's text is checked.
    return (x == 0 && y == 0) || (++flips % 3 == 0);
  });
  auto capped = fickle.Outline({4});
  if (!capped.has_value()) {
    EXPECT_EQ(capped.error().Text(), err);
  }
  EXPECT_TRUE(Square.Rect({}).empty());
}

TEST(ShapeTest, OutlineCallbackKeepsItsShape) {
  auto shape = std::make_shared<JustIn>(
      [](std::int64_t x, std::int64_t y, Sizes sizes) { return Rectangle.In(x, y, sizes); });
  OutlineFn outline = ToOutline(shape);
  shape.reset();  // the caller's last reference
  auto got = outline(std::vector<std::int64_t>{3});
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(pairs(*got), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                             {0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}));
  // A null shape fails when the callback is called, not when ToOutline builds it.
  EXPECT_FALSE(ToOutline(nullptr)(std::vector<std::int64_t>{3}).has_value());
}

}  // namespace
}  // namespace vorn::shape
