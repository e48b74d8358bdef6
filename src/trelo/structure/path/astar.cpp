#include "trelo/structure/path/astar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

#include "vorn/dlog/dlog.h"

namespace trelo::structure::path {
namespace {

// No cell has this number: a grid holds fewer than 2^32 cells.
constexpr CellIndex noCell = 0xffffffff;

// The Euclidean distance to the goal rounded down; it is never negative, so
// truncation rounds it down.
std::int64_t estimate(std::int64_t x, std::int64_t y, Point goal) {
  const double dx = static_cast<double>(x) - static_cast<double>(goal.X);
  const double dy = static_cast<double>(y) - static_cast<double>(goal.Y);
  return static_cast<std::int64_t>(std::sqrt(dx * dx + dy * dy));
}

// Within this distance of the origin the squared distance of any two points
// stays below 2^52, where the square root of a double rounds down to the
// integer square root: neighbours' estimates can then be found from the
// current cell's without one.
constexpr std::int64_t exactReach = std::int64_t{1} << 24;

// The estimate of a neighbour of a cell whose estimate is h, the squared
// distance of the neighbour to the goal being d2: one step moves the
// distance by at most 1, and so its integer part by at most 1.
std::int64_t stepEstimate(std::int64_t h, std::int64_t d2) {
  return h - static_cast<std::int64_t>(d2 < h * h) +
         static_cast<std::int64_t>(d2 >= (h + 1) * (h + 1));
}

// Neighbour offsets by direction number.
constexpr std::int64_t modX[4] = {0, -1, 1, 0};
constexpr std::int64_t modY[4] = {-1, 0, 0, 1};

// A cell's state byte: closed, the direction by which it was last reached
// (its predecessor is the neighbour in the opposite direction) and the
// number of its copies in the heap. A cell is pushed at most once by each of
// its four neighbours, so the count fits in three bits.
constexpr std::uint8_t closedBit = 0x80;
constexpr int dirShift = 4;
constexpr std::uint8_t dirMask = 0x30;
constexpr std::uint8_t countMask = 0x07;

int directionOf(std::uint8_t state) {
  return (state & dirMask) >> dirShift;
}

// What a search reads and writes of a cell, side by side, so that a look at
// a neighbour touches one cache line. W holds the cell's weight: 32 bits
// when every weight of the grid fits, which keeps a cell at 16 bytes.
template <class W>
struct Cell {
  std::int64_t g;  // once pushed
  W weight;
  std::uint8_t state;
};

// b when c holds, else a, with no branch: the heap's walks choose between
// children that are equally likely to win, which no branch predicts.
template <class T>
T pick(bool c, T a, T b) {
  using U = std::make_unsigned_t<T>;
  const U mask = U{0} - static_cast<U>(c);
  return static_cast<T>(static_cast<U>(a) ^ ((static_cast<U>(a) ^ static_cast<U>(b)) & mask));
}

// The open list: a binary min-heap of cell numbers compared by the cells'
// current f in a table, moved exactly as PointHeap moves cells. A cell may
// be in it several times; lowering a cell's f moves none of its copies.
class OpenHeap {
 public:
  // Positions count from 0 as in PointHeap; the list keeps position i at
  // index i + 1, so that the children of index j are 2j and 2j + 1 and the
  // four grandchildren lie side by side.
  OpenHeap() : bh_(1) {}

  bool empty() const { return bh_.size() == 1; }
  void clear() { bh_.resize(1); }
  // The root, which the next pop gives unless a push comes first; the heap
  // must not be empty.
  CellIndex top() const { return bh_[1]; }

  // Appends the cell and moves it up while below its parent.
  void push(CellIndex cell, const std::int64_t* f) {
    std::size_t j = bh_.size();
    bh_.push_back(cell);
    CellIndex* h = bh_.data();
    const std::int64_t fc = f[cell];
    while (j > 1) {
      const std::size_t parent = j / 2;
      if (!(fc < f[h[parent]])) break;
      h[j] = h[parent];
      j = parent;
    }
    h[j] = cell;
  }

  // Removes and gives the root: the last cell moves down from the root while
  // a child is below it, equal children giving way to the right one. The
  // heap must not be empty.
  CellIndex pop(const std::int64_t* f) {
    const CellIndex first = bh_[1];
    const CellIndex cell = bh_.back();
    bh_.pop_back();
    const std::size_t last = bh_.size() - 1;
    if (last == 0) return first;
    CellIndex* h = bh_.data();
    const std::int64_t fc = f[cell];
    std::size_t i = 1;
    // Two levels a step while all four grandchildren exist: their f are
    // read together with the children's, so that the walk waits for memory
    // once per two levels.
    while (4 * i + 3 <= last) {
      const CellIndex c0 = h[2 * i], c1 = h[2 * i + 1];
      const std::int64_t left = f[c0], right = f[c1];
      const std::int64_t g0 = f[h[4 * i]], g1 = f[h[4 * i + 1]], g2 = f[h[4 * i + 2]],
                         g3 = f[h[4 * i + 3]];
      const bool toRight = left >= right;
      if (pick(toRight, left, right) >= fc) break;
      h[i] = pick(toRight, c0, c1);
      i = 2 * i + toRight;
      const std::int64_t gLeft = pick(toRight, g0, g2), gRight = pick(toRight, g1, g3);
      const bool gToRight = gLeft >= gRight;
      if (pick(gToRight, gLeft, gRight) >= fc) break;
      const std::size_t grandchild = 2 * i + gToRight;
      h[i] = h[grandchild];
      i = grandchild;
    }
    // One level a step near the bottom, where a last child may have no
    // sibling; a walk that stopped above ends at once.
    for (std::size_t child = 2 * i; child <= last; child = 2 * i) {
      if (child < last) child += f[h[child]] >= f[h[child + 1]];
      if (f[h[child]] >= fc) break;
      h[i] = h[child];
      i = child;
    }
    h[i] = cell;
    return first;
  }

 private:
  std::vector<CellIndex> bh_;
};

// Two ways of numbering a grid's cells for the per-search tables. Both give
// each cell's four neighbours in the order up, left, right, down, naming a
// cell that is closed while the cell is expanded for a neighbour beyond an
// edge.
//
// FramedLayout: every column as long as the tallest, with a frame of closed
// cells around the grid and below the shorter columns, so that a neighbour's
// number is the cell's plus or minus 1 or the column stride, with no test.
class FramedLayout {
 public:
  FramedLayout(std::int64_t columns, std::int64_t tallest)
      : columns_(columns), stride_(tallest + 2) {}

  // Whether the frame suits a grid: ragged columns must not make it much
  // larger than the grid, and its cells must be numbered in 32 bits.
  static bool Suits(const GridShape& shape, std::int64_t tallest) {
    const auto framed =
        static_cast<std::uint64_t>(shape.Columns() + 2) * static_cast<std::uint64_t>(tallest + 2);
    const auto cells = static_cast<std::uint64_t>(shape.Size());
    return framed < noCell && framed <= 2 * cells + 4 * static_cast<std::uint64_t>(tallest) + 64;
  }

  std::size_t Size() const { return static_cast<std::size_t>((columns_ + 2) * stride_); }
  CellIndex Index(std::int64_t x, std::int64_t y) const {
    return static_cast<CellIndex>((x + 1) * stride_ + y + 1);
  }
  Point At(CellIndex ci) const {
    const auto s = static_cast<CellIndex>(stride_);
    return Point{static_cast<std::int64_t>(ci / s) - 1, static_cast<std::int64_t>(ci % s) - 1};
  }
  void Neighbours(CellIndex ci, std::int64_t, std::int64_t, CellIndex ni[4]) const {
    const auto s = static_cast<CellIndex>(stride_);
    ni[0] = ci - 1;
    ni[1] = ci - s;
    ni[2] = ci + s;
    ni[3] = ci + 1;
  }
  // Fresh cells holding the weights, closed in the frame.
  template <class W>
  void Fill(const Weights& weights, Cell<W>* out) const {
    const Cell<W> frame{0, 0, closedBit};
    out = std::fill_n(out, stride_, frame);
    for (const auto& column : weights) {
      *out++ = frame;
      for (const std::int64_t w : column) *out++ = Cell<W>{0, static_cast<W>(w), 0};
      out = std::fill_n(out, stride_ - 1 - static_cast<std::int64_t>(column.size()), frame);
    }
    std::fill_n(out, stride_, frame);
  }

 private:
  std::int64_t columns_;
  std::int64_t stride_;
};

// ShapeLayout: the grid's own numbering, column after column with no gaps; a
// neighbour beyond an edge is given as the cell itself.
class ShapeLayout {
 public:
  explicit ShapeLayout(const GridShape& shape) : shape_(&shape) {}

  std::size_t Size() const { return shape_->Size(); }
  CellIndex Index(std::int64_t x, std::int64_t y) const { return shape_->Index(Point{x, y}); }
  Point At(CellIndex ci) const { return shape_->Cell(ci); }
  void Neighbours(CellIndex ci, std::int64_t x, std::int64_t y, CellIndex ni[4]) const {
    // A side neighbour exists when its column reaches row y.
    const CellIndex* colStart = shape_->ColumnStarts();
    const auto cy = static_cast<CellIndex>(y);
    const bool hasLeft = x > 0 && y < colStart[x] - colStart[x - 1];
    const bool hasRight = x + 1 < shape_->Columns() && y < colStart[x + 2] - colStart[x + 1];
    ni[0] = y > 0 ? ci - 1 : ci;
    ni[1] = hasLeft ? colStart[x - 1] + cy : ci;
    ni[2] = hasRight ? colStart[x + 1] + cy : ci;
    ni[3] = y + 1 < colStart[x + 1] - colStart[x] ? ci + 1 : ci;
  }
  template <class W>
  void Fill(const Weights& weights, Cell<W>* out) const {
    for (const auto& column : weights) {
      for (const std::int64_t w : column) *out++ = Cell<W>{0, static_cast<W>(w), 0};
    }
  }

 private:
  const GridShape* shape_;
};

// The per-search tables, numbered by the search's layout, the grid's shape
// and the heap. They are kept between searches so that a search allocates
// nothing; each search writes every cell's weight and state afresh.
struct Workspace {
  GridShape shape;
  // By cell: one of the two, by the width of the grid's weights.
  std::vector<Cell<std::int32_t>> narrow;
  std::vector<Cell<std::int64_t>> wide;
  std::vector<std::int64_t> f;  // by cell, once pushed
  OpenHeap heap;

  // Fresh cells holding weights, numbered by layout, and an empty heap.
  template <class W, class Layout>
  Cell<W>* begin(std::vector<Cell<W>>& cells, const Layout& layout, const Weights& weights) {
    const std::size_t n = layout.Size();
    if (cells.size() < n) cells.resize(n);
    if (f.size() < n) f.resize(n);
    layout.Fill(weights, cells.data());
    heap.clear();
    return cells.data();
  }

  // Pushes cell i, whose f is now fi; state is the cell's state byte, which
  // gets direction k and one more copy.
  void push(CellIndex i, std::uint8_t& state, int k, std::int64_t fi) {
    f[i] = fi;
    state = static_cast<std::uint8_t>((state & ~dirMask) | (k << dirShift)) + 1;
    heap.push(i, f.data());
  }
};

// Idle workspaces; each search takes one for itself and gives it back, so
// concurrent searches never share tables.
class WorkspacePool {
 public:
  std::unique_ptr<Workspace> take() {
    std::lock_guard lock(mu_);
    if (idle_.empty()) return std::make_unique<Workspace>();
    auto ws = std::move(idle_.back());
    idle_.pop_back();
    return ws;
  }
  void give(std::unique_ptr<Workspace> ws) {
    std::lock_guard lock(mu_);
    idle_.push_back(std::move(ws));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<Workspace>> idle_;
};

WorkspacePool& pool() {
  static WorkspacePool p;
  return p;
}

// goal, its predecessor, ..., start.
template <class W, class Layout>
std::vector<Point> reconstructPath(Point start, Point goal, const Layout& layout,
                                   const Cell<W>* cells) {
  auto predecessor = [&](Point p) {
    const int k = directionOf(cells[layout.Index(p.X, p.Y)].state);
    return Point{p.X - modX[k], p.Y - modY[k]};
  };
  std::size_t len = 1;
  for (Point p = goal; !(p == start); p = predecessor(p)) ++len;
  std::vector<Point> path;
  path.reserve(len);
  for (Point p = goal;; p = predecessor(p)) {
    path.push_back(p);
    if (p == start) break;
  }
  return path;
}

// The cell test of the forms that enter every cell.
struct AcceptAll {};

// The search, with the cell test as a template parameter so that the
// accept-all forms pay no indirect call per neighbour.
template <class W, class Layout, class Valid>
std::vector<Point> searchIn(Workspace& ws, const Layout& layout, Cell<W>* cells, Point p1, Point p2,
                            std::int64_t straightFactor, bool exact, const Valid& valid) {
  const CellIndex start = layout.Index(p1.X, p1.Y);
  const CellIndex goal = ws.shape.Contains(p2) ? layout.Index(p2.X, p2.Y) : noCell;
  cells[start].g = 0;
  ws.push(start, cells[start].state, 0, cells[start].weight + estimate(p1.X, p1.Y, p2));

  while (!ws.heap.empty()) {
    const CellIndex ci = ws.heap.pop(ws.f.data());
    Cell<W>& cur = cells[ci];
    --cur.state;
    if (ci == goal) return reconstructPath(p1, p2, layout, cells);
    // A closed cell popped again would find every neighbour closed or
    // already reached at no higher cost: expanding it changes nothing.
    if (cur.state & closedBit) continue;
    cur.state |= closedBit;
    const auto [x, y] = layout.At(ci);
    const std::int64_t g = cur.g;
    const int dir = directionOf(cur.state);
    // f is g plus the estimate, but for the start, whose f holds its weight.
    const std::int64_t h = ci == start ? estimate(x, y, p2) : ws.f[ci] - g;

    CellIndex ni[4];
    layout.Neighbours(ci, x, y, ni);
    const std::int64_t nxs[4] = {x, x - 1, x + 1, x};
    const std::int64_t nys[4] = {y - 1, y, y, y + 1};
    std::int64_t tentative[4];
    unsigned take = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const Cell<W>& next = cells[ni[k]];
      const std::int64_t turn = k == dir ? 0 : straightFactor;
      tentative[k] = g + next.weight + turn + 1;
      const bool open = (next.state & closedBit) == 0;
      // Not || : whether a cell is open is as likely as not, and the g of
      // one that is not lies in the same line anyway.
      const bool better = ((next.state & countMask) == 0) | (tentative[k] < next.g);
      if constexpr (std::is_same_v<Valid, AcceptAll>) {
        // Without a branch per test.
        take |= static_cast<unsigned>(open & better) << k;
      } else {
        if (open && better && valid(nxs[k], nys[k])) take |= 1u << k;
      }
    }
    // Each push changes only its own cell, so the neighbours may all be
    // judged first.
    for (; take != 0; take &= take - 1) {
      const int k = std::countr_zero(take);
      Cell<W>& next = cells[ni[k]];
      next.g = tentative[k];
      std::int64_t est;
      if (exact) {
        const std::int64_t dx = nxs[k] - p2.X, dy = nys[k] - p2.Y;
        est = stepEstimate(h, dx * dx + dy * dy);
      } else {
        est = estimate(nxs[k], nys[k], p2);
      }
      ws.push(ni[k], next.state, k, tentative[k] + est);
    }
  }
  vorn::dlog::Error("No path!");
  return {};
}

// What a search needs to know of its grid beforehand.
struct GridFacts {
  bool narrow = true;  // every weight fits in 32 bits
  std::int64_t tallest = 0;
};

GridFacts factsOf(const Weights& weights) {
  GridFacts facts;
  for (const auto& column : weights) {
    facts.tallest = std::max(facts.tallest, static_cast<std::int64_t>(column.size()));
    for (const std::int64_t w : column) {
      if (w < std::numeric_limits<std::int32_t>::min() ||
          w > std::numeric_limits<std::int32_t>::max()) {
        facts.narrow = false;
      }
    }
  }
  return facts;
}

template <class Valid>
std::vector<Point> search(Point p1, Point p2, const Weights& weights, std::int64_t straightFactor,
                          const Valid& valid) {
  vorn::dlog::Info(weights.size(), p1.X, p1.Y);
  auto ws = pool().take();
  ws->shape.Assign(weights);
  std::vector<Point> path;
  if (ws->shape.Contains(p1)) {
    const GridFacts facts = factsOf(weights);
    auto near = [](std::int64_t v) { return v > -exactReach && v < exactReach; };
    const bool exact =
        ws->shape.Columns() < exactReach && facts.tallest < exactReach && near(p2.X) && near(p2.Y);
    const auto run = [&](auto& cells, const auto& layout) {
      return searchIn(*ws, layout, ws->begin(cells, layout, weights), p1, p2, straightFactor, exact,
                      valid);
    };
    const auto inLayout = [&](auto& cells) {
      if (FramedLayout::Suits(ws->shape, facts.tallest)) {
        return run(cells, FramedLayout(ws->shape.Columns(), facts.tallest));
      }
      return run(cells, ShapeLayout(ws->shape));
    };
    path = facts.narrow ? inLayout(ws->narrow) : inLayout(ws->wide);
  }
  pool().give(std::move(ws));
  return path;
}

}  // namespace

std::vector<Point> AStar(Point p1, Point p2, const Weights& weights) {
  return AStarStraight(p1, p2, weights, 0);
}

std::vector<Point> AStarStraight(Point p1, Point p2, const Weights& weights,
                                 std::int64_t straightFactor) {
  return search(p1, p2, weights, straightFactor, AcceptAll{});
}

std::vector<Point> AStarIncremental(Point p1, Point p2, const Weights& weights,
                                    std::int64_t straightFactor, const validPosFn& validPos,
                                    const std::vector<Point>& prev) {
  return search(p1, p2, weights, straightFactor,
                [&](std::int64_t x, std::int64_t y) { return validPos(prev, x, y); });
}

}  // namespace trelo::structure::path
