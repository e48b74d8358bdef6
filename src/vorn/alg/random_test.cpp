// test-label: concurrency
#include "vorn/alg/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <random>
#include <set>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/alg/cpu.h"
#include "vorn/alg/mt64.h"
#include "vorn/alg/numeric.h"

namespace vorn::alg {
namespace {

// Runs body on tasks tasks at once, each filling its own list; returns the
// lists once every task is done.
template <typename T, typename Body>
std::vector<std::vector<T>> fromTasks(int tasks, const Body& body) {
  std::vector<std::vector<T>> drawn(static_cast<std::size_t>(tasks));
  task::WaitGroup wg;
  wg.Add(tasks);
  for (int t = 0; t < tasks; ++t) {
    task::Spawn([&, t] {
      body(drawn[static_cast<std::size_t>(t)]);
      wg.Done();
    });
  }
  wg.Wait();
  return drawn;
}

TEST(NumericTest, TruncToInt64) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double in;
    std::int64_t out;
  } cases[] = {
      {2.9, 2},
      {-2.9, -2},
      {0.0, 0},
      {-0.0, 0},
      {std::nan(""), 0},
      {inf, INT64_MAX},
      {-inf, INT64_MIN},
      {1e19, INT64_MAX},
      {-1e19, INT64_MIN},
      {0x1p63, INT64_MAX},
      {-0x1p63, INT64_MIN},
      {0x1p62, 1LL << 62},
  };
  for (const auto& c : cases) EXPECT_EQ(TruncToInt64(c.in), c.out) << c.in;
}

TEST(NumericTest, RoundF64) {
  const struct {
    double in;
    std::int64_t out;
  } cases[] = {
      {2.5, 3},   {-2.5, -3}, {-2.4, -2}, {2.4, 2},          {0.49999999999999994, 0},
      {-0.5, -1}, {0.0, 0},   {7.0, 7},   {std::nan(""), 0}, {1e300, INT64_MAX},
  };
  for (const auto& c : cases) EXPECT_EQ(RoundF64(c.in), c.out) << c.in;
}

// The block generator's words are the standard engine's, across several
// blocks and after seeding again part-way through a block; so are Rand's.
TEST(RandomTest, Mt64IsTheStandardEngine) {
  for (const std::uint64_t seed :
       {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{42}, std::uint64_t{5489},
        ~std::uint64_t{0}, std::uint64_t{1} << 63}) {
    Mt64 got(seed);
    std::mt19937_64 want(seed);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(got(), want()) << seed << " " << i;
    got.Seed(seed + 7);
    want.seed(seed + 7);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(got(), want()) << seed << " reseeded " << i;
  }
  Rand r(-3);
  std::mt19937_64 want(static_cast<std::uint64_t>(-3));
  for (int i = 0; i < 400; ++i) ASSERT_EQ(r.Next(), want()) << i;
}

// The AVX2 block loop gives the plain loop's state and output from any
// state, not only from seeded ones.
TEST(RandomTest, Mt64BlockLoopsAgree) {
#if defined(VORN_HAS_AVX2_PATH)
  if (!hasAvx2) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937_64 fill(77);
  for (int round = 0; round < 20; ++round) {
    std::uint64_t plain[Mt64::StateWords], wide[Mt64::StateWords];
    for (auto& w : plain) w = round == 0 ? ~std::uint64_t{0} : fill();
    std::copy(std::begin(plain), std::end(plain), std::begin(wide));
    std::uint64_t outPlain[Mt64::StateWords], outWide[Mt64::StateWords];
    Mt64Block(plain, outPlain, false);
    Mt64Block(wide, outWide, true);
    for (std::size_t i = 0; i < Mt64::StateWords; ++i) {
      ASSERT_EQ(wide[i], plain[i]) << round << " state " << i;
      ASSERT_EQ(outWide[i], outPlain[i]) << round << " out " << i;
    }
  }
#else
  GTEST_SKIP() << "no AVX2 loop on this processor family";
#endif
}

TEST(RandomTest, SeededDrawsRepeat) {
  Rand a(42);
  Rand b(42);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(a.Below(1000), b.Below(1000));
    EXPECT_EQ(a.Uniform(), b.Uniform());
  }
  // The process-wide generator too.
  Seed(9);
  const auto x = Below(1 << 30);
  const auto u = Uniform();
  Seed(9);
  EXPECT_EQ(Below(1 << 30), x);
  EXPECT_EQ(Uniform(), u);
}

TEST(RandomTest, UniformsAreUniformDrawsInOrder) {
  Rand a(5);
  Rand b(5);
  for (const std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{4}, std::size_t{700}}) {
    std::vector<double> got(n);
    a.Uniforms(got);
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(got[i], b.Uniform()) << n << " " << i;
  }
  EXPECT_EQ(a.Uniform(), b.Uniform());
  // The process-wide generator too.
  Seed(9);
  double two[2];
  Uniforms(two);
  Seed(9);
  EXPECT_EQ(Uniform(), two[0]);
  EXPECT_EQ(Uniform(), two[1]);
}

TEST(RandomTest, HeldDrawsAreTheGeneratorsOwnInOrder) {
  Rand a(11);
  Rand b(11);
  // A run whose length depends on its draws, mixing floats and integers
  // (7 and 1000 reject some values, 8 never).
  const auto got = a.WithHeld([](Rand::Held& h) {
    std::vector<double> out;
    while (out.size() < 50 || out[out.size() - 3] >= 0.1) {
      const std::int64_t n = (out.size() / 3) % 2 == 0 ? 7 : 1000;
      out.push_back(h.Uniform());
      out.push_back(static_cast<double>(h.Below(n)));
      out.push_back(static_cast<double>(h.Below(8)));
    }
    out.push_back(static_cast<double>(h.Below(0)));
    return out;
  });
  for (std::size_t i = 0; i + 3 < got.size(); i += 3) {
    ASSERT_EQ(got[i], b.Uniform()) << i;
    ASSERT_EQ(got[i + 1], b.Below((i / 3) % 2 == 0 ? 7 : 1000)) << i;
    ASSERT_EQ(got[i + 2], b.Below(8)) << i;
  }
  EXPECT_EQ(got.back(), 0);
  EXPECT_EQ(a.Uniform(), b.Uniform());
}

// Batches drawn by several tasks at once each come out as one unbroken run
// of the generator's sequence.
TEST(RandomTest, UniformsRunsStayWholeAcrossTasks) {
  constexpr int tasks = 4;
  constexpr int batches = 200;
  constexpr std::size_t run = 8;
  Rand shared(77);
  const auto drawn = fromTasks<double>(tasks, [&](std::vector<double>& mine) {
    std::vector<double> u(run);
    for (int i = 0; i < batches; ++i) {
      shared.Uniforms(u);
      mine.insert(mine.end(), u.begin(), u.end());
    }
  });
  Rand ref(77);
  std::vector<double> sequence(tasks * batches * run);
  for (double& u : sequence) u = ref.Uniform();
  std::set<std::size_t> starts;
  for (const auto& mine : drawn) {
    for (std::size_t k = 0; k < mine.size(); k += run) {
      const auto at = std::find(sequence.begin(), sequence.end(), mine[k]);
      ASSERT_NE(at, sequence.end());
      const auto i = static_cast<std::size_t>(at - sequence.begin());
      ASSERT_EQ(i % run, 0U);
      for (std::size_t j = 1; j < run; ++j) ASSERT_EQ(mine[k + j], sequence[i + j]);
      starts.insert(i);
    }
  }
  EXPECT_EQ(starts.size(), std::size_t{tasks * batches});
}

// Runs of draws under Hold, through every kind of draw (a nested hold and
// WithHeld inside it included), from several tasks at once: each run is one
// unbroken stretch of the generator's sequence, the same values an unheld
// generator gives, and the generator is free again after each hold.
// Bounds alternate so that a remembered rejection threshold must follow them.
TEST(RandomTest, HeldRunsAreWholeAndTheSequenceOwn) {
  constexpr int tasks = 4;
  constexpr int runs = 100;
  constexpr int draws = 12;
  Rand shared(31);
  const auto drawn = fromTasks<std::uint64_t>(tasks, [&](std::vector<std::uint64_t>& mine) {
    for (int r = 0; r < runs; ++r) {
      const auto hold = shared.Hold();
      const auto again = shared.Hold();
      mine.push_back(shared.Next());
      for (int i = 1; i < draws - 2; ++i) {
        mine.push_back(static_cast<std::uint64_t>(shared.Below(i % 2 == 0 ? 7 : 1000)));
      }
      double u[1];
      shared.Uniforms(u);
      mine.push_back(static_cast<std::uint64_t>(u[0] * 0x1.0p53));
      mine.push_back(
          static_cast<std::uint64_t>(shared.WithHeld([](Rand::Held& h) { return h.Below(13); })));
    }
  });
  // Replays one run from ref, whose sequence must be at the run's first value.
  const auto replay = [](Rand& ref) {
    std::vector<std::uint64_t> run{ref.Next()};
    for (int i = 1; i < draws - 2; ++i) {
      run.push_back(static_cast<std::uint64_t>(ref.Below(i % 2 == 0 ? 7 : 1000)));
    }
    run.push_back(static_cast<std::uint64_t>(ref.Uniform() * 0x1.0p53));
    run.push_back(static_cast<std::uint64_t>(ref.Below(13)));
    return run;
  };
  // Runs start with a full 64-bit draw: find each one's place by replaying
  // the reference from the start of every run in turn.
  Rand ref(31);
  std::vector<std::vector<std::uint64_t>> sequence;
  for (int k = 0; k < tasks * runs; ++k) sequence.push_back(replay(ref));
  std::set<std::size_t> used;
  for (const auto& mine : drawn) {
    ASSERT_EQ(mine.size(), std::size_t{runs * draws});
    for (std::size_t k = 0; k < mine.size(); k += draws) {
      const std::vector<std::uint64_t> run(mine.begin() + static_cast<std::ptrdiff_t>(k),
                                           mine.begin() + static_cast<std::ptrdiff_t>(k + draws));
      const auto at = std::find(sequence.begin(), sequence.end(), run);
      ASSERT_NE(at, sequence.end()) << k;
      used.insert(static_cast<std::size_t>(at - sequence.begin()));
    }
  }
  EXPECT_EQ(used.size(), std::size_t{tasks * runs});
  // Free again: another task draws at once.
  task::Done drew;
  task::Spawn([&] {
    (void)shared.Next();
    drew.Fire();
  });
  drew.Wait();
}

// More tasks than cores take single draws from one generator, so that tasks
// find it taken and wait for it: every value of the sequence is drawn exactly
// once (a draw made by two tasks at once repeats or skips values), and every
// waiting task is woken (a lost wake-up hangs the test).
TEST(RandomTest, SingleDrawsFromManyTasksTakeTheSequenceOnce) {
  constexpr int tasks = 16;
  constexpr int per = 3000;
  Rand shared(5);
  const auto drawn = fromTasks<std::uint64_t>(tasks, [&](std::vector<std::uint64_t>& mine) {
    for (int i = 0; i < per; ++i) mine.push_back(shared.Next());
  });
  std::vector<std::uint64_t> all;
  for (const auto& mine : drawn) all.insert(all.end(), mine.begin(), mine.end());
  Rand ref(5);
  std::vector<std::uint64_t> want(all.size());
  for (auto& v : want) v = ref.Next();
  std::sort(all.begin(), all.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(all, want);
}

TEST(RandomTest, BoundsAndSpread) {
  Rand r(1);
  EXPECT_EQ(r.Below(0), 0);
  EXPECT_EQ(r.Below(-5), 0);
  EXPECT_EQ(r.Below(1), 0);
  std::vector<int> counts(6);
  for (int i = 0; i < 60000; ++i) {
    const auto v = r.Below(6);
    ASSERT_GE(v, 0);
    ASSERT_LT(v, 6);
    ++counts[static_cast<std::size_t>(v)];
  }
  for (int c : counts) EXPECT_NEAR(c, 10000, 500);
  double sum = 0;
  for (int i = 0; i < 10000; ++i) {
    const double u = r.Uniform();
    ASSERT_GE(u, 0);
    ASSERT_LT(u, 1);
    sum += u;
  }
  EXPECT_NEAR(sum / 10000, 0.5, 0.02);
  // The whole 64-bit range and values past INT64_MAX.
  EXPECT_LT(r.BelowU64(0x8000000000000001ULL), 0x8000000000000001ULL);
  // n = 0 stands for 2^64: every bit pattern can come out, as from Next.
  Rand whole(7), bits(7);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(whole.BelowU64(0), bits.Next()) << i;
}

TEST(RandomTest, ClockSeedsDifferAcrossTasks) {
  constexpr int tasks = 8;
  constexpr int per = 200;
  std::mutex mu;
  std::set<std::int64_t> seen;
  task::WaitGroup wg;
  wg.Add(tasks);
  for (int t = 0; t < tasks; ++t) {
    task::Spawn([&] {
      std::vector<std::int64_t> mine;
      for (int i = 0; i < per; ++i) mine.push_back(ClockSeed());
      {
        std::lock_guard lock(mu);
        seen.insert(mine.begin(), mine.end());
      }
      wg.Done();  // after the unlock: the test's mutex dies once Wait returns
    });
  }
  wg.Wait();
  EXPECT_EQ(seen.size(), std::size_t{tasks * per});
}

TEST(RandomTest, SharedGeneratorFromManyTasks) {
  Seed(3);
  task::WaitGroup wg;
  wg.Add(4);
  for (int t = 0; t < 4; ++t) {
    task::Spawn([&] {
      for (int i = 0; i < 1000; ++i) {
        const auto v = Below(10);
        EXPECT_TRUE(v >= 0 && v < 10);
      }
      wg.Done();
    });
  }
  wg.Wait();
}

}  // namespace
}  // namespace vorn::alg
