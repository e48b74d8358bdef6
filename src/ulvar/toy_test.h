// A toy problem for the evolution library's tests and benchmarks: guess a
// fixed list of 24 numbers in [0, 1). A guess's fitness is 1000 times its
// summed distance to the target, truncated; a perfect guess has fitness 0 and
// a random one about 7000.
#pragma once

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "ulvar/cross/cross.h"
#include "ulvar/env/env.h"
#include "ulvar/pairing/pairing.h"
#include "ulvar/pop/pop.h"
#include "ulvar/selection/selection.h"
#include "ulvar/ulvar.h"
#include "vorn/alg/numeric.h"

namespace ulvar::toy {

inline constexpr std::int64_t Genes = 24;

inline double Target(std::size_t i) {
  return static_cast<double>(i % 5) / 5 + 0.1;
}

class Guess : public pop::Individual {
 public:
  explicit Guess(env::F genes) : genes_(std::move(genes)) {}

  static std::shared_ptr<Guess> Random(vorn::alg::Rand& rng) {
    const env::F genes = env::NewF(Genes, 0);
    genes.Randomize(env::NewF(Genes, 0), env::NewF(Genes, 1), rng);
    return std::make_shared<Guess>(genes);
  }

  bool CanCrossover(const pop::Individual& other) const override {
    return dynamic_cast<const Guess*>(&other) != nullptr;
  }

  // One-point crossover of the two guesses into new values of the child's own.
  pop::IndividualPtr Crossover(const pop::Individual& other, vorn::alg::Rand& rng) const override {
    const auto* o = dynamic_cast<const Guess*>(&other);
    const auto child = cross::PointCrossover(values(), o ? o->values() : values(), 1, rng);
    const env::F genes = env::NewF(static_cast<std::int64_t>(child.size()), 0);
    for (std::size_t i = 0; i < child.size(); ++i) genes[i] = child[i];
    return std::make_shared<Guess>(genes);
  }

  std::int64_t Fitness(const pop::TestData&, const pop::TestData&) const override {
    double distance = 0;
    for (std::size_t i = 0; i < genes_.size(); ++i) distance += std::fabs(genes_[i] - Target(i));
    return vorn::alg::TruncToInt64(distance * 1000);
  }

  // Half the time, one value drawn anew.
  void Mutate(vorn::alg::Rand& rng) override {
    if (rng.Uniform() < 0.5) genes_[static_cast<std::size_t>(rng.Below(Genes))] = rng.Uniform();
  }

  void Print() const override { std::puts(genes_.String().c_str()); }

  std::vector<double> values() const {
    std::vector<double> v(genes_.size());
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = genes_[i];
    return v;
  }

 private:
  env::F genes_;
};

// count random guesses.
inline std::vector<pop::IndividualPtr> Guesses(std::int64_t count, vorn::alg::Rand& rng) {
  std::vector<pop::IndividualPtr> out;
  for (std::int64_t i = 0; i < count; ++i) out.push_back(Guess::Random(rng));
  return out;
}

// Demes of guesses with the settings the game's pickup evolution uses:
// tournaments of 2, parent proportion 3, random pairing, 2 to 4 elites (here
// from a seeded range, so runs repeat), migration chance 0.05.
inline pop::DemeGroup Group(std::int64_t demes, std::int64_t perDeme, std::int64_t goal,
                            vorn::alg::Rand& rng) {
  const auto elites = std::make_shared<vorn::alg::Rand>(rng.Below(1 << 30));
  return MakeDemes(demes, Guesses(demes * perDeme, rng),
                   {std::make_shared<selection::DeterministicTournament>(2, 3)},
                   {std::make_shared<pairing::Random>()}, {{0}}, {{0}}, 1, goal,
                   dorva::intrange::linear(2, 4, elites), 0.05);
}

}  // namespace ulvar::toy
