// Individuals, populations and groups of populations (demes) for the
// evolution library. Lower fitness is better throughout.
//
// Individuals are held by reference: a slot of a population refers to an
// individual, the same individual may stand in several slots (selection draws
// with replacement, elites are taken by reference), and mutating the
// individual of one slot changes it in every slot that holds it.
//
// Every random draw comes from the generator the caller hands in, one at a
// time in a fixed order, so a seeded generator repeats a run exactly. Fitness
// is the one step that may run on several tasks; its results are recorded in
// slot order and do not depend on how the work was spread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "vorn/alg/random.h"

namespace ulvar::pop {

// Test inputs or expected outputs: a list of float lists.
using TestData = std::vector<std::vector<double>>;

// The fitness recorded for a negative fitness, and the start of every search
// for a lowest fitness.
inline constexpr std::int64_t WorstFitness = 2147483647;

class Population;

class Individual {
 public:
  virtual ~Individual() = default;
  virtual bool CanCrossover(const Individual& other) const = 0;
  // A new individual made from this one and other.
  virtual std::shared_ptr<Individual> Crossover(const Individual& other,
                                                vorn::alg::Rand& rng) const = 0;
  // Lower is better; a negative value counts as WorstFitness. Runs on pool
  // tasks, for several individuals (and for one individual standing in
  // several slots) at once: it must only read.
  virtual std::int64_t Fitness(const TestData& inputs, const TestData& expected) const = 0;
  virtual void Mutate(vorn::alg::Rand& rng) = 0;
  virtual void Print() const = 0;
};

using IndividualPtr = std::shared_ptr<Individual>;

// A selection method.
class SMethod {
 public:
  virtual ~SMethod() = default;
  // The population's size divided by this is the number of parents chosen.
  virtual std::int64_t GetParentProportion() const = 0;
  // A list of the population's Size entries of which the first
  // Size / GetParentProportion() are set (the rest are empty).
  virtual std::vector<IndividualPtr> Select(const Population& p, vorn::alg::Rand& rng) const = 0;
};

// A pairing method.
class PMethod {
 public:
  virtual ~PMethod() = default;
  // One pair of slots below pool for each slot from pool to the population's
  // Size - 1, in slot order.
  virtual std::vector<std::pair<std::int64_t, std::int64_t>> Pair(const Population& p,
                                                                  std::int64_t pool,
                                                                  vorn::alg::Rand& rng) const = 0;
};

// An individual and its recorded fitness.
struct Best {
  IndividualPtr Member;
  std::int64_t Fitness = WorstFitness;
};

// One deme. Members and Fitnesses hold Size entries.
class Population {
 public:
  std::vector<IndividualPtr> Members;
  std::int64_t Size = 0;
  std::shared_ptr<const SMethod> Selection;
  std::shared_ptr<const PMethod> Pairing;
  // How many test pairs each fitness is computed on: with as many as there
  // are inputs, on all of them in order; otherwise on that many pairs drawn
  // at random with repetition (drawn on the caller's task, in slot order).
  std::int64_t FitnessTests = 0;
  TestData TestInputs;
  TestData TestExpected;
  // Members carried unchanged into the next generation.
  std::int64_t Elites = 0;
  // The fitness of each slot at the last evaluation, and its lowest and
  // highest value.
  std::vector<std::int64_t> Fitnesses;
  std::int64_t LowFitness = 0;
  std::int64_t MaxFitness = 0;
  std::int64_t GoalFitness = 0;

  // One generation step: rate every member; when the lowest fitness has
  // reached the goal, return true and change nothing else. Otherwise the
  // elites (ascending fitness) take the first slots, the tournament winners
  // follow, then children of random pairs of these fill the remaining slots,
  // and every slot from Elites on is mutated, in slot order; returns false.
  // A deme with no parents and no elites to breed from keeps its members.
  // Selection, pairing, crossover and mutation run with rng held by the
  // calling task (Rand::Hold): they must not wait for a task that draws
  // from it.
  bool NextGeneration(vorn::alg::Rand& rng);
  // Rates every member and records the fitnesses, their lowest (WorstFitness
  // when nothing is lower) and highest (0 at least).
  void GenerateFitness(vorn::alg::Rand& rng);
  // The members of the first Elites slots in ascending order of recorded
  // fitness, slots of equal fitness in slot order (the same references).
  std::vector<IndividualPtr> GetElites() const;
  // Each slot's weight (MaxFitness - fitness + 1)^power and the running sums
  // of the weights from slot 0 on.
  std::pair<std::vector<double>, std::vector<double>> Weights(double power) const;
  // The member in the first slot of lowest recorded fitness, with that
  // fitness. The fitnesses are those of the last evaluation: after a
  // generation step the slot already holds the next generation's member.
  Best BestMember() const;
  // Print of each member in slot order.
  void Print() const;
};

// The demes of one run.
struct DemeGroup {
  std::vector<Population> Demes;
  double MigrationChance = 0;

  // Migration, then one generation step of every deme (all of them, even
  // after one reached its goal); true when any deme reached its goal.
  // Migration: floor(c) swaps for a chance c of 1 or more, plus one more with
  // the chance's fractional part; when there is at least one, the demes are
  // shuffled and each swap exchanges a random member of deme i with one of
  // deme i + 1 (wrapping around).
  bool NextGeneration(vorn::alg::Rand& rng);
  // The first deme's best, replaced by a later deme's only when strictly
  // lower. None (and WorstFitness) for a group without demes.
  Best BestMember() const;
};

// The keys of the map, ascending.
std::vector<std::int64_t> KeySet_Int_SlInt(
    const std::map<std::int64_t, std::vector<std::int64_t>>& m);

}  // namespace ulvar::pop
