#include "trelo/structure/path/astar.h"

#include <cstddef>
#include <memory>
#include <mutex>

#include "trelo/structure/path/point_heap.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::path {
namespace {

constexpr std::int64_t unreached = 2147483647;

// No cell has this number: a grid holds fewer than 2^32 cells.
constexpr CellIndex noCell = 0xffffffff;

// The Euclidean distance to the goal rounded down; it is never negative, so
// truncation rounds it down.
std::int64_t estimate(std::int64_t x, std::int64_t y, Point goal) {
  return static_cast<std::int64_t>(Point{x, y}.Distance(goal));
}

// Neighbour offsets by direction number.
constexpr std::int64_t modX[4] = {0, -1, 1, 0};
constexpr std::int64_t modY[4] = {-1, 0, 0, 1};

// The per-search tables, numbered by GridShape::Index, the grid's shape and
// the heap. They are kept between searches so that a search allocates
// nothing and pays only for the cells it reaches: a cell whose stamp is not
// the current search's holds values of an earlier search and counts as fresh
// (unreached, open, direction 0, no copy in the heap). A cell's own values
// sit together in 32 bytes so that a visit touches one cache line.
//
// The heap keeps each copy's f beside it, so that a comparison reads no
// table: it orders its entries exactly as PointHeap orders cells by a table
// of f, because every live copy of a cell is given the cell's new f when a
// copy with a lower one is pushed. Those copies are easy to find: a copy
// leaves the heap only when popped, and a popped cell is closed and never
// pushed again, so an open cell's copies are all the copies it was ever
// given, chained from its latest one.
struct Workspace {
  struct Cell {
    std::int64_t gArray;
    std::uint32_t stamp;
    std::uint32_t lastCopy;  // its latest copy in the heap, while openCount > 0
    std::int32_t openCount;  // copies of the cell in the heap
    std::int32_t x, y;       // set when the cell is pushed
    // By which the cell was last reached: its predecessor is the neighbour
    // in the opposite direction.
    std::uint8_t direction;
    bool closed;
  };
  struct Entry {
    std::int64_t f;
    CellIndex cell;
    std::uint32_t copy;  // this push's number; a search pushes fewer than 2^32 copies
  };
  static constexpr auto fOf = [](const Entry& e) { return e.f; };

  GridShape shape;
  std::vector<Cell> cells;
  std::vector<Entry> heap;
  std::vector<std::uint32_t> copyPos;   // by copy: its position in the heap
  std::vector<std::uint32_t> copyPrev;  // by copy: the cell's previous copy
  std::uint32_t epoch = 0;

  // Fresh tables for a search on the grid whose shape was last assigned.
  void begin() {
    const std::size_t n = shape.Size();
    if (cells.size() < n) cells.resize(n, Cell{});
    if (++epoch == 0) {
      for (auto& c : cells) c.stamp = 0;
      epoch = 1;
    }
    heap.clear();
    copyPos.clear();
    copyPrev.clear();
  }

  Cell& touch(CellIndex i) {
    Cell& c = cells[i];
    if (c.stamp != epoch) c = Cell{unreached, epoch, 0, 0, 0, 0, 0, false};
    return c;
  }

  // Stores heap entries at their positions and notes where their copies now
  // are.
  auto placer() {
    return [h = heap.data(), pos = copyPos.data()](std::size_t i, const Entry& e) {
      h[i] = e;
      pos[e.copy] = static_cast<std::uint32_t>(i);
    };
  }

  // Pushes a copy of cell i, whose f is now f, after giving that f to the
  // copies already in the heap.
  void push(CellIndex i, Cell& c, std::int64_t f) {
    for (std::uint32_t copy = c.lastCopy, left = c.openCount; left > 0; --left) {
      heap[copyPos[copy]].f = f;
      copy = copyPrev[copy];
    }
    const auto copy = static_cast<std::uint32_t>(copyPos.size());
    copyPrev.push_back(c.lastCopy);
    copyPos.push_back(static_cast<std::uint32_t>(heap.size()));
    heap.push_back(Entry{f, i, copy});
    c.lastCopy = copy;
    ++c.openCount;
    SiftUp(heap.data(), heap.size() - 1, fOf, placer());
  }

  // Removes the copy with the lowest f and gives its cell; the heap must not
  // be empty.
  CellIndex pop() {
    const CellIndex first = heap.front().cell;
    const Entry last = heap.back();
    heap.pop_back();
    if (!heap.empty()) {
      SiftDown(heap.data(), heap.size(), last, fOf, placer());
    }
    --cells[first].openCount;
    return first;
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
std::vector<Point> reconstructPath(Point start, Point goal, const Workspace& ws) {
  auto predecessor = [&](Point p) {
    const std::uint8_t k = ws.cells[ws.shape.Index(p)].direction;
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

// The search, with the cell test as a template parameter so that the
// accept-all forms pay no indirect call per neighbour.
template <class Valid>
std::vector<Point> searchIn(Workspace& ws, Point p1, Point p2, const Weights& weights,
                            std::int64_t straightFactor, const Valid& valid) {
  const GridShape& shape = ws.shape;
  const CellIndex* colStart = shape.ColumnStarts();
  const std::int64_t columns = shape.Columns();
  Workspace::Cell* cells = ws.cells.data();

  const CellIndex start = shape.Index(p1);
  const CellIndex goal = shape.Contains(p2) ? shape.Index(p2) : noCell;
  Workspace::Cell& first = ws.touch(start);
  first.gArray = 0;
  first.x = static_cast<std::int32_t>(p1.X);
  first.y = static_cast<std::int32_t>(p1.Y);
  ws.push(start, first, weights[p1.X][p1.Y] + estimate(p1.X, p1.Y, p2));

  while (!ws.heap.empty()) {
    const CellIndex ci = ws.pop();
    if (ci == goal) return reconstructPath(p1, p2, ws);
    Workspace::Cell& cur = cells[ci];
    cur.closed = true;
    const std::int64_t x = cur.x, y = cur.y;
    const std::int64_t g = cur.gArray;
    const std::uint8_t dir = cur.direction;

    // Neighbour k at (nx, ny), numbered ni, which the caller has checked to
    // lie in the grid.
    auto relax = [&](std::uint8_t k, CellIndex ni, std::int64_t nx, std::int64_t ny) {
      Workspace::Cell& next = ws.touch(ni);
      if (next.closed || !valid(nx, ny)) return;
      const std::int64_t turn = k == dir ? 0 : straightFactor;
      const std::int64_t tentative = g + weights[nx][ny] + turn + 1;
      if (next.openCount != 0 && tentative >= next.gArray) return;
      next.gArray = tentative;
      next.direction = k;
      next.x = static_cast<std::int32_t>(nx);
      next.y = static_cast<std::int32_t>(ny);
      ws.push(ni, next, tentative + estimate(nx, ny, p2));
    };
    // Up, left, right, down; a side neighbour exists when its column reaches
    // row y.
    const std::int64_t height = colStart[x + 1] - colStart[x];
    if (y > 0) relax(0, ci - 1, x, y - 1);
    if (x > 0 && y < colStart[x] - colStart[x - 1]) {
      relax(1, colStart[x - 1] + static_cast<CellIndex>(y), x - 1, y);
    }
    if (x + 1 < columns && y < colStart[x + 2] - colStart[x + 1]) {
      relax(2, colStart[x + 1] + static_cast<CellIndex>(y), x + 1, y);
    }
    if (y + 1 < height) relax(3, ci + 1, x, y + 1);
  }
  vorn::dlog::Error("No path!");
  return {};
}

template <class Valid>
std::vector<Point> search(Point p1, Point p2, const Weights& weights, std::int64_t straightFactor,
                          const Valid& valid) {
  vorn::dlog::Info(weights.size(), p1.X, p1.Y);
  auto ws = pool().take();
  ws->shape.Assign(weights);
  std::vector<Point> path;
  if (ws->shape.Contains(p1)) {
    ws->begin();
    path = searchIn(*ws, p1, p2, weights, straightFactor, valid);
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
  return search(p1, p2, weights, straightFactor, [](std::int64_t, std::int64_t) { return true; });
}

std::vector<Point> AStarIncremental(Point p1, Point p2, const Weights& weights,
                                    std::int64_t straightFactor, const validPosFn& validPos,
                                    const std::vector<Point>& prev) {
  return search(p1, p2, weights, straightFactor,
                [&](std::int64_t x, std::int64_t y) { return validPos(prev, x, y); });
}

}  // namespace trelo::structure::path
