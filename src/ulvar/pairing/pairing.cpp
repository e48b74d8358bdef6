/*
 * Pairs each slot from pool to Size - 1 with two parent slots below pool, drawn from the caller's
 * generator, two draws per slot, in slot order.
 */
#include "ulvar/pairing/pairing.h"

namespace ulvar::pairing {

std::vector<std::pair<std::int64_t, std::int64_t>> Random::Pair(const pop::Population& p,
                                                                std::int64_t pool,
                                                                vorn::alg::Rand& rng) const {
  std::vector<std::pair<std::int64_t, std::int64_t>> pairs;
  if (pool < 1) return pairs;
  for (std::int64_t k = pool; k < p.Size; ++k) {
    const std::int64_t a = rng.Below(pool);
    std::int64_t b = rng.Below(pool);
    // With pool 3, draws 2 and 2 give b = 0; with pool 1 both draws are 0 and b stays 0.
    if (a == b) b = (b + 1) % pool;
    pairs.emplace_back(a, b);
  }
  return pairs;
}

}  // namespace ulvar::pairing
