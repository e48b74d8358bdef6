#include "ulvar/selection/selection.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace ulvar::selection {

namespace {

// Sample into out, with moved as scratch space: positions whose value has
// been exchanged, with that value (any other position p still holds p).
// Both are reused across calls so tournaments allocate nothing.
void sampleInto(std::int64_t k, std::int64_t n, vorn::alg::Rand& rng,
                std::vector<std::int64_t>& out,
                std::vector<std::pair<std::int64_t, std::int64_t>>& moved) {
  k = std::clamp<std::int64_t>(k, 0, std::max<std::int64_t>(n, 0));
  out.clear();
  moved.clear();
  const auto valueAt = [&moved](std::int64_t pos) {
    for (const auto& [p, v] : moved) {
      if (p == pos) return v;
    }
    return pos;
  };
  for (std::int64_t i = 0; i < k; ++i) {
    const std::int64_t r = i + rng.Below(n - i);
    const std::int64_t v = valueAt(r);
    out.push_back(v);
    // Position i is never read again: only position r needs its new value.
    if (r == i) continue;
    const std::int64_t displaced = valueAt(i);
    const auto it =
        std::find_if(moved.begin(), moved.end(), [r](const auto& e) { return e.first == r; });
    if (it != moved.end()) {
      it->second = displaced;
    } else {
      moved.emplace_back(r, displaced);
    }
  }
}

}  // namespace

std::vector<std::int64_t> Sample(std::int64_t k, std::int64_t n, vorn::alg::Rand& rng) {
  std::vector<std::int64_t> out;
  std::vector<std::pair<std::int64_t, std::int64_t>> moved;
  sampleInto(k, n, rng, out, moved);
  return out;
}

std::vector<pop::IndividualPtr> DeterministicTournament::Select(const pop::Population& p,
                                                                vorn::alg::Rand& rng) const {
  const std::int64_t size = std::max<std::int64_t>(p.Size, 0);
  std::vector<pop::IndividualPtr> chosen(static_cast<std::size_t>(size));
  const std::int64_t winners = size / std::max<std::int64_t>(ParentProportion, 1);
  const std::int64_t t =
      std::clamp<std::int64_t>(TournamentSize, 1, std::max<std::int64_t>(size, 1));
  std::vector<std::int64_t> drawn;
  std::vector<std::pair<std::int64_t, std::int64_t>> moved;
  for (std::int64_t i = 0; i < winners; ++i) {
    sampleInto(t, size, rng, drawn, moved);
    // Starting above every possible fitness (not at WorstFitness) lets a
    // fitness above WorstFitness still win a tournament of such fitnesses.
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t winner = 0;
    for (const std::int64_t s : drawn) {
      const std::int64_t f = p.Fitnesses[static_cast<std::size_t>(s)];
      if (f <= low) low = f, winner = s;
    }
    chosen[static_cast<std::size_t>(i)] = p.Members[static_cast<std::size_t>(winner)];
  }
  return chosen;
}

}  // namespace ulvar::selection
