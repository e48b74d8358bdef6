// test-label: concurrency
#include "ulvar/pop/pop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "ulvar/pairing/pairing.h"
#include "ulvar/selection/selection.h"

namespace ulvar::pop {
namespace {

// An individual with a set fitness that counts what is done to it. Children
// record their parents. Fitness may spin for a while, to make the rating of
// a population long enough to be shared out.
class Probe : public Individual {
 public:
  explicit Probe(std::int64_t fitness, int spin = 0) : fitness(fitness), spin(spin) {}

  bool CanCrossover(const Individual&) const override { return true; }
  IndividualPtr Crossover(const Individual& other, vorn::alg::Rand&) const override {
    auto child = std::make_shared<Probe>(fitness);
    child->parents = {this, &other};
    return child;
  }
  std::int64_t Fitness(const TestData&, const TestData&) const override {
    rated.fetch_add(1, std::memory_order_relaxed);
    // Busy work whose result the fitness depends on, so it is not dropped.
    std::uint64_t h = static_cast<std::uint64_t>(fitness);
    for (int i = 0; i < spin; ++i) h = h * 6364136223846793005u + 1442695040888963407u;
    return spin > 0 && h == 0 ? -7 : fitness;
  }
  void Mutate(vorn::alg::Rand&) override { ++mutations; }
  void Print() const override {}

  std::int64_t fitness;
  int spin;
  mutable std::atomic<int> rated{0};
  int mutations = 0;
  std::pair<const Individual*, const Individual*> parents{nullptr, nullptr};
};

std::vector<std::shared_ptr<Probe>> probes(const std::vector<std::int64_t>& fitnesses,
                                           int spin = 0) {
  std::vector<std::shared_ptr<Probe>> out;
  for (const auto f : fitnesses) out.push_back(std::make_shared<Probe>(f, spin));
  return out;
}

Population deme(const std::vector<std::shared_ptr<Probe>>& members, std::int64_t elites,
                std::int64_t parentProportion = 2, std::int64_t goal = -1) {
  Population p;
  p.Members.assign(members.begin(), members.end());
  p.Size = static_cast<std::int64_t>(members.size());
  p.Selection = std::make_shared<selection::DeterministicTournament>(2, parentProportion);
  p.Pairing = std::make_shared<pairing::Random>();
  p.FitnessTests = 1;
  p.TestInputs = {{0}};
  p.TestExpected = {{0}};
  p.Elites = elites;
  p.Fitnesses.assign(members.size(), 0);
  p.GoalFitness = goal;
  return p;
}

TEST(PopulationTest, GenerateFitnessRecordsInSlotOrder) {
  const struct {
    std::vector<std::int64_t> fitnesses;
    std::vector<std::int64_t> recorded;
    std::int64_t low, max;
  } cases[] = {
      {{7, 3, 3, 9}, {7, 3, 3, 9}, 3, 9},
      {{-1, 5, -2147483648LL}, {WorstFitness, 5, WorstFitness}, 5, WorstFitness},
      {{0}, {0}, 0, 0},
      {{}, {}, WorstFitness, 0},
  };
  vorn::alg::Rand rng(1);
  for (const auto& c : cases) {
    Population p = deme(probes(c.fitnesses), 0);
    p.LowFitness = -5, p.MaxFitness = 99;
    p.GenerateFitness(rng);
    EXPECT_EQ(p.Fitnesses, c.recorded);
    EXPECT_EQ(p.LowFitness, c.low);
    EXPECT_EQ(p.MaxFitness, c.max);
  }
}

TEST(PopulationTest, LongRatingsSharedOverTasksRecordTheSameFitnesses) {
  // 96 slots of about 20 us each: long enough for the rating to take in
  // helper tasks. One individual stands in eight slots and is rated in each.
  std::vector<std::int64_t> fitnesses;
  for (int i = 0; i < 96; ++i) fitnesses.push_back((i * 37) % 101 - 3);
  auto members = probes(fitnesses, 20000);
  for (int i = 0; i < 8; ++i) members[static_cast<std::size_t>(i * 12)] = members[5];

  Population p = deme(members, 0);
  vorn::alg::Rand rng(1);
  for (int round = 0; round < 3; ++round) {
    p.GenerateFitness(rng);
    std::int64_t low = WorstFitness, max = 0;
    for (std::size_t s = 0; s < members.size(); ++s) {
      const std::int64_t want =
          members[s]->Fitness({}, {}) < 0 ? WorstFitness : members[s]->Fitness({}, {});
      EXPECT_EQ(p.Fitnesses[s], want) << s;
      low = std::min(low, want), max = std::max(max, want);
    }
    EXPECT_EQ(p.LowFitness, low);
    EXPECT_EQ(p.MaxFitness, max);
  }
  // Each slot once per round, plus the two checks per slot above.
  EXPECT_EQ(members[5]->rated.load(), 9 * 3 + 9 * 3 * 2);
  EXPECT_EQ(members[1]->rated.load(), 3 + 3 * 2);
}

// Reports which test pairs it was given: the index of each pair in base 10,
// or -1 when an input and its expected output do not belong together.
class PairReporter : public Individual {
 public:
  bool CanCrossover(const Individual&) const override { return true; }
  IndividualPtr Crossover(const Individual&, vorn::alg::Rand&) const override { return nullptr; }
  std::int64_t Fitness(const TestData& in, const TestData& want) const override {
    std::int64_t code = 0;
    for (std::size_t t = 0; t < in.size(); ++t) {
      if (want[t][0] != in[t][0] * 10) return -1;
      code = code * 10 + static_cast<std::int64_t>(in[t][0]);
    }
    return code + 1000 * static_cast<std::int64_t>(in.size());
  }
  void Mutate(vorn::alg::Rand&) override {}
  void Print() const override {}
};

TEST(PopulationTest, FitnessTestsBelowTheInputCountAreDrawnPerSlot) {
  Population p;
  for (int i = 0; i < 6; ++i) p.Members.push_back(std::make_shared<PairReporter>());
  p.Size = 6;
  p.TestInputs = {{0}, {1}, {2}, {3}, {4}};
  p.TestExpected = {{0}, {10}, {20}, {30}, {40}};

  // All pairs in order when FitnessTests equals their number.
  vorn::alg::Rand rng(9), twin(9);
  p.FitnessTests = 5;
  p.GenerateFitness(rng);
  EXPECT_EQ(p.Fitnesses, std::vector<std::int64_t>(6, 5000 + 1234));

  // Otherwise three pairs of one uniform index each, drawn slot by slot.
  p.FitnessTests = 3;
  p.GenerateFitness(rng);
  twin.Seed(9);
  for (std::size_t s = 0; s < 6; ++s) {
    std::int64_t code = 0;
    for (int t = 0; t < 3; ++t) code = code * 10 + twin.Below(5);
    EXPECT_EQ(p.Fitnesses[s], 3000 + code) << s;
  }
}

TEST(PopulationTest, ElitesAreOrderedByFitnessThenSlot) {
  const auto members = probes({7, 3, 3, 9});
  Population p = deme(members, 3);
  p.Fitnesses = {7, 3, 3, 9};
  const struct {
    std::int64_t elites;
    std::vector<std::size_t> slots;
  } cases[] = {{3, {1, 2, 0}}, {0, {}}, {1, {1}}, {4, {1, 2, 0, 3}}, {9, {1, 2, 0, 3}}, {-1, {}}};
  for (const auto& c : cases) {
    p.Elites = c.elites;
    const auto elites = p.GetElites();
    ASSERT_EQ(elites.size(), c.slots.size()) << c.elites;
    for (std::size_t i = 0; i < elites.size(); ++i) {
      EXPECT_EQ(elites[i].get(), members[c.slots[i]].get()) << c.elites << " " << i;
    }
  }
}

TEST(PopulationTest, WeightsAndBestMember) {
  const auto members = probes({7, 3, 3, 9});
  Population p = deme(members, 0);
  p.Fitnesses = {7, 3, 3, 9};
  p.MaxFitness = 9;
  const auto [w1, s1] = p.Weights(1);
  EXPECT_EQ(w1, (std::vector<double>{3, 7, 7, 1}));
  EXPECT_EQ(s1, (std::vector<double>{3, 10, 17, 18}));
  const auto [w2, s2] = p.Weights(2);
  EXPECT_EQ(w2, (std::vector<double>{9, 49, 49, 1}));
  EXPECT_EQ(s2, (std::vector<double>{9, 58, 107, 108}));

  // The first slot of lowest fitness, read from the recorded fitnesses.
  const Best b = p.BestMember();
  EXPECT_EQ(b.Member.get(), members[1].get());
  EXPECT_EQ(b.Fitness, 3);
  p.Members[1] = members[3];
  EXPECT_EQ(p.BestMember().Member.get(), members[3].get());
  EXPECT_EQ(p.BestMember().Fitness, 3);

  EXPECT_EQ(Population{}.BestMember().Member, nullptr);
}

TEST(PopulationTest, NextGenerationTakesItsElevenSteps) {
  // 10 slots, parent proportion 2: 5 tournament winners; 2 elites; a pool of
  // 7 and 3 children. The same step is replayed on a twin generator.
  const std::vector<std::int64_t> fitnesses{50, 20, 80, 10, 60, 20, 90, 30, 70, 40};
  const auto members = probes(fitnesses);
  Population p = deme(members, 2);
  Population replay = deme(members, 2);
  vorn::alg::Rand rng(42), twin(42);
  ASSERT_FALSE(p.NextGeneration(rng));

  replay.Fitnesses = fitnesses;
  const auto winners = replay.Selection->Select(replay, twin);
  ASSERT_EQ(p.Members.size(), 10u);
  EXPECT_EQ(p.Members[0].get(), members[3].get());  // fitness 10
  EXPECT_EQ(p.Members[1].get(), members[1].get());  // fitness 20, the earlier slot
  for (std::size_t i = 2; i < 5; ++i) EXPECT_EQ(p.Members[i], winners[i]) << i;
  EXPECT_EQ(p.Members[5], winners[0]);
  EXPECT_EQ(p.Members[6], winners[1]);

  std::vector<IndividualPtr> pool(p.Members.begin(), p.Members.begin() + 7);
  replay.Members = pool;
  const auto pairs = replay.Pairing->Pair(replay, 7, twin);
  ASSERT_EQ(pairs.size(), 3u);
  std::map<const Individual*, int> slotsHeld;
  for (std::size_t k = 0; k < 10; ++k) {
    if (k >= 2) ++slotsHeld[p.Members[k].get()];
    if (k < 7) continue;
    const auto* child = dynamic_cast<const Probe*>(p.Members[k].get());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parents.first, pool[static_cast<std::size_t>(pairs[k - 7].first)].get());
    EXPECT_EQ(child->parents.second, pool[static_cast<std::size_t>(pairs[k - 7].second)].get());
  }
  // Every slot from the elites on is mutated once; an individual that stands
  // in several of those slots (or is also an elite) takes each mutation.
  for (const auto& m : members) EXPECT_EQ(m->mutations, slotsHeld[m.get()]);
  for (std::size_t k = 7; k < 10; ++k) {
    EXPECT_EQ(dynamic_cast<const Probe*>(p.Members[k].get())->mutations,
              slotsHeld[p.Members[k].get()]);
  }
}

TEST(PopulationTest, ReachingTheGoalChangesNothingElse) {
  const auto members = probes({5, 4, 9});
  Population p = deme(members, 1, 2, 4);
  vorn::alg::Rand rng(3);
  EXPECT_TRUE(p.NextGeneration(rng));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(p.Members[i].get(), members[i].get());
  for (const auto& m : members) EXPECT_EQ(m->mutations, 0);
  EXPECT_EQ(p.Fitnesses, (std::vector<std::int64_t>{5, 4, 9}));
  EXPECT_EQ(p.LowFitness, 4);
}

TEST(PopulationTest, DegenerateDemesDoNotBreak) {
  vorn::alg::Rand rng(3);
  // No parents (proportion above the size) and no elites: members stay.
  const auto members = probes({5, 6, 7});
  Population none = deme(members, 0, 5);
  EXPECT_FALSE(none.NextGeneration(rng));
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(none.Members[i].get(), members[i].get());
  // More elites than slots, a proportion of 0 (every slot a parent), an
  // empty deme.
  Population crowded = deme(probes({5, 6, 7}), 9, 0);
  EXPECT_FALSE(crowded.NextGeneration(rng));
  EXPECT_EQ(crowded.Members.size(), 3u);
  for (const auto& m : crowded.Members) EXPECT_NE(m, nullptr);
  Population empty = deme({}, 2);
  EXPECT_FALSE(empty.NextGeneration(rng));
}

// Demes told apart by their own selection object; every member with fitness
// fitness, goal goal.
DemeGroup tagged(std::int64_t demes, std::int64_t size, std::int64_t fitness, std::int64_t goal,
                 double migration) {
  DemeGroup g;
  g.MigrationChance = migration;
  for (std::int64_t d = 0; d < demes; ++d) {
    std::vector<std::int64_t> f(static_cast<std::size_t>(size), fitness);
    g.Demes.push_back(deme(probes(f), 2, 3, goal));
  }
  return g;
}

// The number of members that a group step moved to another deme.
int movedMembers(DemeGroup& g, vorn::alg::Rand& rng) {
  std::map<const Individual*, const SMethod*> home;
  for (const auto& d : g.Demes) {
    for (const auto& m : d.Members) home[m.get()] = d.Selection.get();
  }
  g.NextGeneration(rng);
  int moved = 0;
  for (const auto& d : g.Demes) {
    for (const auto& m : d.Members) moved += home.at(m.get()) != d.Selection.get();
  }
  return moved;
}

TEST(DemeGroupTest, MigrationSwapsByItsChance) {
  // Every deme is at its goal, so a step changes nothing but migration.
  vorn::alg::Rand rng(2024);
  {
    DemeGroup g = tagged(3, 70, 0, 0, 0.05);
    int withSwaps = 0;
    for (int gen = 0; gen < 4000; ++gen) {
      const int moved = movedMembers(g, rng);
      EXPECT_TRUE(moved == 0 || moved == 2) << moved;
      withSwaps += moved > 0;
    }
    // About one generation in twenty (200 expected; 4.5 standard deviations).
    EXPECT_GT(withSwaps, 140);
    EXPECT_LT(withSwaps, 260);
  }
  {
    // 2.5: two swaps always, a third in half the generations. Swaps pair
    // demes (0, 1), (1, 2), (2, 0), so a member moved twice (a chance of one
    // in 70 per swap) can leave one fewer moved.
    DemeGroup g = tagged(3, 70, 0, 0, 2.5);
    int three = 0;
    for (int gen = 0; gen < 2000; ++gen) {
      const int moved = movedMembers(g, rng);
      EXPECT_GE(moved, 3);
      EXPECT_LE(moved, 6);
      three += moved >= 5;
    }
    EXPECT_GT(three, 850);
    EXPECT_LT(three, 1150);
  }
  {
    // Without migration the demes keep their order and members.
    DemeGroup g = tagged(3, 10, 0, 0, 0);
    std::vector<const SMethod*> order;
    for (const auto& d : g.Demes) order.push_back(d.Selection.get());
    for (int gen = 0; gen < 100; ++gen) EXPECT_EQ(movedMembers(g, rng), 0);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(g.Demes[i].Selection.get(), order[i]);
  }
}

TEST(DemeGroupTest, MigrationShufflesTheDemes) {
  vorn::alg::Rand rng(5);
  DemeGroup g = tagged(3, 4, 0, 0, 1);
  std::set<const SMethod*> first;
  for (int gen = 0; gen < 200; ++gen) {
    g.NextGeneration(rng);
    first.insert(g.Demes[0].Selection.get());
  }
  EXPECT_EQ(first.size(), 3u);
}

TEST(DemeGroupTest, ADemeAtItsGoalStillLetsTheOthersStep) {
  // Deme 1 starts at its goal; demes 0 and 2 do not. No migration.
  DemeGroup g = tagged(3, 9, 50, 10, 0);
  g.Demes[1] = deme(probes(std::vector<std::int64_t>(9, 10)), 2, 3, 10);
  std::vector<std::vector<const Individual*>> before;
  for (const auto& d : g.Demes) {
    before.emplace_back();
    for (const auto& m : d.Members) before.back().push_back(m.get());
  }
  vorn::alg::Rand rng(8);
  EXPECT_TRUE(g.NextGeneration(rng));
  for (std::size_t d = 0; d < 3; ++d) {
    int kept = 0;
    for (std::size_t s = 0; s < 9; ++s) kept += g.Demes[d].Members[s].get() == before[d][s];
    if (d == 1) {
      EXPECT_EQ(kept, 9);
    } else {
      EXPECT_LT(kept, 9) << d;  // children fill the slots past the pool
    }
  }
}

TEST(DemeGroupTest, BestMemberPrefersTheEarlierDemeOnTies) {
  DemeGroup g;
  const auto a = probes({4, 2}), b = probes({2, 9}), c = probes({1, 1});
  for (const auto* members : {&a, &b}) {
    g.Demes.push_back(deme(*members, 0));
    g.Demes.back().Fitnesses = {(*members)[0]->fitness, (*members)[1]->fitness};
    g.Demes.back().MaxFitness = 9;
  }
  EXPECT_EQ(g.BestMember().Member.get(), a[1].get());
  g.Demes.push_back(deme(c, 0));
  g.Demes.back().Fitnesses = {1, 1};
  g.Demes.back().MaxFitness = 1;
  EXPECT_EQ(g.BestMember().Member.get(), c[0].get());
  EXPECT_EQ(g.BestMember().Fitness, 1);
  EXPECT_EQ(DemeGroup{}.BestMember().Member, nullptr);
}

}  // namespace
}  // namespace ulvar::pop
