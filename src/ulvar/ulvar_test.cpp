// test-label: concurrency
#include "ulvar/ulvar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "ulvar/toy_test.h"

namespace ulvar {
namespace {

TEST(MakeDemesTest, SplitsTheMembersIntoDemes) {
  vorn::alg::Rand rng(1);
  const auto members = toy::Guesses(23, rng);
  const auto s1 = std::make_shared<selection::DeterministicTournament>(2, 3);
  const auto s2 = std::make_shared<selection::DeterministicTournament>(3, 2);
  const auto pairing = std::make_shared<pairing::Random>();
  // Same seed: MakeDemes polls eliteRange, and twinRange replays those polls one per deme below.
  const auto elites = std::make_shared<vorn::alg::Rand>(77),
             twin = std::make_shared<vorn::alg::Rand>(77);
  const dorva::intrange::linear eliteRange(2, 4, elites), twinRange(2, 4, twin);

  // Two selections over three demes alternate s1, s2, s1 by i % 2; the single pairing goes to
  // every deme.
  const pop::DemeGroup g = MakeDemes(3, members, {s1, s2}, {pairing}, {{1, 2}, {3}}, {{4}, {5}}, 2,
                                     17, eliteRange, 0.25);
  EXPECT_EQ(g.MigrationChance, 0.25);
  ASSERT_EQ(g.Demes.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    const pop::Population& d = g.Demes[i];
    EXPECT_EQ(d.Size, 7);  // 23 div 3; the last two members are left out
    ASSERT_EQ(d.Members.size(), 7u);
    for (std::size_t s = 0; s < 7; ++s) EXPECT_EQ(d.Members[s], members[7 * i + s]);
    EXPECT_EQ(d.Selection.get(), i == 1 ? s2.get() : s1.get());
    EXPECT_EQ(d.Pairing.get(), pairing.get());
    EXPECT_EQ(d.FitnessTests, 2);
    EXPECT_EQ(d.TestInputs, (pop::TestData{{1, 2}, {3}}));
    EXPECT_EQ(d.TestExpected, (pop::TestData{{4}, {5}}));
    EXPECT_EQ(d.Elites, twinRange.Poll());  // one draw per deme, in deme order
    EXPECT_EQ(d.Fitnesses, std::vector<std::int64_t>(7, 0));
    EXPECT_EQ(d.LowFitness, 0);
    EXPECT_EQ(d.MaxFitness, 0);
    EXPECT_EQ(d.GoalFitness, 17);
  }
  EXPECT_TRUE(MakeDemes(0, members, {s1}, {pairing}, {}, {}, 0, 0, eliteRange, 0).Demes.empty());
}

// Rates a member afresh; the toy fitness ignores test data, so empty data is passed.
std::int64_t bestFitness(const pop::IndividualPtr& m) {
  return m->Fitness({}, {});
}

// Best fitness among all members before any step, starting from WorstFitness so any member can
// lower it.
std::int64_t initialBest(const pop::DemeGroup& g) {
  std::int64_t best = pop::WorstFitness;
  for (const auto& d : g.Demes) {
    for (const auto& m : d.Members) best = std::min(best, bestFitness(m));
  }
  return best;
}

TEST(SilentRunDemeGroupTest, TheToyProblemEvolves) {
  // A random guess is about 7000 away; the best of 210 random guesses about
  // 4500. Evolution must do far better than picking the best random one.
  for (const std::int64_t seed : {1, 2, 3}) {
    vorn::alg::Rand rng(seed);
    // 3 demes of 70 give the 210 random guesses the figure above refers to.
    pop::DemeGroup g = toy::Group(3, 70, 0, rng);
    const std::int64_t start = initialBest(g);
    const auto best = SilentRunDemeGroup(g, 300, rng);
    ASSERT_NE(best, nullptr);
    EXPECT_LT(bestFitness(best) * 4, start)
        << seed << ": " << bestFitness(best) << " from " << start;
  }
}

TEST(SilentRunDemeGroupTest, ASeedRepeatsTheRun) {
  std::vector<std::vector<double>> results;
  for (int run = 0; run < 2; ++run) {
    vorn::alg::Rand rng(99);
    pop::DemeGroup g = toy::Group(3, 70, 0, rng);
    const auto best = SilentRunDemeGroup(g, 100, rng);
    results.push_back(dynamic_cast<const toy::Guess&>(*best).values());
    results.push_back({static_cast<double>(rng.Below(1 << 30))});  // the same draws were made
  }
  // Entries 0 and 2 are the two runs' best genes, 1 and 3 their next draws.
  EXPECT_EQ(results[0], results[2]);
  EXPECT_EQ(results[1], results[3]);
}

// Counts the tournaments it holds: one call per deme and generation step that
// breeds.
class CountingTournament : public selection::DeterministicTournament {
 public:
  // Tournaments of 2 with parent proportion 3, the settings toy::Group gives each deme.
  CountingTournament() : DeterministicTournament(2, 3) {}
  std::vector<pop::IndividualPtr> Select(const pop::Population& p,
                                         vorn::alg::Rand& rng) const override {
    ++calls;
    return DeterministicTournament::Select(p, rng);
  }
  // Mutable because Select is const; the count is read only after the run returns.
  mutable int calls = 0;
};

// Counts its ratings.
class Counted : public toy::Guess {
 public:
  // Copies the guess's genes and holds a reference to the caller's counter, which must outlive the
  // copy.
  Counted(const Guess& g, std::atomic<int>& ratings) : Guess(g), ratings_(ratings) {}
  std::int64_t Fitness(const pop::TestData& in, const pop::TestData& want) const override {
    // Relaxed order is enough: the count is read only after SilentRunDemeGroup returns.
    ratings_.fetch_add(1, std::memory_order_relaxed);
    return Guess::Fitness(in, want);
  }

 private:
  std::atomic<int>& ratings_;
};

TEST(SilentRunDemeGroupTest, RunsUntilTheGoalOrTheLastGeneration) {
  vorn::alg::Rand rng(5);
  const struct {
    std::int64_t goal, generations;
    int tournaments;
  } cases[] = {{-1, 7, 14}, {-1, 1, 2}, {-1, 0, 0}, {-1, -3, 0}, {pop::WorstFitness, 50, 0}};
  for (const auto& c : cases) {
    // One rng serves all cases, so each case starts from different guesses.
    pop::DemeGroup g = toy::Group(2, 10, c.goal, rng);
    const auto tournament = std::make_shared<CountingTournament>();
    for (auto& d : g.Demes) d.Selection = tournament;
    std::atomic<int> ratings{0};
    // Member 3 of deme 1 is swapped for a counting copy, so ratings shows how often that one
    // member is rated.
    auto& slot = g.Demes[1].Members[3];
    const auto counted = std::make_shared<Counted>(dynamic_cast<const toy::Guess&>(*slot), ratings);
    slot = counted;

    const auto best = SilentRunDemeGroup(g, c.generations, rng);
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(tournament->calls, c.tournaments) << c.generations;
    if (c.generations < 1) {
      EXPECT_EQ(ratings.load(), 0);
      EXPECT_EQ(best, g.Demes[0].Members[0]);  // fitnesses all 0: slot 0 of deme 0
    }
    if (c.goal == pop::WorstFitness) {
      // The first step reaches the goal, changes nothing, and ends the run.
      EXPECT_EQ(ratings.load(), 1);
    }
  }
  // A group without demes has no best member, so the run gives null.
  pop::DemeGroup none;
  EXPECT_EQ(SilentRunDemeGroup(none, 10, rng), nullptr);
}

}  // namespace
}  // namespace ulvar
