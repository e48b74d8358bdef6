#include "trelo/structure/path/point_heap.h"

#include <utility>

namespace trelo::structure::path {

void PointHeap::Push(Point cell) {
  bh_.push_back(Item{static_cast<std::int32_t>(cell.X), static_cast<std::int32_t>(cell.Y),
                     shape_->Index(cell)});
  up(bh_.size() - 1);
}

Point PointHeap::Pop() {
  std::size_t n = bh_.size() - 1;
  std::swap(bh_[0], bh_[n]);
  down(0, n);
  Item last = bh_.back();
  bh_.pop_back();
  return Point{last.x, last.y};
}

void PointHeap::up(std::size_t j) {
  while (j > 0) {
    std::size_t parent = (j - 1) / 2;
    if (!(f(j) < f(parent))) break;
    std::swap(bh_[parent], bh_[j]);
    j = parent;
  }
}

void PointHeap::down(std::size_t i, std::size_t n) {
  for (;;) {
    std::size_t child = 2 * i + 1;
    if (child >= n) break;
    if (std::size_t right = child + 1; right < n && f(child) >= f(right)) child = right;
    if (f(child) >= f(i)) break;
    std::swap(bh_[i], bh_[child]);
    i = child;
  }
}

}  // namespace trelo::structure::path
