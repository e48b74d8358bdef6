/*
 * Builds a group of demes by cutting a member list into equal stretches and copying the shared
 * settings into each, then runs the group generation by generation. MakeDemes hands out selection
 * and pairing methods round robin and polls the elite range once per deme in deme order, so a
 * seeded range gives repeatable elite counts. SilentRunDemeGroup only calls NextGeneration and
 * then reads BestMember.
 */
#include "ulvar/ulvar.h"

namespace ulvar {

pop::DemeGroup MakeDemes(std::int64_t demeCount, const std::vector<pop::IndividualPtr>& members,
                         const std::vector<std::shared_ptr<const pop::SMethod>>& selections,
                         const std::vector<std::shared_ptr<const pop::PMethod>>& pairings,
                         const pop::TestData& testInputs, const pop::TestData& testExpected,
                         std::int64_t fitnessTests, std::int64_t goalFitness,
                         const dorva::intrange::Range& eliteRange, double migrationChance) {
  pop::DemeGroup group;
  group.MigrationChance = migrationChance;
  // Returning before the division keeps a demeCount of 0 from dividing by zero; the group then
  // holds no demes.
  if (demeCount < 1) return group;
  // Integer division: 23 members over 3 demes give 7 each, and the last 2 members are never used.
  const std::int64_t size = static_cast<std::int64_t>(members.size()) / demeCount;
  const auto selectionCount = static_cast<std::int64_t>(selections.size());
  const auto pairingCount = static_cast<std::int64_t>(pairings.size());
  group.Demes.reserve(static_cast<std::size_t>(demeCount));
  for (std::int64_t i = 0; i < demeCount; ++i) {
    pop::Population p;
    const auto first = members.begin() + size * i;
    p.Members.assign(first, first + size);
    p.Size = size;
    if (selectionCount > 0) p.Selection = selections[static_cast<std::size_t>(i % selectionCount)];
    if (pairingCount > 0) p.Pairing = pairings[static_cast<std::size_t>(i % pairingCount)];
    p.FitnessTests = fitnessTests;
    p.TestInputs = testInputs;
    p.TestExpected = testExpected;
    p.Elites = eliteRange.Poll();
    p.Fitnesses.assign(static_cast<std::size_t>(size), 0);
    p.GoalFitness = goalFitness;
    group.Demes.push_back(std::move(p));
  }
  return group;
}

pop::IndividualPtr SilentRunDemeGroup(pop::DemeGroup& group, std::int64_t generations,
                                      vorn::alg::Rand& rng) {
  for (std::int64_t g = 0; g < generations; ++g) {
    if (group.NextGeneration(rng)) break;
  }
  return group.BestMember().Member;
}

}  // namespace ulvar
