// The evolution library: a genetic algorithm over populations split into
// demes (package pop), with tournament selection, random pairing, elitism,
// random migration between demes and list crossover. Lower fitness is better.
//
//   auto group = ulvar::MakeDemes(3, members, {tournament}, {random}, {{0}}, {{0}}, 1,
//                                 0, *dorva::intrange::NewLinear(2, 4), 0.05);
//   pop::IndividualPtr best = ulvar::SilentRunDemeGroup(group, 1000, rng);
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dorva/intrange/intrange.h"
#include "ulvar/pop/pop.h"
#include "vorn/alg/random.h"

namespace ulvar {

// demeCount demes of members.size() / demeCount members each (the members
// left over are left out); deme i takes the next stretch of members, the
// selection and pairing methods at i modulo their count (each list needs at
// least one), the tests, the goal and one draw of the elite range (in deme
// order). Fitnesses start at 0.
pop::DemeGroup MakeDemes(std::int64_t demeCount, const std::vector<pop::IndividualPtr>& members,
                         const std::vector<std::shared_ptr<const pop::SMethod>>& selections,
                         const std::vector<std::shared_ptr<const pop::PMethod>>& pairings,
                         const pop::TestData& testInputs, const pop::TestData& testExpected,
                         std::int64_t fitnessTests, std::int64_t goalFitness,
                         const dorva::intrange::Range& eliteRange, double migrationChance);

// Steps the group at most generations times, stopping after the step in
// which a deme reached its goal; returns the group's best member (none for a
// group without demes). No step is made for generations below 1.
pop::IndividualPtr SilentRunDemeGroup(pop::DemeGroup& group, std::int64_t generations,
                                      vorn::alg::Rand& rng);

}  // namespace ulvar
