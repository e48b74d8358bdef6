#include "trelo/structure/path/astar.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>

#include "trelo/structure/path/point_heap.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::path {
namespace {

// Neighbour offsets by direction number.
constexpr std::array<Point, 4> aStarMods = {Point{0, -1}, Point{-1, 0}, Point{1, 0}, Point{0, 1}};

constexpr std::int64_t unreached = 2147483647;

std::int64_t estimate(Point p, Point goal) {
  return static_cast<std::int64_t>(std::floor(p.Distance(goal)));
}

const GridShape& emptyShape() {
  static const GridShape shape{Weights{}};
  return shape;
}

// The per-search tables, numbered by GridShape::Index, and the heap. They
// are kept between searches so that a search pays only for the cells it
// reaches: a cell whose stamp is not the current search's holds values of an
// earlier search and counts as fresh (unreached, open, direction 0, no copy
// in the heap). A cell's own values sit together so that a visit touches one
// cache line; f stays a table of its own for the heap.
struct Workspace {
  struct Cell {
    std::int64_t gArray;
    std::uint32_t stamp;
    CellIndex cameFrom;
    std::int32_t openCount;  // copies of the cell in the heap
    std::uint8_t direction;
    bool closed;
  };

  std::vector<Cell> cells;
  std::vector<std::int64_t> f;
  std::uint32_t epoch = 0;
  PointHeap heap{emptyShape(), f};

  void begin(const GridShape& shape) {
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
      c = Cell{unreached, epoch, 0, 0, 0, false};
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
std::vector<Point> reconstructPath(const GridShape& shape, CellIndex start, CellIndex goal,
                                   const Workspace& ws) {
  std::vector<Point> path{shape.Cell(goal)};
  for (CellIndex cur = goal; cur != start;) {
    cur = ws.cells[cur].cameFrom;
    path.push_back(shape.Cell(cur));
  }
  return path;
}

// The search, with the cell test as a template parameter so that the
// accept-all forms pay no indirect call per neighbour.
template <class Valid>
std::vector<Point> searchIn(Workspace& ws, const GridShape& shape, Point p1, Point p2,
                            const Weights& weights, std::int64_t straightFactor,
                            const Valid& valid) {
  ws.begin(shape);
  const CellIndex start = shape.Index(p1);
  ws.touch(start).gArray = 0;
  ws.f[start] = weights[p1.X][p1.Y] + estimate(p1, p2);
  ws.heap.Push(p1);
  ws.cells[start].openCount = 1;

  while (!ws.heap.Empty()) {
    const Point current = ws.heap.Pop();
    const CellIndex ci = shape.Index(current);
    Workspace::Cell& cur = ws.cells[ci];
    --cur.openCount;
    if (current == p2) return reconstructPath(shape, start, ci, ws);
    cur.closed = true;
    for (std::uint8_t k = 0; k < aStarMods.size(); ++k) {
      const Point nb{current.X + aStarMods[k].X, current.Y + aStarMods[k].Y};
      if (!shape.Contains(nb)) continue;
      const CellIndex ni = shape.Index(nb);
      Workspace::Cell& next = ws.touch(ni);
      if (next.closed || !valid(nb.X, nb.Y)) continue;
      const std::int64_t turn = k == cur.direction ? 0 : straightFactor;
      const std::int64_t tentative = cur.gArray + weights[nb.X][nb.Y] + turn + 1;
      if (next.openCount != 0 && tentative >= next.gArray) continue;
      next.cameFrom = ci;
      next.gArray = tentative;
      next.direction = k;
      ws.f[ni] = tentative + estimate(nb, p2);
      ws.heap.Push(nb);
      ++next.openCount;
    }
  }
  vorn::dlog::Error("No path!");
  return {};
}

template <class Valid>
std::vector<Point> search(Point p1, Point p2, const Weights& weights, std::int64_t straightFactor,
                          const Valid& valid) {
  vorn::dlog::Info(weights.size(), p1.X, p1.Y);
  const GridShape shape(weights);
  if (!shape.Contains(p1)) return {};
  auto ws = pool().take();
  auto path = searchIn(*ws, shape, p1, p2, weights, straightFactor, valid);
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
