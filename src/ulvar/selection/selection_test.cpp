// test-label: unit
#include "ulvar/selection/selection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace ulvar::selection {
namespace {

// An individual whose overrides do nothing (crossover gives null, fitness 0), used only to fill
// slots whose fitnesses the tests set directly.
class Plain : public pop::Individual {
 public:
  bool CanCrossover(const pop::Individual&) const override { return true; }
  pop::IndividualPtr Crossover(const pop::Individual&, vorn::alg::Rand&) const override {
    return nullptr;
  }
  std::int64_t Fitness(const pop::TestData&, const pop::TestData&) const override { return 0; }
  void Mutate(vorn::alg::Rand&) override {}
  void Print() const override {}
};

// Each slot gets its own Plain object, so the pointers are distinct and slotOf can recover a
// winner's slot by identity.
pop::Population withFitnesses(const std::vector<std::int64_t>& fitnesses) {
  pop::Population p;
  for (std::size_t i = 0; i < fitnesses.size(); ++i) p.Members.push_back(std::make_shared<Plain>());
  p.Size = static_cast<std::int64_t>(fitnesses.size());
  p.Fitnesses = fitnesses;
  return p;
}

// The slot of m by pointer equality; a member not in p gives Members.size().
std::int64_t slotOf(const pop::Population& p, const pop::IndividualPtr& m) {
  return std::find(p.Members.begin(), p.Members.end(), m) - p.Members.begin();
}

// The 70 * 69 = 4830 ordered pairs come up about 20 times each over 100000 draws, so the set check
// shows every pair is reachable, not only that pairs are distinct.
TEST(SampleTest, TwoOf70NeverRepeat) {
  vorn::alg::Rand rng(70);
  std::set<std::pair<std::int64_t, std::int64_t>> seen;
  for (int i = 0; i < 100000; ++i) {
    const auto s = Sample(2, 70, rng);
    ASSERT_EQ(s.size(), 2u);
    ASSERT_NE(s[0], s[1]);
    ASSERT_TRUE(s[0] >= 0 && s[0] < 70 && s[1] >= 0 && s[1] < 70);
    seen.insert({s[0], s[1]});
  }
  EXPECT_EQ(seen.size(), 70u * 69u);  // every ordered pair comes up
}

TEST(SampleTest, DrawsExchangeAsTheyGo) {
  // Draw i reads position i + (a draw below n - i) of the list with the
  // earlier exchanges applied.
  vorn::alg::Rand rng(4), twin(4);
  for (int round = 0; round < 200; ++round) {
    // n runs 1 to 30 and k 0 to 6, so some rounds ask for more than n values (round 31: 3 of 2)
    // and must get min(k, n); the twin makes only as many Below calls as Sample should.
    const std::int64_t n = 1 + round % 30, k = round % 7;
    std::vector<std::int64_t> list(static_cast<std::size_t>(n)), want;
    for (std::int64_t i = 0; i < n; ++i) list[static_cast<std::size_t>(i)] = i;
    for (std::int64_t i = 0; i < std::min(k, n); ++i) {
      const auto r = static_cast<std::size_t>(i + twin.Below(n - i));
      want.push_back(list[r]);
      std::swap(list[static_cast<std::size_t>(i)], list[r]);
    }
    EXPECT_EQ(Sample(k, n, rng), want) << k << " of " << n;
  }
  auto all = Sample(70, 70, rng);
  std::sort(all.begin(), all.end());
  for (std::int64_t i = 0; i < 70; ++i) EXPECT_EQ(all[static_cast<std::size_t>(i)], i);
  EXPECT_TRUE(Sample(3, 0, rng).empty());
  EXPECT_EQ(Sample(5, 2, rng).size(), 2u);
}

TEST(DeterministicTournamentTest, LowestWinsAndTiesGoToTheLaterDraw) {
  const struct {
    std::vector<std::int64_t> fitnesses;
    std::int64_t size, proportion;
  } cases[] = {
      {std::vector<std::int64_t>(12, 5), 2, 3},            // all equal: the later draw
      {{9, 1, 8, 1, 7, 3, 1, 6, 2}, 3, 1},                 // lowest, ties to the later
      {{2147483648LL, 2147483649LL, 5000000000LL}, 2, 1},  // above WorstFitness
  };
  for (const auto& c : cases) {
    const pop::Population p = withFitnesses(c.fitnesses);
    const DeterministicTournament t(c.size, c.proportion);
    EXPECT_EQ(t.GetParentProportion(), c.proportion);
    // twin stays in step because Select draws only through Sample, once per winner, and no case's
    // tournament size needs clamping.
    vorn::alg::Rand rng(13), twin(13);
    const auto chosen = t.Select(p, rng);
    ASSERT_EQ(chosen.size(), c.fitnesses.size());
    // Select returns a vector of the full population size; slots past Size / proportion stay null,
    // e.g. 12 / 3 = 4 winners in the first case.
    const std::size_t winners = c.fitnesses.size() / static_cast<std::size_t>(c.proportion);
    for (std::size_t i = 0; i < chosen.size(); ++i) {
      if (i >= winners) {
        EXPECT_EQ(chosen[i], nullptr) << i;
        continue;
      }
      const auto drawn = Sample(c.size, p.Size, twin);
      // Starting at drawn[0] and comparing with <= picks the same winner as Select's start above
      // every fitness: an equal later draw replaces it.
      std::int64_t want = drawn[0];
      for (const auto s : drawn) {
        if (p.Fitnesses[static_cast<std::size_t>(s)] <=
            p.Fitnesses[static_cast<std::size_t>(want)]) {
          want = s;
        }
      }
      EXPECT_EQ(slotOf(p, chosen[i]), want) << i;
      // Only the all-equal case has equal first two fitnesses, so only there is the tie rule
      // checked directly.
      if (c.size == 2 && c.fitnesses[0] == c.fitnesses[1]) {
        EXPECT_EQ(want, drawn[1]);
      }
    }
  }
}

}  // namespace
}  // namespace ulvar::selection
