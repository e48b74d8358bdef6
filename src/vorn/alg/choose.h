// Choosing indices of a list of weights at random.
//
// Weights are 0 or above and need not sum to 1. Every chooser draws from the
// process-wide generator (random.h) unless given a generator of its own, so a
// seeded generator gives fixed picks.
// "Running sums" of weights w[0..n-1] are r[i] = w[i] + ... + w[n-1]: r[0] is
// the total and the list never rises.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vorn/alg/random.h"
#include "vorn/vornerr/error.h"

namespace vorn::alg {

// The running sums of the weights.
std::vector<double> RemainingWeights(std::span<const double> weights);

// k distinct indices in one pass from the first index to the last, in falling
// order. Index i is taken with probability (count still needed) / r[i], and
// always when only as many indices remain as are still needed. More indices
// than weights give the error "Tried to choose too many items from a slice".
Result<std::vector<std::int64_t>> WeightedChoose(std::span<const double> weights, std::int64_t k,
                                                 Rand& rng = Global());

// n indices drawn independently, each with probability weight / total, so
// repeats are possible and an index of weight 0 never comes. With no weight
// above 0 every entry is -1 and a warning is logged.
std::vector<std::int64_t> ChooseX(std::span<const double> weights, std::int64_t n,
                                  Rand& rng = Global());

// One index by bisection over running sums (at least one): index i comes with
// probability w[i] / total.
std::int64_t CumWeightedChooseOne(std::span<const double> remaining, Rand& rng = Global());

// n distinct indices, drawn one after another with probability proportional to
// weight among the indices not yet drawn. Once no positive weight is left,
// each further draw logs the warning "Pop on stwHeap with no remaining
// elements" and gives -1.
std::vector<std::int64_t> UniqueChooseX(std::span<const double> weights, std::int64_t n,
                                        Rand& rng = Global());

}  // namespace vorn::alg
