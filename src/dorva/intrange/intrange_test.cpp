// test-label: concurrency
#include "dorva/intrange/intrange.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"

namespace dorva::intrange {
namespace {

// Collects the distinct values seen in n polls; 2000 draws make it all but certain that every
// value of a small range shows up.
std::set<std::int64_t> polls(const Range& r, int n = 2000) {
  std::set<std::int64_t> s;
  for (int i = 0; i < n; ++i) s.insert(r.Poll());
  return s;
}

TEST(IntRangeTest, Linear) {
  // NewLinear orders its arguments, so (5, 2) gives Min 2 and Max 5.
  const auto r = NewLinear(5, 2);
  ASSERT_NE(dynamic_cast<const linear*>(r.get()), nullptr);
  EXPECT_EQ(polls(*r), (std::set<std::int64_t>{2, 3, 4, 5}));
  const struct {
    std::int64_t in;
    bool inRange;
    std::int64_t enforced;
  } cases[] = {{2, false, 2}, {3, true, 3},  {4, true, 4},
               {5, false, 5}, {9, false, 5}, {-1, false, 2}};
  // InRange is strict, so both bounds test false while EnforceRange returns them unchanged; 9
  // clamps to 5 and -1 clamps to 2.
  for (const auto& c : cases) {
    EXPECT_EQ(r->InRange(c.in), c.inRange) << c.in;
    EXPECT_EQ(r->EnforceRange(c.in), c.enforced) << c.in;
  }
  EXPECT_EQ(NewLinear(0, 5)->Percentile(0.5), 2);
  EXPECT_EQ(NewLinear(0, 5)->Percentile(0), 0);
  EXPECT_EQ(NewLinear(0, 5)->Percentile(1), 5);

  // A negative spread uses its absolute value, so 10 and -3 give 7 through 13.
  EXPECT_EQ(polls(*NewSpread(10, -3)), (std::set<std::int64_t>{7, 8, 9, 10, 11, 12, 13}));
}

TEST(IntRangeTest, ConstantsAndInfinite) {
  // A zero-width NewLinear and a zero spread both come back as Constant.
  for (const auto& r : {NewLinear(4, 4), NewSpread(4, 0)}) {
    const auto* c = dynamic_cast<const Constant*>(r.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Poll(), 4);
    EXPECT_TRUE(c->InRange(4));
    EXPECT_FALSE(c->InRange(5));
    EXPECT_EQ(c->EnforceRange(-8), 4);
    EXPECT_EQ(c->Percentile(0.7), 4);
    const auto m = c->Mult(3);
    ASSERT_NE(dynamic_cast<const Constant*>(m.get()), nullptr);
    EXPECT_EQ(m->Poll(), 12);
  }

  const auto inf = NewInfinite();
  EXPECT_EQ(inf->Poll(), 2147483647);
  EXPECT_EQ(inf->EnforceRange(3), 2147483647);
  EXPECT_EQ(inf->Percentile(0.1), 2147483647);
  EXPECT_TRUE(inf->InRange(2147483647));
  // Infinite matches only 2147483647, not the largest int64.
  EXPECT_FALSE(inf->InRange(INT64_MAX));
  const auto m = inf->Mult(2);
  ASSERT_NE(dynamic_cast<const Infinite*>(m.get()), nullptr);
  EXPECT_EQ(m->Poll(), 2147483647);
}

TEST(IntRangeTest, MultKeepsBoundOrder) {
  // Mult(-1) turns Min 1, Max 3 into Min -1, Max -3. Percentile(0.5) is then -1 + 0.5 * (-2) = -2,
  // and Poll still draws from -3 to -1.
  const auto m = NewLinear(1, 3)->Mult(-1);
  const auto* l = dynamic_cast<const linear*>(m.get());
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->Min, -1);
  EXPECT_EQ(l->Max, -3);
  EXPECT_EQ(l->Percentile(0.5), -2);
  EXPECT_EQ(polls(*l), (std::set<std::int64_t>{-3, -2, -1}));

  const auto m2 = NewLinear(1, 3)->Mult(2);
  const auto* doubled = dynamic_cast<const linear*>(m2.get());
  ASSERT_NE(doubled, nullptr);
  EXPECT_EQ(doubled->Min, 2);
  EXPECT_EQ(doubled->Max, 6);
  // The full 64-bit span draws without overflow.
  const auto wide = NewLinear(INT64_MIN, INT64_MAX);
  for (int i = 0; i < 100; ++i) wide->Poll();
}

TEST(IntRangeTest, RangesMadeBackToBackDrawDifferently) {
  // Each range gets its own clock-seeded generator, so ten draws taken in step should differ as
  // sequences.
  const auto a = NewLinear(0, 1000000);
  const auto b = NewLinear(0, 1000000);
  std::vector<std::int64_t> sa, sb;
  for (int i = 0; i < 10; ++i) {
    sa.push_back(a->Poll());
    sb.push_back(b->Poll());
  }
  EXPECT_NE(sa, sb);
}

// Particle sources built from one recipe poll the same range side by side.
TEST(IntRangeTest, PolledFromManyTasks) {
  const auto r = NewSpread(100, 10);
  const auto m = r->Mult(2);  // shares the generator
  std::atomic<int> outside{0};
  task::WaitGroup wg;
  // The count is added before any task starts, so Wait cannot return before all six tasks have
  // called Done.
  wg.Add(6);
  for (int t = 0; t < 6; ++t) {
    task::Spawn([&, t] {
      for (int i = 0; i < 500; ++i) {
        // Odd tasks poll r over 90..110. Even tasks poll m over 180..220 and halve the result with
        // integer division, which also lands in 90..110; for example, 219 / 2 = 109.
        const auto v = t % 2 ? r->Poll() : m->Poll() / 2;
        if (v < 90 || v > 110) ++outside;
      }
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(outside, 0);
}

}  // namespace
}  // namespace dorva::intrange
