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

// The per-search tables, numbered by GridShape::Index, the grid's shape and
// the heap. They are kept between searches so that a search allocates
// nothing and pays only for the cells it reaches: a cell whose stamp is not
// the current search's holds values of an earlier search and counts as fresh
// (unreached, open, direction 0, no copy in the heap). A cell's own values
// sit together in 32 bytes so that a visit touches one cache line; f stays a
// table of its own, which the heap reads at every comparison.
struct Workspace {
  struct Cell {
    std::int64_t gArray;
    std::uint32_t stamp;
    CellIndex cameFrom;
    std::int32_t openCount;  // copies of the cell in the heap
    std::int32_t x, y;       // set when the cell is pushed
    std::uint8_t direction;
    bool closed;
  };

  GridShape shape;
  std::vector<Cell> cells;
  std::vector<std::int64_t> f;
  std::uint32_t epoch = 0;
  PointHeap heap{shape, f};

  // Fresh tables for a search on the grid whose shape was last assigned.
  void begin() {
    const std::size_t n = shape.Size();
    if (cells.size() < n) {
      cells.resize(n, Cell{});
      f.resize(n);
    }
    if (++epoch == 0) {
      for (auto& c : cells) c.stamp = 0;
      epoch = 1;
    }
    heap.Reset(shape);
  }

  Cell& touch(CellIndex i) {
    Cell& c = cells[i];
    if (c.stamp != epoch) {
      c = Cell{unreached, epoch, 0, 0, 0, 0, 0, false};
      f[i] = unreached;
    }
    return c;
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
std::vector<Point> reconstructPath(CellIndex start, CellIndex goal, const Workspace& ws) {
  std::size_t len = 1;
  for (CellIndex cur = goal; cur != start; cur = ws.cells[cur].cameFrom) ++len;
  std::vector<Point> path;
  path.reserve(len);
  for (CellIndex cur = goal;; cur = ws.cells[cur].cameFrom) {
    path.push_back(Point{ws.cells[cur].x, ws.cells[cur].y});
    if (cur == start) break;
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
  std::int64_t* f = ws.f.data();

  const CellIndex start = shape.Index(p1);
  const CellIndex goal = shape.Contains(p2) ? shape.Index(p2) : noCell;
  Workspace::Cell& first = ws.touch(start);
  first.gArray = 0;
  first.x = static_cast<std::int32_t>(p1.X);
  first.y = static_cast<std::int32_t>(p1.Y);
  f[start] = weights[p1.X][p1.Y] + estimate(p1.X, p1.Y, p2);
  ws.heap.PushIndex(start);
  first.openCount = 1;

  while (!ws.heap.Empty()) {
    const CellIndex ci = ws.heap.PopIndex();
    Workspace::Cell& cur = cells[ci];
    --cur.openCount;
    if (ci == goal) return reconstructPath(start, ci, ws);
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
      next.cameFrom = ci;
      next.gArray = tentative;
      next.direction = k;
      next.x = static_cast<std::int32_t>(nx);
      next.y = static_cast<std::int32_t>(ny);
      f[ni] = tentative + estimate(nx, ny, p2);
      ws.heap.PushIndex(ni);
      ++next.openCount;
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
