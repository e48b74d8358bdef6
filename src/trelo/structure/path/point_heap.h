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
  // outlive the heap (or the next Reset).
  PointHeap(const GridShape& shape, const std::vector<std::int64_t>& f) : shape_(&shape), f_(&f) {}

  void Push(Point cell);
  // Removes and returns the cell with the lowest priority; the heap must not
  // be empty.
  Point Pop();

  bool Empty() const { return bh_.empty(); }
  std::size_t Len() const { return bh_.size(); }

  // Empties the heap for cells of another shape, keeping its storage.
  void Reset(const GridShape& shape) {
    bh_.clear();
    shape_ = &shape;
  }

 private:
  // Coordinates fit 32 bits in any grid that fits in memory.
  struct Item {
    std::int32_t x, y;
    CellIndex index;  // read to compare without recomputing it
  };

  std::int64_t f(std::size_t i) const { return (*f_)[bh_[i].index]; }
  void up(std::size_t j);
  void down(std::size_t i, std::size_t n);

  const GridShape* shape_;
  const std::vector<std::int64_t>* f_;
  std::vector<Item> bh_;
};

}  // namespace trelo::structure::path
