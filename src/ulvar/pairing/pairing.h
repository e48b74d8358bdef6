// Pairing methods for the evolution library.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ulvar/pop/pop.h"
#include "vorn/alg/random.h"

namespace ulvar::pairing {

// Random pairs of distinct slots of the parent pool (a pool of one pairs slot
// 0 with itself): for each slot to fill, a and b are drawn below the pool and
// b moves on by one (wrapping) when it equals a. An empty pool gives no pairs.
class Random : public pop::PMethod {
 public:
  std::vector<std::pair<std::int64_t, std::int64_t>> Pair(const pop::Population& p,
                                                          std::int64_t pool,
                                                          vorn::alg::Rand& rng) const override;
};

}  // namespace ulvar::pairing
