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
// The heap holds cell numbers (GridShape::Index); PushIndex/PopIndex work on
// them directly for owners that keep their tables by number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trelo/structure/path/grid.h"

namespace trelo::structure::path {

class PointHeap {
 public:
  // f: one priority per cell of shape, indexed by shape.Index; both must
  // outlive the heap (or the next Reset).
  PointHeap(const GridShape& shape, const std::vector<std::int64_t>& f) : shape_(&shape), f_(&f) {}

  void Push(Point cell) { PushIndex(shape_->Index(cell)); }
  // Removes and returns the cell with the lowest priority; the heap must not
  // be empty.
  Point Pop() { return shape_->Cell(PopIndex()); }

  void PushIndex(CellIndex cell) {
    bh_.push_back(cell);
    up(bh_.size() - 1);
  }
  CellIndex PopIndex() {
    // The first and the last change places, the new first moves down within
    // the others, and the last (the old first) leaves.
    const CellIndex first = bh_.front();
    const CellIndex last = bh_.back();
    bh_.pop_back();
    if (!bh_.empty()) down(last);
    return first;
  }

  bool Empty() const { return bh_.empty(); }
  std::size_t Len() const { return bh_.size(); }

  // Empties the heap for cells of another shape, keeping its storage.
  void Reset(const GridShape& shape) {
    bh_.clear();
    shape_ = &shape;
  }

 private:
  // Both moves carry the moving cell in a hole instead of swapping it at
  // every level; the comparisons, and so the order, are those of the swaps.
  void up(std::size_t j) {
    CellIndex* bh = bh_.data();
    const std::int64_t* f = f_->data();
    const CellIndex item = bh[j];
    const std::int64_t fItem = f[item];
    while (j > 0) {
      const std::size_t parent = (j - 1) / 2;
      if (!(fItem < f[bh[parent]])) break;
      bh[j] = bh[parent];
      j = parent;
    }
    bh[j] = item;
  }

  // Moves item down from the root of the heap.
  void down(CellIndex item) {
    CellIndex* bh = bh_.data();
    const std::int64_t* f = f_->data();
    const std::size_t n = bh_.size();
    const std::int64_t fItem = f[item];
    std::size_t i = 0;
    std::size_t child = 1;
    // While both children exist. Which one wins is a coin toss for the
    // branch predictor, so it is picked without a branch.
    for (; child + 1 < n; child = 2 * i + 1) {
      const std::int64_t fLeft = f[bh[child]];
      const std::int64_t fRight = f[bh[child + 1]];
      const bool right = fLeft >= fRight;
      child += right;
      if ((right ? fRight : fLeft) >= fItem) {
        bh[i] = item;
        return;
      }
      bh[i] = bh[child];
      i = child;
    }
    // A last, left-only child.
    if (child < n && f[bh[child]] < fItem) {
      bh[i] = bh[child];
      i = child;
    }
    bh[i] = item;
  }

  const GridShape* shape_;
  const std::vector<std::int64_t>* f_;
  std::vector<CellIndex> bh_;
};

}  // namespace trelo::structure::path
