// Selection methods for the evolution library.
#pragma once

#include <cstdint>
#include <vector>

#include "ulvar/pop/pop.h"
#include "vorn/alg/random.h"

namespace ulvar::selection {

// Deterministic tournaments: each of the Size / ParentProportion winners is
// the member of lowest recorded fitness among TournamentSize distinct slots
// drawn with Sample; among slots of equal fitness the one drawn last wins.
// Winners are drawn with replacement, so one member may win several times.
class DeterministicTournament : public pop::SMethod {
 public:
  DeterministicTournament(std::int64_t tournamentSize, std::int64_t parentProportion)
      : TournamentSize(tournamentSize), ParentProportion(parentProportion) {}

  std::int64_t GetParentProportion() const override { return ParentProportion; }
  // A proportion below 1 counts as 1 and a tournament size is held within 1
  // and the population's Size.
  std::vector<pop::IndividualPtr> Select(const pop::Population& p,
                                         vorn::alg::Rand& rng) const override;

  std::int64_t TournamentSize;
  std::int64_t ParentProportion;
};

// k distinct integers of [0, n) in draw order (min(k, n) of them): draw i
// takes the value at position i + (a draw below n - i) of the list 0 .. n - 1
// and exchanges it with position i. Only the exchanged positions are stored,
// so a draw of few values costs nothing in n.
std::vector<std::int64_t> Sample(std::int64_t k, std::int64_t n, vorn::alg::Rand& rng);

}  // namespace ulvar::selection
