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
  if (d2 < h * h) return h - 1;
  if (d2 >= (h + 1) * (h + 1)) return h + 1;
  return h;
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

// The open list: a binary min-heap of copies of cells by f, moved exactly as
// PointHeap moves cells by a table of f. It keeps each position's f and copy
// in two lists, so that the walks read a small list of f, and tells where
// each copy is (pos, by copy number), so that the f of copies already in the
// heap can be changed.
class OpenHeap {
 public:
  // Positions count from 0 as in PointHeap; the lists keep position i at
  // index i + 1, so that the children of index j are 2j and 2j + 1 and the
  // four grandchildren share one cache line.
  OpenHeap() : f_(1), copy_(1) {}

  bool empty() const { return f_.size() == 1; }
  void clear() {
    f_.resize(1);
    copy_.resize(1);
  }
  void setF(std::uint32_t at, std::int64_t f) { f_[at + 1] = f; }

  // Appends the copy and moves it up while below its parent.
  void push(std::int64_t f, std::uint32_t copy, std::uint32_t* pos) {
    std::size_t j = f_.size();
    f_.push_back(f);
    copy_.push_back(copy);
    while (j > 1) {
      const std::size_t parent = j / 2;
      if (!(f < f_[parent])) break;
      place(j, f_[parent], copy_[parent], pos);
      j = parent;
    }
    place(j, f, copy, pos);
  }

  // Removes the root and gives its f and copy: the last copy moves down from
  // the root while a child is below it, equal children giving way to the
  // right one. The heap must not be empty.
  std::pair<std::int64_t, std::uint32_t> pop(std::uint32_t* pos) {
    const std::pair first{f_[1], copy_[1]};
    const std::int64_t f = f_.back();
    const std::uint32_t copy = copy_.back();
    f_.pop_back();
    copy_.pop_back();
    const std::size_t last = f_.size() - 1;
    if (last == 0) return first;
    const std::int64_t* hf = f_.data();
    auto rise = [&](std::size_t to, std::size_t from) { place(to, hf[from], copy_[from], pos); };
    std::size_t i = 1;
    // Two levels a step while all four grandchildren exist: their f are
    // read together with the children's, so that the walk waits for memory
    // once per two levels.
    while (4 * i + 3 <= last) {
      const std::int64_t left = hf[2 * i], right = hf[2 * i + 1];
      const std::int64_t g0 = hf[4 * i], g1 = hf[4 * i + 1], g2 = hf[4 * i + 2], g3 = hf[4 * i + 3];
      const bool toRight = left >= right;
      if ((toRight ? right : left) >= f) break;
      const std::size_t child = 2 * i + toRight;
      rise(i, child);
      i = child;
      const std::int64_t gLeft = toRight ? g2 : g0, gRight = toRight ? g3 : g1;
      const bool gToRight = gLeft >= gRight;
      if ((gToRight ? gRight : gLeft) >= f) break;
      const std::size_t grandchild = 2 * i + gToRight;
      rise(i, grandchild);
      i = grandchild;
    }
    // One level a step near the bottom, where a last child may have no
    // sibling; a walk that stopped above ends at once.
    for (std::size_t child = 2 * i; child <= last; child = 2 * i) {
      if (child < last) child += hf[child] >= hf[child + 1];
      if (hf[child] >= f) break;
      rise(i, child);
      i = child;
    }
    place(i, f, copy, pos);
    return first;
  }

 private:
  void place(std::size_t i, std::int64_t f, std::uint32_t copy, std::uint32_t* pos) {
    f_[i] = f;
    copy_[i] = copy;
    pos[copy] = static_cast<std::uint32_t>(i - 1);
  }

  std::vector<std::int64_t> f_;
  std::vector<std::uint32_t> copy_;
};

// The per-search tables, numbered by GridShape::Index, the grid's shape and
// the heaps. They are kept between searches so that a search allocates
// nothing; each search writes every cell's weight and state afresh.
//
// The heap keeps each copy's f beside it, so that a comparison reads no
// table: it orders its entries exactly as PointHeap orders cells by a table
// of f, because every live copy of a cell is given the cell's new f when a
// copy with a lower one is pushed. Those copies are easy to find: a copy
// leaves the heap only when popped, and a popped cell is closed and never
// pushed again, so an open cell's copies are all the copies it was ever
// given, chained from its latest one.
struct Workspace {
  // What a search keeps of each push.
  struct Copy {
    CellIndex cell;
    std::uint32_t prev;  // the cell's previous copy
    std::int32_t x, y;   // the cell's
  };

  GridShape shape;
  // By cell: one of the two, by the width of the grid's weights.
  std::vector<Cell<std::int32_t>> narrow;
  std::vector<Cell<std::int64_t>> wide;
  std::vector<std::uint32_t> lastCopy;  // its latest copy, while it has copies in the heap
  // By copy, numbered in push order; a search pushes fewer than 2^32 copies.
  std::vector<Copy> copies;
  std::vector<std::uint32_t> copyPos;  // its position in the heap
  OpenHeap heap;

  // Fresh cells holding weights, numbered by the shape last assigned, and
  // an empty heap.
  template <class W>
  Cell<W>* begin(std::vector<Cell<W>>& cells, const Weights& weights) {
    const std::size_t n = shape.Size();
    if (cells.size() < n) cells.resize(n);
    if (lastCopy.size() < n) lastCopy.resize(n);
    Cell<W>* out = cells.data();
    for (const auto& column : weights) {
      for (const std::int64_t w : column) *out++ = Cell<W>{0, static_cast<W>(w), 0};
    }
    copies.clear();
    copyPos.clear();
    heap.clear();
    return cells.data();
  }

  // Pushes a copy of cell i at (x, y), whose f is now f, after giving that f
  // to the copies already in the heap; state is the cell's state byte, which
  // gets direction k and one more copy.
  void push(CellIndex i, std::uint8_t& state, int k, std::int64_t f, std::int64_t x,
            std::int64_t y) {
    const int count = state & countMask;
    std::uint32_t copy = lastCopy[i];
    for (int left = count; left > 0; --left) {
      heap.setF(copyPos[copy], f);
      copy = copies[copy].prev;
    }
    const auto fresh = static_cast<std::uint32_t>(copies.size());
    copies.push_back(
        Copy{i, lastCopy[i], static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)});
    copyPos.push_back(0);
    lastCopy[i] = fresh;
    state = static_cast<std::uint8_t>((state & closedBit) | (k << dirShift) | (count + 1));
    heap.push(f, fresh, copyPos.data());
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
template <class W>
std::vector<Point> reconstructPath(Point start, Point goal, const GridShape& shape,
                                   const Cell<W>* cells) {
  auto predecessor = [&](Point p) {
    const int k = directionOf(cells[shape.Index(p)].state);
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
template <class W, class Valid>
std::vector<Point> searchIn(Workspace& ws, Cell<W>* cells, Point p1, Point p2,
                            std::int64_t straightFactor, bool exact, const Valid& valid) {
  const GridShape& shape = ws.shape;
  const CellIndex* colStart = shape.ColumnStarts();
  const std::int64_t columns = shape.Columns();

  const CellIndex start = shape.Index(p1);
  const CellIndex goal = shape.Contains(p2) ? shape.Index(p2) : noCell;
  cells[start].g = 0;
  ws.push(start, cells[start].state, 0, cells[start].weight + estimate(p1.X, p1.Y, p2), p1.X, p1.Y);

  while (!ws.heap.empty()) {
    const auto [topF, topCopy] = ws.heap.pop(ws.copyPos.data());
    const Workspace::Copy& popped = ws.copies[topCopy];
    const CellIndex ci = popped.cell;
    Cell<W>& cur = cells[ci];
    --cur.state;
    if (ci == goal) return reconstructPath(p1, p2, shape, cells);
    // A closed cell popped again would find every neighbour closed or
    // already reached at no higher cost: expanding it changes nothing.
    if (cur.state & closedBit) continue;
    cur.state |= closedBit;
    const std::int64_t x = popped.x, y = popped.y;
    const std::int64_t g = cur.g;
    const int dir = directionOf(cur.state);
    // f is g plus the estimate, but for the start, whose f holds its weight.
    const std::int64_t h = ci == start ? estimate(x, y, p2) : topF - g;

    // Up, left, right, down; a side neighbour exists when its column reaches
    // row y.
    const auto cy = static_cast<CellIndex>(y);
    const bool hasLeft = x > 0 && y < colStart[x] - colStart[x - 1];
    const bool hasRight = x + 1 < columns && y < colStart[x + 2] - colStart[x + 1];
    const bool inside[4] = {y > 0, hasLeft, hasRight, y + 1 < colStart[x + 1] - colStart[x]};
    const CellIndex ni[4] = {ci - 1, hasLeft ? colStart[x - 1] + cy : ci,
                             hasRight ? colStart[x + 1] + cy : ci, ci + 1};
    const std::int64_t nxs[4] = {x, x - 1, x + 1, x};
    const std::int64_t nys[4] = {y - 1, y, y, y + 1};
    std::int64_t tentative[4];
    unsigned take = 0;
    if constexpr (std::is_same_v<Valid, AcceptAll>) {
      // Without a branch per test: a neighbour outside the grid is looked
      // at as the current cell, which is closed.
      for (int k = 0; k < 4; ++k) {
        const Cell<W>& next = cells[inside[k] ? ni[k] : ci];
        const std::int64_t turn = k == dir ? 0 : straightFactor;
        tentative[k] = g + next.weight + turn + 1;
        const bool open = (next.state & closedBit) == 0;
        const bool better = (next.state & countMask) == 0 || tentative[k] < next.g;
        take |= static_cast<unsigned>(open & better) << k;
      }
    } else {
      for (int k = 0; k < 4; ++k) {
        if (!inside[k]) continue;
        const Cell<W>& next = cells[ni[k]];
        if ((next.state & closedBit) || !valid(nxs[k], nys[k])) continue;
        const std::int64_t turn = k == dir ? 0 : straightFactor;
        tentative[k] = g + next.weight + turn + 1;
        if ((next.state & countMask) != 0 && tentative[k] >= next.g) continue;
        take |= 1u << k;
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
      ws.push(ni[k], next.state, k, tentative[k] + est, nxs[k], nys[k]);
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
    if (facts.narrow) {
      path = searchIn(*ws, ws->begin(ws->narrow, weights), p1, p2, straightFactor, exact, valid);
    } else {
      path = searchIn(*ws, ws->begin(ws->wide, weights), p1, p2, straightFactor, exact, valid);
    }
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
