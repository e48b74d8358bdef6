// The key heap a RenderableHeap sorts a frame's items with: a binary min-heap
// over plain keys (an item's layer as read when the draw began, with the
// item's index), built and then emptied whole to give the drawing order.
//
// Items of equal layer come out in the order this exact heap gives them:
// a sift takes the left child unless the right one is strictly below it and
// stops at the first child that is not below the sifted key. Drawing order
// among equal layers is visible on screen, so any change here must keep
// that order key for key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace vorn::render::keyheap {

// Keys of any layer: the layer and the item's index; comparisons look at
// the layers alone.
struct WideKeys {
  using Key = std::pair<std::int64_t, std::size_t>;
  static bool Less(const Key& a, const Key& b) { return a.first < b.first; }
  static std::size_t Index(const Key& k) { return k.second; }
};

// The same in one word when a frame's layers span less than 2^32: the
// layer's distance from the lowest in the high half, the index in the low
// half. A word's layer is below another's exactly when the word is below the
// other with its low half cleared.
struct PackedKeys {
  using Key = std::uint64_t;
  static constexpr Key kHigh = 0xFFFFFFFF00000000u;
  static bool Less(Key a, Key b) { return a < (b & kHigh); }
  static std::size_t Index(Key k) { return static_cast<std::size_t>(k & ~kHigh); }
};

// Sifts h[i] down the heap of the first n keys, whose subtrees below i are
// heaps. The sifted key waits outside the heap until its place is found,
// which moves the same keys as swapping it down step by step.
template <class Keys>
void SiftDown(typename Keys::Key* h, std::size_t i, std::size_t n) {
  const typename Keys::Key x = h[i];
  for (;;) {
    std::size_t j = 2 * i + 1;
    if (j >= n) break;
    if (j + 1 < n && Keys::Less(h[j + 1], h[j])) ++j;
    if (!Keys::Less(h[j], x)) break;
    h[i] = h[j];
    i = j;
  }
  h[i] = x;
}

// SiftDown from the root of a whole heap, for a key that came from its last
// leaf and so nearly always sinks to the bottom again. It first follows the
// path SiftDown would take (the path of the lesser children does not depend
// on the sifted key), moving every key on it up, without a branch; then it
// climbs back, moving keys down again while they are not below the
// sifted key. Along that path no key is below its parent, so the keys not
// below the sifted one form the path's lower end, and the sifted key stops
// where SiftDown stops: the same heap, key for key.
template <class Keys>
void SiftDownFromRoot(typename Keys::Key* h, std::size_t n) {
  if (n == 0) return;
  const typename Keys::Key x = h[0];
  std::size_t i = 0;
  // Two levels a step while all four grandchildren exist: the lesser
  // grandchild under each child is found at once, so the walk waits on one
  // comparison every two levels instead of one every level.
  while (4 * i + 6 < n) {
    const std::size_t a = 2 * i + 1, g = 4 * i + 3;
    const std::size_t left = g + (Keys::Less(h[g + 1], h[g]) ? 1 : 0);
    const std::size_t right = g + 2 + (Keys::Less(h[g + 3], h[g + 2]) ? 1 : 0);
    const bool r = Keys::Less(h[a + 1], h[a]);
    const std::size_t j = a + (r ? 1 : 0);
    const std::size_t k = r ? right : left;
    h[i] = h[j];
    h[j] = h[k];
    i = k;
  }
  // Both children exist: pick the lesser without a branch.
  for (std::size_t j = 2 * i + 1; j + 1 < n; j = 2 * i + 1) {
    j += Keys::Less(h[j + 1], h[j]) ? 1 : 0;
    h[i] = h[j];
    i = j;
  }
  if (const std::size_t j = 2 * i + 1; j < n) {
    h[i] = h[j];
    i = j;
  }
  while (i > 0) {
    const std::size_t p = (i - 1) / 2;
    if (Keys::Less(h[p], x)) break;
    h[i] = h[p];
    i = p;
  }
  h[i] = x;
}

// Heapifies the keys and extracts them all, writing the items' indexes to
// order in extraction order (the keys are left in reverse extraction order).
template <class Keys>
void ExtractionOrder(std::vector<typename Keys::Key>& keys, std::vector<std::size_t>& order) {
  const std::size_t n = keys.size();
  order.resize(n);
  auto* h = keys.data();
  for (std::size_t i = n / 2; i-- > 0;) SiftDown<Keys>(h, i, n);
  for (std::size_t m = n; m-- > 0;) {
    std::swap(h[0], h[m]);
    SiftDownFromRoot<Keys>(h, m);
    order[n - 1 - m] = Keys::Index(h[m]);
  }
}

}  // namespace vorn::render::keyheap
