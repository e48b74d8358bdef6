// The evolution library's rating in its literal form, one spawned task and
// one unbuffered channel per individual received in slot order, with the
// rest of a deme's and a group's generation step as the library does it: the
// yardstick of the evolution benchmarks.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "task/chan.h"
#include "task/spawn.h"
#include "ulvar/pop/pop.h"
#include "vorn/alg/random.h"

// The rating as one task and one channel per individual.
inline void literalGenerateFitness(ulvar::pop::Population& p) {
  std::vector<std::shared_ptr<task::Chan<std::int64_t>>> results;
  for (const auto& m : p.Members) {
    auto ch = std::make_shared<task::Chan<std::int64_t>>();
    results.push_back(ch);
    task::Spawn([ch, m, &p] { ch->Send(m->Fitness(p.TestInputs, p.TestExpected)); });
  }
  p.LowFitness = ulvar::pop::WorstFitness;
  p.MaxFitness = 0;
  for (std::size_t s = 0; s < results.size(); ++s) {
    std::int64_t f = results[s]->Recv().value_or(ulvar::pop::WorstFitness);
    results[s]->Close();
    if (f < 0) f = ulvar::pop::WorstFitness;
    p.LowFitness = std::min(p.LowFitness, f);
    p.MaxFitness = std::max(p.MaxFitness, f);
    p.Fitnesses[s] = f;
  }
}

// A deme's step with the literal rating; the rest as the library does it.
inline bool literalStep(ulvar::pop::Population& p, vorn::alg::Rand& rng) {
  const std::int64_t parents =
      p.Size / std::max<std::int64_t>(p.Selection->GetParentProportion(), 1);
  literalGenerateFitness(p);
  if (p.LowFitness <= p.GoalFitness) return true;
  const auto elites = p.GetElites();
  const auto e = static_cast<std::int64_t>(elites.size());
  auto chosen = p.Selection->Select(p, rng);
  chosen.resize(static_cast<std::size_t>(p.Size));
  for (std::int64_t i = 0; i < e; ++i) {
    const auto at = static_cast<std::size_t>(i);
    if (parents + i < p.Size) chosen[static_cast<std::size_t>(parents + i)] = chosen[at];
    chosen[at] = elites[at];
  }
  p.Members = std::move(chosen);
  const std::int64_t pool = std::min(parents + e, p.Size);
  const auto pairs = p.Pairing->Pair(p, pool, rng);
  for (std::int64_t k = pool; k < p.Size; ++k) {
    const auto [a, b] = pairs[static_cast<std::size_t>(k - pool)];
    p.Members[static_cast<std::size_t>(k)] = p.Members[static_cast<std::size_t>(a)]->Crossover(
        *p.Members[static_cast<std::size_t>(b)], rng);
  }
  for (std::int64_t k = e; k < p.Size; ++k) p.Members[static_cast<std::size_t>(k)]->Mutate(rng);
  return false;
}

inline bool literalGroupStep(ulvar::pop::DemeGroup& g, vorn::alg::Rand& rng) {
  const double c = g.MigrationChance;
  const double whole = c >= 1 ? std::floor(c) : 0;
  auto migrations = static_cast<std::int64_t>(whole);
  if (rng.Uniform() < c - whole) ++migrations;
  const auto count = static_cast<std::int64_t>(g.Demes.size());
  if (migrations >= 1) {
    for (std::int64_t j = 0; j < count; ++j) {
      std::swap(g.Demes[static_cast<std::size_t>(j)],
                g.Demes[static_cast<std::size_t>(rng.Below(j + 1))]);
    }
    for (std::int64_t i = 0; i < migrations; ++i) {
      auto& from = g.Demes[static_cast<std::size_t>(i % count)];
      auto& to = g.Demes[static_cast<std::size_t>((i + 1) % count)];
      std::swap(from.Members[static_cast<std::size_t>(rng.Below(from.Size))],
                to.Members[static_cast<std::size_t>(rng.Below(to.Size))]);
    }
  }
  bool reached = false;
  for (auto& d : g.Demes) reached = literalStep(d, rng) || reached;
  return reached;
}

inline void warmPool() {
  // Start the pool's threads outside the timing, as a running game has them.
  std::vector<std::shared_ptr<task::Chan<int>>> chans;
  for (int i = 0; i < 80; ++i) {
    auto ch = std::make_shared<task::Chan<int>>();
    chans.push_back(ch);
    task::Spawn([ch] { ch->Send(1); });
  }
  for (auto& ch : chans) ch->Recv();
}
