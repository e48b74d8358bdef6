// List crossover for the evolution library.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/alg/random.h"

namespace ulvar::cross {

// n-point crossover of two lists: a child that starts with a's entries and
// switches source at each of n cut points. The cuts are ceil(f_j * L), L the
// shorter length, with one fraction f_j drawn uniformly in each of the n equal
// parts of [0, 1) (all n drawn first, in order). After the last cut the child
// takes the rest of its current source, so with one point it is a's first
// ceil(f * L) entries followed by b's entries from there on, as long as b.
// Fewer than one point copies a.
template <class T>
std::vector<T> PointCrossover(const std::vector<T>& a, const std::vector<T>& b, std::int64_t points,
                              vorn::alg::Rand& rng) {
  const std::size_t shorter = std::min(a.size(), b.size());
  std::vector<T> child;
  child.reserve(b.size() > a.size() ? b.size() : a.size());
  const std::vector<T>* source = &a;
  std::size_t start = 0;
  // Each fraction is drawn just before its cut; cutting draws nothing, so
  // the draws come in the same order as drawing them all first, without a
  // list of them per crossover.
  const auto n = static_cast<double>(points);
  for (std::int64_t j = 0; points > 0 && static_cast<double>(j) / n < 1; ++j) {
    const double f = rng.Uniform() / n + static_cast<double>(j) / n;
    // f < 1, so the cut never passes the shorter list; rounding may bring it
    // to 1, which still cuts at its end.
    const auto end =
        std::min(shorter, static_cast<std::size_t>(std::ceil(f * static_cast<double>(shorter))));
    child.insert(child.end(), source->begin() + static_cast<std::ptrdiff_t>(start),
                 source->begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
    source = source == &a ? &b : &a;
  }
  child.insert(child.end(), source->begin() + static_cast<std::ptrdiff_t>(start), source->end());
  return child;
}

}  // namespace ulvar::cross
