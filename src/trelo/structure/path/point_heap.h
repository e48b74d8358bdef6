// PointHeap: a binary min-heap of grid cells ordered by a per-cell priority
// table that the owner keeps changing.
//
// Items are compared by the current value of their cell in the table, read
// at every comparison, so every copy of a cell (a cell may be pushed several
// times) sorts by its latest value. Lowering a value does not move copies
// already in the heap; the search that owns the table pushes a new copy
// instead. Ties never move an item up, and equal children give way to the
// right one.
//
// SiftUp and SiftDown hold these moves for any item type, so that a heap
// that keeps each item's priority beside it orders its items exactly as
// PointHeap would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trelo/structure/path/grid.h"

namespace trelo::structure::path {

// Moves the item at position j up. key(item) is the item's priority;
// place(pos, item) stores an item at a position. The moving item is carried
// in a hole instead of being swapped at every level; the comparisons, and so
// the order, are those of the swaps.
template <class Item, class Key, class Place>
void SiftUp(const Item* bh, std::size_t j, const Key& key, const Place& place) {
  const Item item = bh[j];
  const auto fItem = key(item);
  while (j > 0) {
    const std::size_t parent = (j - 1) / 2;
    if (!(fItem < key(bh[parent]))) break;
    place(j, bh[parent]);
    j = parent;
  }
  place(j, item);
}

// Moves item down from the root of a heap of n positions (the root's old
// item is gone).
template <class Item, class Key, class Place>
void SiftDown(const Item* bh, std::size_t n, Item item, const Key& key, const Place& place) {
  const auto fItem = key(item);
  std::size_t i = 0;
  std::size_t child = 1;
  // While both children exist. Which one wins is a coin toss for the branch
  // predictor, so it is picked without a branch.
  for (; child + 1 < n; child = 2 * i + 1) {
    const auto fLeft = key(bh[child]);
    const auto fRight = key(bh[child + 1]);
    const bool right = fLeft >= fRight;
    child += right;
    if ((right ? fRight : fLeft) >= fItem) {
      place(i, item);
      return;
    }
    place(i, bh[child]);
    i = child;
  }
  // A last, left-only child.
  if (child < n && key(bh[child]) < fItem) {
    place(i, bh[child]);
    i = child;
  }
  place(i, item);
}

class PointHeap {
 public:
  // f: one priority per cell of shape, indexed by shape.Index; both must
  // outlive the heap.
  PointHeap(const GridShape& shape, const std::vector<std::int64_t>& f) : shape_(&shape), f_(&f) {}

  void Push(Point cell);
  // Removes and returns the cell with the lowest priority; the heap must not
  // be empty.
  Point Pop();

  bool Empty() const { return bh_.empty(); }
  std::size_t Len() const { return bh_.size(); }

 private:
  const GridShape* shape_;
  const std::vector<std::int64_t>* f_;
  std::vector<CellIndex> bh_;
};

}  // namespace trelo::structure::path
