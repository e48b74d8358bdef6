// test-label: unit
#include "ulvar/env/env.h"

#include <gtest/gtest.h>

namespace ulvar::env {
namespace {

TEST(FTest, CopiesShareValues) {
  const F a = NewF(3, 1.5);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_EQ(a.String(), "[1.5 1.5 1.5 ]");
  const F b = a;
  b[1] = 123456;
  EXPECT_EQ(a[1], 123456);
  // Stringf64 prints 123456 as 1.2346e+05, and the change made through b shows in a.
  EXPECT_EQ(a.String(), "[1.5 1.2346e+05 1.5 ]");
  EXPECT_EQ(NewF(0, 2).size(), 0u);
  EXPECT_EQ(NewF(-1, 2).String(), "[]");
}

TEST(FTest, RandomizeDrawsEachEntryInItsBounds) {
  const F lo = NewF(4, 0), hi = NewF(4, 1);
  lo[1] = 10, hi[1] = 20;
  lo[2] = -5, hi[2] = -5;
  lo[3] = 3, hi[3] = 1;  // reversed bounds draw in (1, 3]

  vorn::alg::Rand rng(7), twin(7);
  // copy shares x's values, so it sees what Randomize writes through x.
  const F x = NewF(4, 0), copy = x;
  x.Randomize(lo, hi, rng);
  for (std::size_t i = 0; i < 4; ++i) {
    // twin, seeded like rng, repeats each draw in the same order.
    EXPECT_EQ(x[i], lo[i] + (hi[i] - lo[i]) * twin.Uniform()) << i;
    EXPECT_EQ(copy[i], x[i]);
  }
  EXPECT_GE(x[1], 10);
  EXPECT_LT(x[1], 20);
  EXPECT_EQ(x[2], -5);

  // Bounds shorter than the vector leave the rest as it was.
  const F y = NewF(3, 9);
  // Only the first entry lies within both bounds, so only y[0] is drawn, in [0, 1).
  y.Randomize(NewF(1, 0), NewF(2, 1), rng);
  EXPECT_LT(y[0], 1);
  EXPECT_EQ(y[1], 9);
  EXPECT_EQ(y[2], 9);
}

}  // namespace
}  // namespace ulvar::env
