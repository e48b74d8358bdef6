#include "trelo/structure/path/astar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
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

// A cell's state byte: the direction by which it was last reached (its
// predecessor is the neighbour in the opposite direction) and the number of
// its copies in the heap. A cell is pushed at most once by each of its four
// neighbours, so the count fits in three bits. Whether it is closed shows in
// its g (see CompactCell).
constexpr int dirShift = 4;
constexpr std::uint8_t dirMask = 0x30;
constexpr std::uint8_t countMask = 0x07;

int directionOf(std::uint8_t state) {
  return (state & dirMask) >> dirShift;
}

// What a search reads and writes of a cell, side by side, so that a look at
// a neighbour touches one cache line: its weight, its state byte and its
// cost from the start (g). Cost is the type of g and of the cell's f. Until
// the cell is reached its g is the highest Cost and once it is closed the
// lowest, so that "a new cost below g" alone tells whether a neighbour is
// to be pushed: never reached, or open and reached now more cheaply.
//
// CompactCell: 8 bytes, for the usual grids, whose weights fit in 24 bits
// and whose costs stay within 32; a search whose costs outgrow it starts
// again with WideCell, which holds any 64-bit weight and cost.
struct CompactCell {
  using Cost = std::int32_t;
  using Tag = std::uint32_t;
  static constexpr std::int64_t weightLimit = std::int64_t{1} << 23;

  CompactCell() = default;
  CompactCell(std::int64_t weight, std::uint8_t state)
      : packed(static_cast<std::int32_t>(static_cast<std::uint32_t>(weight) << 8 | state)) {}

  // Whether Holds refuses some costs.
  static constexpr bool limited = true;
  // Costs strictly between the two kept for unreached and closed cells.
  static bool Holds(std::int64_t cost) {
    return cost > std::numeric_limits<Cost>::min() && cost < std::numeric_limits<Cost>::max();
  }
  static bool HoldsWeights(std::int64_t lo, std::int64_t hi) {
    return lo >= -weightLimit && hi < weightLimit;
  }
  std::int64_t Weight() const { return packed >> 8; }
  std::uint8_t State() const { return static_cast<std::uint8_t>(packed); }
  void SetState(std::uint8_t state) {
    packed = static_cast<std::int32_t>((static_cast<std::uint32_t>(packed) & ~0xffu) | state);
  }

  Cost g = std::numeric_limits<Cost>::max();
  std::int32_t packed = 0;  // weight << 8 | state
};

struct WideCell {
  using Cost = std::int64_t;
  using Tag = std::uint64_t;

  WideCell() = default;
  WideCell(std::int64_t weight, std::uint8_t state) : weight_(weight), state_(state) {}

  static constexpr bool limited = false;
  static bool Holds(std::int64_t) { return true; }
  static bool HoldsWeights(std::int64_t, std::int64_t) { return true; }
  std::int64_t Weight() const { return weight_; }
  std::uint8_t State() const { return state_; }
  void SetState(std::uint8_t state) { state_ = state; }

  Cost g = std::numeric_limits<Cost>::max();

 private:
  std::int64_t weight_ = 0;
  std::uint8_t state_ = 0;
};

// b when c holds, else a, with no branch: the heap's walks choose between
// children that are equally likely to win, which no branch predicts.
template <class T>
T pick(bool c, T a, T b) {
  using U = std::make_unsigned_t<T>;
  const U mask = U{0} - static_cast<U>(c);
  return static_cast<T>(static_cast<U>(a) ^ ((static_cast<U>(a) ^ static_cast<U>(b)) & mask));
}

// Storage that starts on a cache line, for the heap below: with it, the
// children, the grandchildren and the great-grandchildren of an entry each
// lie in one line.
template <class T>
struct LineAligned {
  using value_type = T;
  static constexpr std::align_val_t line{64};

  LineAligned() = default;
  template <class U>
  explicit LineAligned(const LineAligned<U>&) {}

  T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), line)); }
  void deallocate(T* p, std::size_t n) { ::operator delete(p, n * sizeof(T), line); }
  friend bool operator==(const LineAligned&, const LineAligned&) { return true; }
};

// The open list: a binary min-heap of copies of cells by f, moved exactly as
// PointHeap moves cells by a table of f. Each entry keeps its f beside it,
// so that a walk reads no table; that orders the entries as PointHeap would
// because every copy of a cell still in the heap is given the cell's new f
// when another copy is pushed (setF): a copy leaves the heap only when
// popped, and a popped cell is closed and never pushed again, so an open
// cell's copies are all the copies it was ever given. A copy is named by a
// tag, its cell's number times 4 plus the number of copies pushed before it
// (a cell is pushed at most once by each neighbour), and the heap keeps the
// position of each tag.
//
// Positions count from 0 as in PointHeap; the list keeps position i at index
// i + 1, so that the children of index j are 2j and 2j + 1 and the
// grandchildren and great-grandchildren lie side by side. Beyond the last
// entry the list holds spare entries whose f is the highest a Cost can
// hold, far enough for every great-grandchild of an entry in the heap: a
// missing child then reads as one that is never below the entry moving
// down, which is just how the walk treats a missing child, so the walk needs
// no test of which children exist.
template <class Cost, class Tag>
class OpenHeap {
 public:
  struct Entry {
    Cost f;
    Tag tag;
  };

  // Empties the heap for tags below tags.
  void clear(std::size_t tags) {
    std::fill(bh_.begin(),
              bh_.begin() + static_cast<std::ptrdiff_t>(std::min(bh_.size(), last_ + 1)), spare);
    last_ = 0;
    if (pos_.size() < tags) pos_.resize(tags);
  }
  bool empty() const { return last_ == 0; }
  // The root's tag; the heap must not be empty.
  Tag top() const { return bh_[1].tag; }
  void setF(Tag tag, Cost f) { bh_[pos_[tag]].f = f; }

  // Appends the entry and moves it up while below its parent.
  void push(Entry e) {
    std::size_t j = ++last_;
    if (bh_.size() < 8 * j + 8) [[unlikely]]
      grow(j);
    Entry* h = bh_.data();
    while (j > 1) {
      const std::size_t parent = j / 2;
      if (!(e.f < h[parent].f)) break;
      place(j, h[parent]);
      j = parent;
    }
    place(j, e);
  }

  // Removes and gives the root: the last entry moves down from the root
  // while a child is below it, equal children giving way to the right one.
  // The heap must not be empty. Inlined, as the search's hottest step, even
  // where the compiler would keep one copy for all the searches.
  [[gnu::always_inline]] Entry pop() {
    Entry* h = bh_.data();
    const Entry first = h[1];
    const Entry e = h[last_];
    h[last_] = spare;
    if (--last_ == 0) return first;
    const Cost fc = e.f;
    std::size_t i = 1;
    // Three levels a step: the f of all fourteen entries below are read at
    // once, and the choices are made without a branch.
    while (2 * i <= last_) {
      const Entry* c = h + 2 * i;  // the two children
      const Entry* g = h + 4 * i;  // the four grandchildren
      const Entry* q = h + 8 * i;  // the eight great-grandchildren
      const Cost fc0 = c[0].f, fc1 = c[1].f;
      const Cost fg0 = g[0].f, fg1 = g[1].f, fg2 = g[2].f, fg3 = g[3].f;
      const bool r1 = fc0 >= fc1;
      if (pick(r1, fc0, fc1) >= fc) break;
      place(i, c[r1]);
      i = 2 * i + r1;
      const Cost gl = pick(r1, fg0, fg2), gr = pick(r1, fg1, fg3);
      // The great-grandchildren under either grandchild of the chosen child.
      const Cost ql0 = pick(r1, q[0].f, q[4].f), qr0 = pick(r1, q[1].f, q[5].f);
      const Cost ql1 = pick(r1, q[2].f, q[6].f), qr1 = pick(r1, q[3].f, q[7].f);
      const bool r2 = gl >= gr;
      if (pick(r2, gl, gr) >= fc) break;
      place(i, h[2 * i + r2]);
      i = 2 * i + r2;
      const Cost ql = pick(r2, ql0, ql1), qr = pick(r2, qr0, qr1);
      const bool r3 = ql >= qr;
      if (pick(r3, ql, qr) >= fc) break;
      place(i, h[2 * i + r3]);
      i = 2 * i + r3;
    }
    place(i, e);
    return first;
  }

 private:
  static constexpr Entry spare{std::numeric_limits<Cost>::max(), 0};

  // Room for the great-grandchildren of position j and more, out of the
  // pushes' way.
  [[gnu::noinline]] void grow(std::size_t j) { bh_.resize(16 * j + 8, spare); }

  void place(std::size_t i, Entry e) {
    bh_[i] = e;
    pos_[e.tag] = static_cast<std::uint32_t>(i);
  }

  std::vector<Entry, LineAligned<Entry>> bh_;
  std::size_t last_ = 0;            // the number of entries in the heap
  std::vector<std::uint32_t> pos_;  // by tag, while in the heap
};

// The lowest and highest weight of the columns written into cells so far.
struct WeightSpan {
  std::int64_t lo = 0, hi = 0;

  // Writes fresh cells holding the column's weights; gives the cell after.
  template <class C>
  C* Fill(const std::vector<std::int64_t>& column, C* out) {
    for (const std::int64_t w : column) {
      *out++ = C(w, 0);
      lo = std::min(lo, w);
      hi = std::max(hi, w);
    }
    return out;
  }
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
  // Starts loading a cell and its neighbours, a search's next reads.
  template <class C>
  void Prefetch(const C* cells, CellIndex ci) const {
    __builtin_prefetch(cells + ci - stride_);
    __builtin_prefetch(cells + ci);
    __builtin_prefetch(cells + ci + stride_);
  }
  void Neighbours(CellIndex ci, std::int64_t, std::int64_t, CellIndex ni[4]) const {
    const auto s = static_cast<CellIndex>(stride_);
    ni[0] = ci - 1;
    ni[1] = ci - s;
    ni[2] = ci + s;
    ni[3] = ci + 1;
  }
  // Fresh cells holding the weights, closed in the frame; gives the span of
  // the weights.
  template <class C>
  WeightSpan Fill(const Weights& weights, C* out) const {
    C frame(0, 0);
    frame.g = std::numeric_limits<typename C::Cost>::min();  // closed
    WeightSpan span;
    out = std::fill_n(out, stride_, frame);
    for (const auto& column : weights) {
      *out++ = frame;
      out = span.Fill(column, out);
      out = std::fill_n(out, stride_ - 1 - static_cast<std::int64_t>(column.size()), frame);
    }
    std::fill_n(out, stride_, frame);
    return span;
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
  template <class C>
  void Prefetch(const C* cells, CellIndex ci) const {
    __builtin_prefetch(cells + ci);
  }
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
  template <class C>
  WeightSpan Fill(const Weights& weights, C* out) const {
    WeightSpan span;
    for (const auto& column : weights) out = span.Fill(column, out);
    return span;
  }

 private:
  const GridShape* shape_;
};

// The per-search tables of one kind of cell, numbered by the search's
// layout, and the heap.
template <class C>
struct Tables {
  using Cost = typename C::Cost;
  using Heap = OpenHeap<Cost, typename C::Tag>;

  std::vector<C> cells;
  Heap heap;

  // Fresh cells holding weights, numbered by layout, and an empty heap;
  // null when a weight does not fit a C. Sets span to the weights' span.
  template <class Layout>
  C* begin(const Layout& layout, const Weights& weights, WeightSpan& span) {
    const std::size_t n = layout.Size();
    if (cells.size() < n) cells.resize(n);
    span = layout.template Fill<C>(weights, cells.data());
    if (!C::HoldsWeights(span.lo, span.hi)) return nullptr;
    heap.clear(4 * n);
    return cells.data();
  }

  // Pushes cell i, whose f is now fi, after giving that f to its copies in
  // the heap: the cell gets direction k and one more copy in its state.
  void push(CellIndex i, int k, Cost fi) {
    C& cell = cells[i];
    const std::uint8_t state = cell.State();
    const int count = state & countMask;
    const auto tag0 = static_cast<typename C::Tag>(i) * 4;
    for (int s = 0; s < count; ++s) heap.setF(tag0 + s, fi);
    cell.SetState(static_cast<std::uint8_t>((state & ~dirMask) | (k << dirShift)) + 1);
    heap.push(typename Heap::Entry{fi, tag0 + count});
  }
};

// What a search works in. Workspaces are kept between searches so that a
// search allocates nothing; each search writes every cell afresh.
struct Workspace {
  GridShape shape;
  Tables<CompactCell> compact;
  Tables<WideCell> wide;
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

// Never destroyed: searches on tasks still running while the process exits
// take and give back workspaces.
WorkspacePool& pool() {
  static WorkspacePool& p = *new WorkspacePool;
  return p;
}

// goal, its predecessor, ..., start.
template <class C, class Layout>
std::vector<Point> reconstructPath(Point start, Point goal, const Layout& layout, const C* cells) {
  auto predecessor = [&](Point p) {
    const int k = directionOf(cells[layout.Index(p.X, p.Y)].State());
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

// The search in tables t on weights of the given shape, with the cell test as a template parameter
// so that the accept-all forms pay no indirect call per neighbour. Gives no answer at all when a
// cost outgrows the cells' Cost.
template <bool Turns, class C, class Layout, class Valid>
std::optional<std::vector<Point>> searchIn(Tables<C>& t, const Weights& weights,
                                           const GridShape& shape, const Layout& layout, Point p1,
                                           Point p2, std::int64_t straightFactor, bool exact,
                                           const Valid& valid) {
  // Four tags per cell.
  if (layout.Size() > std::numeric_limits<typename C::Tag>::max() / 4) return std::nullopt;
  WeightSpan span;
  C* const cells = t.begin(layout, weights, span);
  if (cells == nullptr) return std::nullopt;
  // The cheapest and dearest step: a search in compact cells gives up
  // before expanding a cell whose g plus a step could leave the cells' Cost.
  std::int64_t stepLo = 0, stepHi = 0;
  if constexpr (C::limited) {
    if (!C::Holds(straightFactor)) return std::nullopt;
    stepLo = span.lo + std::min<std::int64_t>(straightFactor, 0) + 1;
    stepHi = span.hi + std::max<std::int64_t>(straightFactor, 0) + 1;
  }
  const CellIndex start = layout.Index(p1.X, p1.Y);
  const CellIndex goal = shape.Contains(p2) ? layout.Index(p2.X, p2.Y) : noCell;
  const std::int64_t startF = cells[start].Weight() + estimate(p1.X, p1.Y, p2);
  if (!C::Holds(startF)) return std::nullopt;
  cells[start].g = 0;
  t.push(start, 0, static_cast<typename C::Cost>(startF));

  while (!t.heap.empty()) {
    const auto [topF, tag] = t.heap.pop();
    const auto ci = static_cast<CellIndex>(tag / 4);
    // The new root is most likely the next cell expanded: its cells start
    // loading while this one is expanded.
    if (!t.heap.empty()) layout.Prefetch(cells, static_cast<CellIndex>(t.heap.top() / 4));
    C& cur = cells[ci];
    constexpr auto closedG = std::numeric_limits<typename C::Cost>::min();
    const std::uint8_t state = cur.State() - 1;
    cur.SetState(state);
    if (ci == goal) return reconstructPath(p1, p2, layout, cells);
    // A closed cell popped again would find every neighbour closed or
    // already reached at no higher cost: expanding it changes nothing.
    if (cur.g == closedG) continue;
    const std::int64_t g = cur.g;
    // Every neighbour's new cost must fit the cells; the search gives up
    // otherwise and starts again with wider ones.
    if (!(C::Holds(g + stepLo) && C::Holds(g + stepHi))) return std::nullopt;
    cur.g = closedG;
    const auto [x, y] = layout.At(ci);
    const int dir = directionOf(state);
    // f is g plus the estimate, but for the start, whose f holds its weight.
    const std::int64_t h = ci == start ? estimate(x, y, p2) : topF - g;

    CellIndex ni[4];
    layout.Neighbours(ci, x, y, ni);
    const std::int64_t nxs[4] = {x, x - 1, x + 1, x};
    const std::int64_t nys[4] = {y - 1, y, y, y + 1};
    std::int64_t tentative[4];
    unsigned take = 0;
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) {
      const C& next = cells[ni[k]];
      const std::int64_t turn = Turns && k != dir ? straightFactor : 0;
      tentative[k] = g + next.Weight() + turn + 1;
      const bool better = tentative[k] < next.g;
      if constexpr (std::is_same_v<Valid, AcceptAll>) {
        // Without a branch per test.
        take |= static_cast<unsigned>(better) << k;
      } else {
        if (better && valid(nxs[k], nys[k])) take |= 1u << k;
      }
    }
    // Each push changes only its own cell, so the neighbours may all be
    // judged first.
    for (; take != 0; take &= take - 1) {
      const int k = std::countr_zero(take);
      std::int64_t est;
      if (exact) {
        const std::int64_t dx = nxs[k] - p2.X, dy = nys[k] - p2.Y;
        est = stepEstimate(h, dx * dx + dy * dy);
      } else {
        est = estimate(nxs[k], nys[k], p2);
      }
      const std::int64_t f = tentative[k] + est;
      if (!C::Holds(f)) return std::nullopt;
      cells[ni[k]].g = static_cast<typename C::Cost>(tentative[k]);
      t.push(ni[k], k, static_cast<typename C::Cost>(f));
    }
  }
  vorn::dlog::Error("No path!");
  return std::vector<Point>{};
}

template <class Valid>
std::vector<Point> search(Point p1, Point p2, const Weights& weights, std::int64_t straightFactor,
                          const Valid& valid) {
  vorn::dlog::Info(weights.size(), p1.X, p1.Y);
  auto ws = pool().take();
  ws->shape.Assign(weights);
  std::vector<Point> path;
  if (ws->shape.Contains(p1)) {
    std::int64_t tallest = 0;
    for (const auto& column : weights) {
      tallest = std::max(tallest, static_cast<std::int64_t>(column.size()));
    }
    auto near = [](std::int64_t v) { return v > -exactReach && v < exactReach; };
    const bool exact =
        ws->shape.Columns() < exactReach && tallest < exactReach && near(p2.X) && near(p2.Y);
    // Searches without turn costs skip them altogether.
    const auto withTurns = [&](auto& tables, const auto& layout) {
      if (straightFactor != 0) {
        return searchIn<true>(tables, weights, ws->shape, layout, p1, p2, straightFactor, exact,
                              valid);
      }
      return searchIn<false>(tables, weights, ws->shape, layout, p1, p2, 0, exact, valid);
    };
    const auto inLayout = [&](auto& tables) {
      if (FramedLayout::Suits(ws->shape, tallest)) {
        return withTurns(tables, FramedLayout(ws->shape.Columns(), tallest));
      }
      return withTurns(tables, ShapeLayout(ws->shape));
    };
    // Most grids fit the compact cells; a search that finds they do not
    // starts again with wide ones.
    std::optional<std::vector<Point>> found = inLayout(ws->compact);
    if (!found) found = inLayout(ws->wide);
    path = std::move(*found);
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
