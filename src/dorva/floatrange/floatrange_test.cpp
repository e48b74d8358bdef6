/*
 * Checks the float ranges against their stored field order. NewSpread puts base minus spread in
 * Max, so Poll, InRange, EnforceRange and Percentile are traced with those swapped bounds. A
 * negative spread, a zero spread, Constant, Mult and two ranges seeded back to back are covered
 * too.
 */
#include "dorva/floatrange/floatrange.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace dorva::floatrange {
namespace {

TEST(FloatRangeTest, SpreadKeepsItsStoredOrder) {
  const auto r = NewSpread(10, 2);
  const auto* l = dynamic_cast<const Linear*>(r.get());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Max, 8);
  EXPECT_EQ(l->Min, 12);
  double lo = 100, hi = 0;
  // Poll here is 12 - 4u for u in [0, 1), so 5000 draws stay in (8, 12] and should come close to
  // both ends.
  for (int i = 0; i < 5000; ++i) {
    const double v = r->Poll();
    ASSERT_GT(v, 8);
    ASSERT_LE(v, 12);
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  EXPECT_LT(lo, 8.1);
  EXPECT_GT(hi, 11.9);

  const struct {
    double in;
    bool inRange;
    double enforced;
  } cases[] = {{12, true, 12},  {8, true, 8},  {10, true, 10}, {12.5, false, 12},
               {13, false, 12}, {7, false, 8}, {-50, false, 8}};
  // 13 is out because 12 < 13 holds and 8 > 13 does not; being above the smaller bound 8, it
  // clamps to the larger one, 12.
  for (const auto& c : cases) {
    EXPECT_EQ(r->InRange(c.in), c.inRange) << c.in;
    EXPECT_EQ(r->EnforceRange(c.in), c.enforced) << c.in;
  }
  // 12 + 0.25 * (8 - 12) = 11.
  EXPECT_EQ(r->Percentile(0.25), 11);
  EXPECT_EQ(r->Percentile(0), 12);
  EXPECT_EQ(r->Percentile(1), 8);
}

TEST(FloatRangeTest, NegativeSpreadExcludesItsBounds) {
  // A spread of -2 stores Max 12 and Min 8, so both bounds test false and Poll stays in [8, 12).
  const auto r = NewSpread(10, -2);
  EXPECT_FALSE(r->InRange(8));
  EXPECT_FALSE(r->InRange(12));
  EXPECT_TRUE(r->InRange(9));
  EXPECT_EQ(r->EnforceRange(8), 8);
  EXPECT_EQ(r->EnforceRange(20), 12);
  for (int i = 0; i < 1000; ++i) {
    const double v = r->Poll();
    ASSERT_GE(v, 8);
    ASSERT_LT(v, 12);
  }
}

TEST(FloatRangeTest, ZeroSpreadAndConstants) {
  const auto r = NewSpread(3, 0);
  ASSERT_NE(dynamic_cast<const Linear*>(r.get()), nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(r->Poll(), 3);
  EXPECT_TRUE(r->InRange(3));
  EXPECT_FALSE(r->InRange(3.5));

  const Constant c(2.5);
  EXPECT_EQ(c.Poll(), 2.5);
  EXPECT_EQ(c.EnforceRange(9), 2.5);
  EXPECT_EQ(c.Percentile(0.3), 2.5);
  EXPECT_TRUE(c.InRange(2.5));
  const auto m = c.Mult(4);
  ASSERT_NE(dynamic_cast<const Constant*>(m.get()), nullptr);
  EXPECT_EQ(m->Poll(), 10);

  const auto half = NewSpread(10, 2)->Mult(0.5);
  const auto* ml = dynamic_cast<const Linear*>(half.get());
  ASSERT_NE(ml, nullptr);
  EXPECT_EQ(ml->Max, 4);
  EXPECT_EQ(ml->Min, 6);
}

TEST(FloatRangeTest, RangesMadeBackToBackDrawDifferently) {
  const auto a = NewSpread(0, 1);
  const auto b = NewSpread(0, 1);
  std::vector<double> sa, sb;
  for (int i = 0; i < 10; ++i) {
    sa.push_back(a->Poll());
    sb.push_back(b->Poll());
  }
  EXPECT_NE(sa, sb);
}

}  // namespace
}  // namespace dorva::floatrange
