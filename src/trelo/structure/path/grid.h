// Weight grids and their shape, shared by the path search and its heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vorn/alg/intgeom/intgeom.h"

namespace trelo::structure::path {

using Point = vorn::alg::intgeom::Point;

// A grid of integer weights as a list of columns: Weights[x][y] is the weight
// of cell (x, y). Columns may differ in length.
using Weights = std::vector<std::vector<std::int64_t>>;

// A cell's number in a grid; grids hold fewer than 2^32 cells.
using CellIndex = std::uint32_t;

// The cells of a grid, numbered column after column so that per-cell tables
// can be flat arrays.
class GridShape {
 public:
  GridShape() : colStart_{0} {}
  explicit GridShape(const Weights& weights) { Assign(weights); }

  // Takes the shape of weights, keeping the storage.
  void Assign(const Weights& weights);

  bool Contains(Point p) const {
    return p.X >= 0 && p.Y >= 0 && p.X < Columns() &&
           p.Y < static_cast<std::int64_t>(colStart_[p.X + 1] - colStart_[p.X]);
  }
  // The number of a cell that Contains accepts.
  CellIndex Index(Point p) const { return colStart_[p.X] + static_cast<CellIndex>(p.Y); }
  // The cell with the given number.
  Point Cell(CellIndex index) const;
  std::size_t Size() const { return colStart_.back(); }
  // The first cell number of each column, then the number of cells: column x
  // holds ColumnStarts()[x + 1] - ColumnStarts()[x] cells.
  const CellIndex* ColumnStarts() const { return colStart_.data(); }
  std::int64_t Columns() const { return static_cast<std::int64_t>(colStart_.size()) - 1; }

 private:
  std::vector<CellIndex> colStart_;  // first cell number of each column, then the total
};

}  // namespace trelo::structure::path
