// PointHeap: a binary min-heap of grid cells ordered by a per-cell priority
// table that the owner keeps changing.
//
// Items are compared by the current value of their cell in the table, read
// at every comparison, so every copy of a cell (a cell may be pushed several
// times) sorts by its latest value. Lowering a value does not move copies
// already in the heap; the search that owns the table pushes a new copy
// instead. Ties never move an item up, and equal children give way to the
// right one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "trelo/structure/path/grid.h"

namespace trelo::structure::path {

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
