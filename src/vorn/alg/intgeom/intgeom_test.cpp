#include "vorn/alg/intgeom/intgeom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "vorn/alg/random.h"

namespace vorn::alg::intgeom {
namespace {

TEST(IntgeomTest, Distance) {
  EXPECT_EQ((Point{0, 0}.Distance(Point{3, 4})), 5);
  EXPECT_EQ((Point{-1, 2}.Distance(Point{-1, 2})), 0);
  EXPECT_DOUBLE_EQ((Point{1, 1}.Distance(Point{2, 2})), std::sqrt(2.0));
  // No integer overflow on far-apart points.
  EXPECT_DOUBLE_EQ((Point{INT64_MIN, 0}.Distance(Point{INT64_MAX, 0})), 0x1p64);
}

TEST(IntgeomTest, ShuffleRects) {
  std::vector<Rect> empty;
  EXPECT_TRUE(ShuffleRects(empty).empty());
  std::vector<Rect> one{{{1, 2}, {3, 4}}};
  EXPECT_EQ(ShuffleRects(one), (std::vector<Rect>{{{1, 2}, {3, 4}}}));

  std::vector<Rect> orig;
  for (std::int64_t i = 0; i < 20; ++i) orig.push_back({{i, i}, {i + 1, i + 1}});
  auto a = orig;
  auto b = orig;
  Seed(7);
  EXPECT_EQ(&ShuffleRects(a), &a);  // in place
  Seed(7);
  ShuffleRects(b);
  EXPECT_EQ(a, b);  // reproducible with a seed
  EXPECT_NE(a, orig);
  auto sorted = a;
  std::sort(sorted.begin(), sorted.end(),
            [](const Rect& l, const Rect& r) { return l.Min.X < r.Min.X; });
  EXPECT_EQ(sorted, orig);  // a permutation

  // With a generator of its own: the same shuffle, the process-wide one untouched.
  auto c = orig;
  Seed(3);
  const std::uint64_t next = Global().Next();
  Seed(3);
  Rand own(7);
  ShuffleRects(c, own);
  EXPECT_EQ(c, a);
  EXPECT_EQ(Global().Next(), next);
}

}  // namespace
}  // namespace vorn::alg::intgeom
