#include "trelo/structure/path/point_heap.h"

namespace trelo::structure::path {

void PointHeap::Push(Point cell) {
  const std::int64_t* f = f_->data();
  const CellIndex item = shape_->Index(cell);
  // The new item is carried up in a hole while below its parent.
  std::size_t j = bh_.size();
  bh_.push_back(item);
  while (j > 0) {
    const std::size_t parent = (j - 1) / 2;
    if (!(f[item] < f[bh_[parent]])) break;
    bh_[j] = bh_[parent];
    j = parent;
  }
  bh_[j] = item;
}

Point PointHeap::Pop() {
  // The first and the last change places, the new first moves down within
  // the others, and the last (the old first) leaves.
  const CellIndex first = bh_.front();
  const CellIndex item = bh_.back();
  bh_.pop_back();
  const std::size_t n = bh_.size();
  if (n != 0) {
    const std::int64_t* f = f_->data();
    std::size_t i = 0;
    for (std::size_t child = 1; child < n; child = 2 * i + 1) {
      if (child + 1 < n && f[bh_[child]] >= f[bh_[child + 1]]) ++child;
      if (f[bh_[child]] >= f[item]) break;
      bh_[i] = bh_[child];
      i = child;
    }
    bh_[i] = item;
  }
  return shape_->Cell(first);
}

}  // namespace trelo::structure::path
