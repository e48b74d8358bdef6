#include "vorn/render/keyheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace vorn::render::keyheap {
namespace {

// The textbook heap the drawing order is defined by, swapping step by step:
// the left child unless the right is strictly less, stopping at the first
// child that is not less than the sifted key.
template <class Keys>
void swapDown(std::vector<typename Keys::Key>& h, std::size_t i, std::size_t n) {
  for (;;) {
    std::size_t j = 2 * i + 1;
    if (j >= n) return;
    if (j + 1 < n && Keys::Less(h[j + 1], h[j])) ++j;
    if (!Keys::Less(h[j], h[i])) return;
    std::swap(h[i], h[j]);
    i = j;
  }
}

template <class Keys>
std::vector<std::size_t> referenceOrder(std::vector<typename Keys::Key> h) {
  const std::size_t n = h.size();
  for (std::size_t i = n / 2; i-- > 0;) swapDown<Keys>(h, i, n);
  std::vector<std::size_t> order;
  for (std::size_t m = n; m-- > 0;) {
    std::swap(h[0], h[m]);
    swapDown<Keys>(h, 0, m);
    order.push_back(Keys::Index(h[m]));
  }
  return order;
}

// Layers drawn from few distinct values (so most keys tie), as a frame's
// items carry them.
std::vector<std::int64_t> layers(std::mt19937_64& rng, std::size_t n, std::int64_t distinct) {
  std::uniform_int_distribution<std::int64_t> d(0, distinct - 1);
  std::vector<std::int64_t> ls(n);
  for (auto& l : ls) l = d(rng);
  return ls;
}

std::vector<PackedKeys::Key> packed(const std::vector<std::int64_t>& ls) {
  std::vector<PackedKeys::Key> keys;
  for (std::size_t i = 0; i < ls.size(); ++i) {
    keys.push_back(static_cast<std::uint64_t>(ls[i]) << 32 | i);
  }
  return keys;
}

std::vector<WideKeys::Key> wide(const std::vector<std::int64_t>& ls, std::int64_t scale) {
  std::vector<WideKeys::Key> keys;
  for (std::size_t i = 0; i < ls.size(); ++i) keys.emplace_back(ls[i] * scale, i);
  return keys;
}

// The extraction order equals the textbook heap's for every size up to a few
// levels, for large heaps, with all keys tied, with few and with many
// distinct layers, and for layers sorted ascending or descending (a frame
// starts from the last frame's drawing order).
TEST(KeyHeap, ExtractionOrderIsTheTextbookHeaps) {
  std::mt19937_64 rng(7);
  struct Case {
    std::size_t minN, maxN;
    std::int64_t distinct;
    int rounds;
  };
  const Case cases[] = {
      {0, 70, 1, 1},      {0, 70, 2, 4},        {0, 70, 5, 4},       {0, 70, 1000, 2},
      {5000, 5003, 3, 2}, {5000, 5003, 600, 2}, {4095, 4097, 40, 2},
  };
  for (const Case& c : cases) {
    for (std::size_t n = c.minN; n <= c.maxN; ++n) {
      for (int r = 0; r < c.rounds; ++r) {
        auto ls = layers(rng, n, c.distinct);
        if (r == 1) std::sort(ls.begin(), ls.end());
        if (r == 2) std::sort(ls.rbegin(), ls.rend());
        const auto p = packed(ls);
        auto pk = p;
        std::vector<std::size_t> got;
        ExtractionOrder<PackedKeys>(pk, got);
        ASSERT_EQ(got, referenceOrder<PackedKeys>(p))
            << "packed, n " << n << ", distinct " << c.distinct << ", round " << r;
        const auto w = wide(ls, INT64_MAX / 2000);
        auto wk = w;
        ExtractionOrder<WideKeys>(wk, got);
        ASSERT_EQ(got, referenceOrder<WideKeys>(w))
            << "wide, n " << n << ", distinct " << c.distinct << ", round " << r;
      }
    }
  }
}

// The sift from the root leaves the very heap the textbook sift leaves, not
// only the same extraction order: checked on every state of an emptying heap.
TEST(KeyHeap, SiftFromRootLeavesTheSameHeap) {
  std::mt19937_64 rng(11);
  for (const std::int64_t distinct : {1, 3, 50}) {
    auto h = packed(layers(rng, 900, distinct));
    for (std::size_t i = h.size() / 2; i-- > 0;) swapDown<PackedKeys>(h, i, h.size());
    for (std::size_t m = h.size(); m-- > 0;) {
      std::swap(h[0], h[m]);
      auto want = h;
      swapDown<PackedKeys>(want, 0, m);
      SiftDownFromRoot<PackedKeys>(h.data(), m);
      ASSERT_EQ(h, want) << "distinct " << distinct << ", size " << m;
    }
  }
}

}  // namespace
}  // namespace vorn::render::keyheap
