/*
 * Checks the weighted choosers against fixed results, against expected frequencies over many
 * seeded draws, and against the warnings they print when weight runs out. Most tests seed the
 * process-wide generator first, so their bounds rest on fixed draws; one test shows a generator
 * passed in gives the same picks without touching the process-wide stream.
 */
#include "vorn/alg/choose.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"

namespace vorn::alg {
namespace {

using Idx = std::vector<std::int64_t>;

// Tests that read warnings raise the log level for their duration.
class ChooseWarnTest : public testing::Test {
 protected:
  void SetUp() override { dlog::SetDebugLevel(dlog::WARN); }
  void TearDown() override { dlog::SetDebugLevel(dlog::ERROR); }
};

// Frequency of each index over many single draws.
template <class F>
std::map<std::int64_t, double> frequencies(int draws, F draw) {
  // Each draw adds 1 / draws, so the values sum to 1 and an index never drawn has no key, which
  // count(i) == 0 checks.
  std::map<std::int64_t, double> f;
  for (int i = 0; i < draws; ++i) f[draw()] += 1.0 / draws;
  return f;
}

TEST(ChooseTest, RemainingWeights) {
  EXPECT_EQ(RemainingWeights(std::vector<double>{1, 0, 3}), (std::vector<double>{4, 3, 3}));
  EXPECT_TRUE(RemainingWeights({}).empty());
}

TEST(ChooseTest, WeightedChooseFixedResults) {
  const std::vector<double> ones{1, 1, 1};
  // At every index the count left equals the count needed, so each is taken: 0 into result[2], 1
  // into result[1], 2 into result[0].
  EXPECT_EQ(WeightedChoose(ones, 3).value(), (Idx{2, 1, 0}));
  EXPECT_EQ(WeightedChoose(ones, 0).value(), Idx{});
  EXPECT_EQ(WeightedChoose({}, 0).value(), Idx{});
  // 4 of 3 weights and 1 of none both ask for more indices than there are weights.
  for (const auto& [w, k] : std::vector<std::pair<std::vector<double>, int>>{{ones, 4}, {{}, 1}}) {
    const auto r = WeightedChoose(w, k);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), "Tried to choose too many items from a slice");
  }
}

TEST(ChooseTest, WeightedChooseProbabilities) {
  Seed(11);
  const std::vector<double> w{0.3, 0.4, 0.3, 0.15, 0.1};
  // Weights sum to 1.25 and r[1] = 0.95, so indices 2 to 4 are never reached.
  auto f = frequencies(20000, [&] { return WeightedChoose(w, 1).value()[0]; });
  EXPECT_NEAR(f[0], 0.8, 0.02);  // 1 / 1.25
  EXPECT_NEAR(f[1], 0.2, 0.02);  // 1 / 0.95 exceeds 1: always taken when reached
  EXPECT_EQ(f.size(), 2u);

  // Distinct indices, falling order, and the same picks for the same seed.
  const std::vector<double> many(10, 1.0);
  Seed(5);
  const Idx first = WeightedChoose(many, 4).value();
  Seed(5);
  EXPECT_EQ(WeightedChoose(many, 4).value(), first);
  EXPECT_TRUE(std::is_sorted(first.rbegin(), first.rend()));
  EXPECT_EQ(std::set<std::int64_t>(first.begin(), first.end()).size(), 4u);
}

TEST(ChooseTest, CumWeightedChooseOne) {
  Seed(2);
  const auto r = RemainingWeights(std::vector<double>{1, 0, 3});
  // x = 4U; x above 3 stops at index 0, x below 3 bisects on to index 2, giving 1/4 and 3/4.
  auto f = frequencies(20000, [&] { return CumWeightedChooseOne(r); });
  EXPECT_EQ(f.count(1), 0u);  // weight 0: only when x meets a sum exactly
  EXPECT_NEAR(f[0], 0.25, 0.02);
  EXPECT_NEAR(f[2], 0.75, 0.02);

  const auto r2 = RemainingWeights(std::vector<double>{1, 2, 3, 4, 0, 5});
  auto f2 = frequencies(30000, [&] { return CumWeightedChooseOne(r2); });
  const double expected[] = {1, 2, 3, 4, 0, 5};
  for (std::int64_t i = 0; i < 6; ++i) EXPECT_NEAR(f2[i], expected[i] / 15, 0.015) << i;

  EXPECT_EQ(CumWeightedChooseOne(std::vector<double>{2}), 0);
}

TEST(ChooseTest, ChooseX) {
  Seed(4);
  // Index 0 has weight 0 and is redrawn whenever it comes, so this holds for any seed.
  EXPECT_EQ(ChooseX(std::vector<double>{0, 5}, 3), (Idx{1, 1, 1}));
  EXPECT_EQ(ChooseX(std::vector<double>{0, 5}, 0), Idx{});

  const std::vector<double> w{2, 0, 6};
  const Idx many = ChooseX(w, 20000);
  std::map<std::int64_t, double> g;
  for (auto i : many) g[i] += 1.0 / 20000;
  EXPECT_EQ(g.count(1), 0u);
  EXPECT_NEAR(g[0], 0.25, 0.02);
  EXPECT_NEAR(g[2], 0.75, 0.02);
}

// A chooser given a generator of its own draws from it alone: the same
// picks as the process-wide generator with that seed, and the process-wide
// stream untouched.
TEST(ChooseTest, AGivenGeneratorReplacesTheProcessWideOne) {
  const std::vector<double> w = {1, 2, 3, 4, 0, 5};
  Seed(31);
  // Each call draws from the one stream, so the replay below must make the same four calls in the
  // same order.
  const Idx x = ChooseX(w, 6);
  const Idx u = UniqueChooseX(w, 4);
  const Idx c = *WeightedChoose(w, 3);
  const std::int64_t one = CumWeightedChooseOne(RemainingWeights(w));

  Seed(5);
  // Records what the process-wide stream gives next after Seed(5), for checking that own leaves it
  // untouched.
  const std::uint64_t next = Global().Next();
  Seed(5);
  Rand own(31);
  EXPECT_EQ(ChooseX(w, 6, own), x);
  EXPECT_EQ(UniqueChooseX(w, 4, own), u);
  EXPECT_EQ(*WeightedChoose(w, 3, own), c);
  EXPECT_EQ(CumWeightedChooseOne(RemainingWeights(w), own), one);
  EXPECT_EQ(Global().Next(), next);
}

TEST_F(ChooseWarnTest, ChooseXWithoutPositiveWeightEnds) {
  // Empty, all-zero and negative weights (a negative one counts as 0) leave no positive weight.
  for (const auto& w : std::vector<std::vector<double>>{{}, {0, 0}, {-1, 0}}) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(ChooseX(w, 3), (Idx{-1, -1, -1}));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("ChooseX with no weight above 0"),
              std::string::npos);
  }
}

TEST_F(ChooseWarnTest, UniqueChooseXRunsOut) {
  Seed(8);
  testing::internal::CaptureStdout();
  // Two draws take both indices in some order; the total is then 0, so the third gives -1.
  const Idx got = UniqueChooseX(std::vector<double>{1, 1}, 3);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(got[2], -1);
  EXPECT_EQ((std::set<std::int64_t>{got[0], got[1]}), (std::set<std::int64_t>{0, 1}));
  std::size_t warnings = 0;
  for (auto p = out.find("Pop on stwHeap with no remaining elements"); p != std::string::npos;
       p = out.find("Pop on stwHeap with no remaining elements", p + 1)) {
    ++warnings;
  }
  EXPECT_EQ(warnings, 1u);
}

// Every positive index comes exactly once, never a zero one, whatever the
// tree's shape and however the sums round.
TEST(ChooseTest, UniqueChooseXTakesEachPositiveIndexOnce) {
  Seed(13);
  for (int round = 0; round < 300; ++round) {
    // Sizes 1 to 40 vary the tree's shape; weights mix zeros, tiny values near 1e-9, 0.1 and
    // values up to 1e6.
    const auto n = static_cast<std::size_t>(1 + Below(40));
    std::vector<double> w(n);
    std::set<std::int64_t> positive;
    for (std::size_t i = 0; i < n; ++i) {
      const auto kind = Below(4);
      w[i] = kind == 0   ? 0
             : kind == 1 ? 1e-9 * Uniform() + 1e-12
             : kind == 2 ? 0.1
                         : Uniform() * 1e6;
      if (w[i] > 0) positive.insert(static_cast<std::int64_t>(i));
    }
    testing::internal::CaptureStdout();
    const Idx got = UniqueChooseX(w, static_cast<std::int64_t>(n));
    testing::internal::GetCapturedStdout();
    std::set<std::int64_t> seen;
    for (auto i : got) {
      // -1 comes once the weight left is at most the tree's 1e-7 threshold, as when only tiny
      // weights remain, so such draws are skipped.
      if (i < 0) continue;
      ASSERT_TRUE(positive.count(i)) << "round " << round << " index " << i;
      ASSERT_TRUE(seen.insert(i).second) << "round " << round << " index " << i << " twice";
    }
  }
}

TEST(ChooseTest, UniqueChooseXProbabilities) {
  Seed(21);
  const std::vector<double> w{1, 0, 3};
  auto f = frequencies(20000, [&] { return UniqueChooseX(w, 1)[0]; });
  EXPECT_EQ(f.count(1), 0u);
  EXPECT_NEAR(f[0], 0.25, 0.02);
  EXPECT_NEAR(f[2], 0.75, 0.02);
  // The second pick comes from what is left.
  auto s = frequencies(20000, [] { return UniqueChooseX(std::vector<double>{1, 1, 2}, 2)[1]; });
  // P(second = 2) = P(first is 0 or 1) * 2/3 = 1/2 * 2/3.
  EXPECT_NEAR(s[2], 1.0 / 3, 0.02);
}

}  // namespace
}  // namespace vorn::alg
