#include "trelo/structure/path/point_heap.h"

namespace trelo::structure::path {

void PointHeap::Push(Point cell) {
  bh_.push_back(shape_->Index(cell));
  const std::int64_t* f = f_->data();
  CellIndex* bh = bh_.data();
  SiftUp(
      bh, bh_.size() - 1, [f](CellIndex c) { return f[c]; },
      [bh](std::size_t pos, CellIndex c) { bh[pos] = c; });
}

Point PointHeap::Pop() {
  // The first and the last change places, the new first moves down within
  // the others, and the last (the old first) leaves.
  const CellIndex first = bh_.front();
  const CellIndex last = bh_.back();
  bh_.pop_back();
  if (!bh_.empty()) {
    const std::int64_t* f = f_->data();
    CellIndex* bh = bh_.data();
    SiftDown(
        bh, bh_.size(), last, [f](CellIndex c) { return f[c]; },
        [bh](std::size_t pos, CellIndex c) { bh[pos] = c; });
  }
  return shape_->Cell(first);
}

}  // namespace trelo::structure::path
