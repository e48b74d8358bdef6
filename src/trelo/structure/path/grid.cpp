#include "trelo/structure/path/grid.h"

#include <algorithm>

namespace trelo::structure::path {

void GridShape::Assign(const Weights& weights) {
  colStart_.clear();
  colStart_.reserve(weights.size() + 1);
  colStart_.push_back(0);
  for (const auto& column : weights) {
    colStart_.push_back(colStart_.back() + static_cast<CellIndex>(column.size()));
  }
}

Point GridShape::Cell(CellIndex index) const {
  // The last column starting at or before index; empty columns share their
  // start with the next one, and upper_bound skips past them.
  auto next = std::upper_bound(colStart_.begin(), colStart_.end(), index);
  auto x = static_cast<std::int64_t>(next - colStart_.begin()) - 1;
  return Point{x, static_cast<std::int64_t>(index - colStart_[x])};
}

}  // namespace trelo::structure::path
