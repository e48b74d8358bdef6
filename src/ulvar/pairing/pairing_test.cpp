// test-label: unit
#include "ulvar/pairing/pairing.h"

#include <gtest/gtest.h>

namespace ulvar::pairing {
namespace {

// Pair reads only Size, so a bare population of that size is enough.
pop::Population ofSize(std::int64_t size) {
  pop::Population p;
  p.Size = size;
  return p;
}

TEST(RandomPairingTest, PairsDistinctSlotsOfThePool) {
  // twin, seeded alike, replays the two draws of each pair so every pair is checked against the
  // documented rule.
  vorn::alg::Rand rng(6), twin(6);
  const Random r;
  for (const std::int64_t pool : {2, 3, 7, 30}) {
    const auto pairs = r.Pair(ofSize(70), pool, rng);
    ASSERT_EQ(pairs.size(), static_cast<std::size_t>(70 - pool));
    for (const auto& [a, b] : pairs) {
      EXPECT_NE(a, b);
      EXPECT_TRUE(a >= 0 && a < pool && b >= 0 && b < pool);
      const std::int64_t wa = twin.Below(pool);
      std::int64_t wb = twin.Below(pool);
      if (wa == wb) wb = (wb + 1) % pool;
      EXPECT_EQ(a, wa);
      EXPECT_EQ(b, wb);
    }
  }
}

TEST(RandomPairingTest, EdgePools) {
  vorn::alg::Rand rng(6);
  const Random r;
  const auto one = r.Pair(ofSize(5), 1, rng);
  // Slots 1 to 4 of a size-5 population each get a pair, and with pool 1 every pair is (0, 0).
  ASSERT_EQ(one.size(), 4u);
  for (const auto& [a, b] : one) {
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
  }
  EXPECT_TRUE(r.Pair(ofSize(5), 0, rng).empty());
  // A pool equal to the size leaves no slot to fill.
  EXPECT_TRUE(r.Pair(ofSize(5), 5, rng).empty());
}

}  // namespace
}  // namespace ulvar::pairing
