// test-label: unit
#include "ulvar/cross/cross.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ulvar::cross {
namespace {

// Lists whose entries tell their source and position: a = 100, 101, ...;
// b = 200, 201, ...
std::vector<int> list(int base, int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(base + i);
  return v;
}

TEST(PointCrossoverTest, OnePointTakesAPrefixOfAAndTheRestOfB) {
  // rng and twin start from the same seed, so twin reproduces the single fraction that each
  // one-point crossover draws.
  vorn::alg::Rand rng(11), twin(11);
  // The sizes include an empty a, where the cut is 0 and the child is all of b, and a b shorter
  // than a.
  const struct { int na, nb; } sizes[] = {{3, 5}, {5, 3}, {4, 4}, {0, 4}, {6, 1}};
  for (const auto& s : sizes) {
    const auto a = list(100, s.na), b = list(200, s.nb);
    for (int round = 0; round < 50; ++round) {
      const auto child = PointCrossover(a, b, 1, rng);
      // With one point the fraction is the draw itself, so the cut is ceil(u * shorter); e.g.
      // sizes 3 and 5 with u = 0.4 give ceil(1.2) = 2 and the child 100, 101, 202, 203, 204.
      const auto cut = static_cast<std::size_t>(
          std::ceil(twin.Uniform() * static_cast<double>(std::min(s.na, s.nb))));
      std::vector<int> want(a.begin(), a.begin() + cut);
      want.insert(want.end(), b.begin() + cut, b.end());
      ASSERT_EQ(child, want) << s.na << " " << s.nb;
    }
  }
}

TEST(PointCrossoverTest, SeveralPointsSwitchSourceAtEachCut) {
  const auto a = list(100, 40), b = list(200, 30);
  vorn::alg::Rand rng(5);
  for (const std::int64_t points : {2, 3, 7}) {
    for (int round = 0; round < 100; ++round) {
      const auto child = PointCrossover(a, b, points, rng);
      int switches = 0;
      bool fromA = true;
      for (std::size_t i = 0; i < child.size(); ++i) {
        // Every entry stays at its own position in its source.
        ASSERT_EQ(child[i] % 100, static_cast<int>(i));
        const bool isA = child[i] < 200;
        if (isA != fromA) ++switches, fromA = isA;
      }
      // Cuts can coincide and leave an empty segment, so a child may switch fewer times than there
      // are points.
      EXPECT_LE(switches, points);
      // The child ends on its final source: as long as that one.
      EXPECT_EQ(child.size(), points % 2 == 0 ? a.size() : b.size());
    }
  }
  // Zero or negative points draw nothing and copy a.
  EXPECT_EQ(PointCrossover(a, b, 0, rng), a);
  EXPECT_EQ(PointCrossover(a, b, -2, rng), a);
}

TEST(PointCrossoverTest, WorksOnAnyEntryType) {
  const std::vector<std::string> a{"x", "y"}, b{"p", "q", "r"};
  vorn::alg::Rand rng(1);
  const auto child = PointCrossover(a, b, 1, rng);
  ASSERT_EQ(child.size(), 3u);
  // The child is as long as b, the longer list, and its last entry comes from b past a's end.
  EXPECT_EQ(child[2], "r");
}

}  // namespace
}  // namespace ulvar::cross
