/*
 * Checks the A* search in five ways: worked cases with exact paths, the validPos callback and the
 * previous path it receives, the log lines, path cost against a plain Dijkstra on random grids,
 * and cell-for-cell agreement with a step-by-step search built on PointHeap, ties included. Each
 * test builds its own grids. The logging tests change the global dlog level and filter, and set
 * the level back to ERROR at their end.
 */
#include "trelo/structure/path/astar.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "trelo/structure/path/point_heap.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::path {
namespace {

using Path = std::vector<Point>;

Weights zeros3() {
  return Weights(3, std::vector<std::int64_t>(3, 0));
}

// Cells (1,0) and (1,1) weigh 100. From (0,0) to (2,0) the straight way costs 101 + 1 = 102, while
// the six zero-weight steps round by row 2 cost 6.
Weights withHeavyMiddle() {
  Weights w = zeros3();
  w[1][0] = 100;
  w[1][1] = 100;
  return w;
}

// straightFactor 0 runs AStar; any other value runs AStarStraight.
struct PathCase {
  std::string name;
  Weights weights;
  Point from, to;
  std::int64_t straightFactor;
  Path want;
};

// In "one turn", the start counts as moving up, so with a turn cost of 5 the path down column 0
// and then right turns twice: 4 + 10 = 14. The corner-to-corner path turns three times: 4 + 15 =
// 19.
TEST(AStarTest, WorkedPaths) {
  const std::vector<PathCase> cases = {
      {"start is goal", zeros3(), {1, 1}, {1, 1}, 0, {{1, 1}}},
      {"corner to corner", zeros3(), {0, 0}, {2, 2}, 0, {{2, 2}, {1, 2}, {1, 1}, {1, 0}, {0, 0}}},
      {"back again", zeros3(), {2, 2}, {0, 0}, 0, {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {2, 2}}},
      {"one turn", zeros3(), {0, 0}, {2, 2}, 5, {{2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}}},
      {"around heavy cells",
       withHeavyMiddle(),
       {0, 0},
       {2, 0},
       0,
       {{2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}}},
      // Column 1 holds one cell, so the way leads through row 0.
      {"columns of different lengths",
       Weights{{0, 0, 0}, {0}, {0, 0, 0}},
       {0, 2},
       {2, 2},
       0,
       {{2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}, {0, 1}, {0, 2}}},
      {"start outside right", zeros3(), {3, 0}, {0, 0}, 0, {}},
      {"start outside left", zeros3(), {-1, 0}, {0, 0}, 0, {}},
      {"start outside column", Weights{{0, 0, 0}, {0}}, {1, 1}, {0, 0}, 0, {}},
      {"empty grid", Weights{}, {0, 0}, {0, 0}, 0, {}},
      {"goal outside", zeros3(), {0, 0}, {5, 5}, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Weights before = c.weights;
    Path got = c.straightFactor == 0 ? AStar(c.from, c.to, c.weights)
                                     : AStarStraight(c.from, c.to, c.weights, c.straightFactor);
    EXPECT_EQ(got, c.want);
    // The search must leave the caller's weights unchanged.
    EXPECT_EQ(c.weights, before);
  }
}

// seenPrev records the address of each prev that validPos sees. This shows that every call gets
// the caller's own vector.
TEST(AStarTest, IncrementalEntersOnlyAcceptedCells) {
  const Path prev = {{1, 1}};
  std::vector<const Path*> seenPrev;
  auto onPrev = [](const Path& p, std::int64_t x, std::int64_t y) {
    for (const auto& c : p) {
      if (c.X == x && c.Y == y) return true;
    }
    return false;
  };
  // Off the previous lane and off (1, 0): the way leads round by row 2.
  validPosFn valid = [&](const Path& p, std::int64_t x, std::int64_t y) {
    seenPrev.push_back(&p);
    return !onPrev(p, x, y) && !(x == 1 && y == 0);
  };
  // (1,1) is rejected because it is on prev, and (1,0) is rejected directly. Row 0 and the middle
  // are closed, so the path runs through row 2.
  EXPECT_EQ(AStarIncremental({0, 0}, {2, 0}, zeros3(), 0, valid, prev),
            (Path{{2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}}));
  ASSERT_FALSE(seenPrev.empty());
  for (const Path* p : seenPrev) EXPECT_EQ(p, &prev);
  EXPECT_EQ(prev, (Path{{1, 1}}));

  validPosFn offPrev = [&](const Path& p, std::int64_t x, std::int64_t y) {
    return !onPrev(p, x, y);
  };
  // With only (1,1) rejected, the straight way along row 0 costs 2 and is chosen.
  EXPECT_EQ(AStarIncremental({0, 0}, {2, 0}, zeros3(), 0, offPrev, prev),
            (Path{{2, 0}, {1, 0}, {0, 0}}));
}

// The INFO line holds the column count and the start, here "3 0 0". A start outside the grid still
// logs "3 3 1" but not "No path!". Only an unreachable goal logs "No path!".
TEST(AStarTest, Logging) {
  vorn::dlog::SetDebugLevel(vorn::dlog::INFO);
  vorn::dlog::SetFilter("");

  testing::internal::CaptureStdout();
  AStar({0, 0}, {2, 2}, zeros3());
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr("]  3 0 0 \n"));
  EXPECT_THAT(out, testing::Not(testing::HasSubstr("No path!")));

  testing::internal::CaptureStdout();
  EXPECT_TRUE(AStar({3, 1}, {0, 0}, zeros3()).empty());
  out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr("]  3 3 1 \n"));
  EXPECT_THAT(out, testing::Not(testing::HasSubstr("No path!")));

  validPosFn rejectGoal = [](const Path&, std::int64_t x, std::int64_t y) {
    return !(x == 2 && y == 2);
  };
  testing::internal::CaptureStdout();
  EXPECT_TRUE(AStarIncremental({0, 0}, {2, 2}, zeros3(), 0, rejectGoal, {}).empty());
  out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr("]  No path! \n"));

  vorn::dlog::SetDebugLevel(vorn::dlog::ERROR);
}

// The cost of a path: every cell entered costs its weight plus 1.
std::int64_t pathCost(const Path& path, const Weights& w) {
  std::int64_t cost = 0;
  // The path runs goal first, so every element except the last one (the start) is a cell that was
  // entered. Corner to corner on zeros3 costs 4.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) cost += w[path[i].X][path[i].Y] + 1;
  return cost;
}

// Plain Dijkstra over the same moves and costs; -1 when the goal is not
// reachable.
std::int64_t dijkstra(const Weights& w, Point from, Point to) {
  constexpr auto inf = std::numeric_limits<std::int64_t>::max();
  std::vector<std::vector<std::int64_t>> dist(w.size());
  for (std::size_t x = 0; x < w.size(); ++x) dist[x].assign(w[x].size(), inf);
  using Entry = std::pair<std::int64_t, std::pair<std::int64_t, std::int64_t>>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> q;
  dist[from.X][from.Y] = 0;
  q.push({0, {from.X, from.Y}});
  // Same neighbour moves as the search. Turns are not counted, so this only matches runs with a
  // turn cost of 0.
  const std::int64_t dx[] = {0, -1, 1, 0}, dy[] = {-1, 0, 0, 1};
  while (!q.empty()) {
    auto [d, c] = q.top();
    q.pop();
    auto [x, y] = c;
    // A stale queue entry whose cell has since got a shorter distance is skipped.
    if (d > dist[x][y]) continue;
    if (x == to.X && y == to.Y) return d;
    for (int k = 0; k < 4; ++k) {
      std::int64_t nx = x + dx[k], ny = y + dy[k];
      if (nx < 0 || ny < 0 || nx >= static_cast<std::int64_t>(w.size()) ||
          ny >= static_cast<std::int64_t>(w[nx].size())) {
        continue;
      }
      std::int64_t nd = d + w[nx][ny] + 1;
      if (nd < dist[nx][ny]) {
        dist[nx][ny] = nd;
        q.push({nd, {nx, ny}});
      }
    }
  }
  return -1;
}

// Every column has at least row 0, so every cell is reachable along row 0 and a path always
// exists. Weights of 1000 act as walls that are costly but can still be crossed.
TEST(AStarTest, MatchesDijkstraOnRandomGrids) {
  std::mt19937_64 rng(20240611);
  auto below = [&rng](std::int64_t n) { return static_cast<std::int64_t>(rng() % n); };
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    // Some grids have ragged columns, some a few heavy "walls".
    const std::int64_t cols = 1 + below(24);
    const std::int64_t rows = 1 + below(24);
    const bool ragged = round % 4 == 0;
    Weights w(cols);
    for (auto& column : w) {
      column.resize(ragged ? 1 + below(rows) : rows);
      for (auto& v : column) v = below(10) == 0 ? 1000 : below(10);
    }
    auto randomCell = [&] {
      std::int64_t x = below(cols);
      return Point{x, below(static_cast<std::int64_t>(w[x].size()))};
    };
    const Point from = randomCell(), to = randomCell();
    const Path path = AStar(from, to, w);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.front(), to);
    EXPECT_EQ(path.back(), from);
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      EXPECT_EQ(std::abs(path[i].X - path[i + 1].X) + std::abs(path[i].Y - path[i + 1].Y), 1);
    }
    // Each step costs at least 1, and the rounded-down Euclidean estimate never exceeds the number
    // of steps left. So the A* cost must equal the Dijkstra distance.
    EXPECT_EQ(pathCost(path, w), dijkstra(w, from, to));
  }
}

// The search written out step by step with tables shaped like the grid, a
// map of open counts and a PointHeap: the paths of the search must match it
// cell for cell, ties included.
Path literalSearch(Point p1, Point p2, const Weights& w, std::int64_t straightFactor,
                   const validPosFn& validPos, const Path& prev) {
  auto inside = [&](Point p) {
    return p.X >= 0 && p.Y >= 0 && p.X < static_cast<std::int64_t>(w.size()) &&
           p.Y < static_cast<std::int64_t>(w[p.X].size());
  };
  // Only the start is checked. A goal outside the grid is never popped, so the search ends with an
  // empty path.
  if (!inside(p1)) return {};
  auto table = [&](auto init) {
    std::vector<std::vector<decltype(init)>> t(w.size());
    for (std::size_t x = 0; x < w.size(); ++x) t[x].assign(w[x].size(), init);
    return t;
  };
  auto closed = table(false);
  auto direction = table(std::int64_t{0});
  auto cameFrom = table(Point{});
  // A cell's g is compared only while the cell has a copy in the heap. By then it has been set, so
  // this starting value is never compared.
  auto gArray = table(std::int64_t{2147483647});
  const GridShape shape(w);
  // A flat table of f values indexed by shape.Index, given to the heap that orders the open cells.
  std::vector<std::int64_t> f(shape.Size(), 2147483647);
  PointHeap heap(shape, f);
  // Counts the copies of each cell in the heap: a push adds one and a pop takes one away.
  std::map<std::pair<std::int64_t, std::int64_t>, int> openMap;
  auto estimate = [&](Point p) { return static_cast<std::int64_t>(std::floor(p.Distance(p2))); };
  const Point mods[] = {{0, -1}, {-1, 0}, {1, 0}, {0, 1}};

  gArray[p1.X][p1.Y] = 0;
  // The start's f is its own weight plus the estimate, while every other cell uses g plus the
  // estimate.
  f[shape.Index(p1)] = w[p1.X][p1.Y] + estimate(p1);
  heap.Push(p1);
  openMap[{p1.X, p1.Y}] = 1;
  while (!heap.Empty()) {
    const Point cur = heap.Pop();
    openMap[{cur.X, cur.Y}] -= 1;
    if (cur == p2) {
      Path path{cur};
      while (!(path.back() == p1)) path.push_back(cameFrom[path.back().X][path.back().Y]);
      return path;
    }
    closed[cur.X][cur.Y] = true;
    for (std::int64_t k = 0; k < 4; ++k) {
      const Point nb{cur.X + mods[k].X, cur.Y + mods[k].Y};
      if (!inside(nb) || closed[nb.X][nb.Y] || !validPos(prev, nb.X, nb.Y)) continue;
      // direction starts at 0 (up) for every cell, which makes the start count as reached moving
      // up. With factor 5, a first move down costs 5 extra.
      const std::int64_t turn = k == direction[cur.X][cur.Y] ? 0 : straightFactor;
      const std::int64_t tentative = gArray[cur.X][cur.Y] + w[nb.X][nb.Y] + turn + 1;
      // A cell with a copy still in the heap is updated only when the new cost is strictly lower.
      // A cell with no copy in the heap takes the new cost whatever it is.
      if (openMap[{nb.X, nb.Y}] != 0 && tentative >= gArray[nb.X][nb.Y]) continue;
      cameFrom[nb.X][nb.Y] = cur;
      gArray[nb.X][nb.Y] = tentative;
      direction[nb.X][nb.Y] = k;
      f[shape.Index(nb)] = tentative + estimate(nb);
      heap.Push(nb);
      openMap[{nb.X, nb.Y}] += 1;
    }
  }
  return {};
}

TEST(AStarTest, MatchesLiteralSearchCellForCell) {
  // Many searches here find no path, and NONE keeps their "No path!" lines out of the output.
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);  // many searches find no path
  std::mt19937_64 rng(77031);
  auto below = [&rng](std::int64_t n) { return static_cast<std::int64_t>(rng() % n); };
  // Some rounds have weights beyond 32 bits, which the search keeps in wider
  // tables, and some a vast turn cost; in others the turn cost fits 32 bits
  // but a few turns add up beyond them, in the middle of a search.
  const std::int64_t factors[] = {0, 1, 4, 5, 15, std::int64_t{1} << 40};
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    // Few distinct weights make many equal costs, so the tie rules decide.
    // Larger grids with turn costs reach cells again and again before they
    // are expanded, so the heap holds several copies of them.
    const std::int64_t span = round % 8 == 0 ? 80 : 30;
    const std::int64_t cols = 1 + below(span);
    const std::int64_t rows = 1 + below(span);
    // Every sixth round scales the weights by 2^33, beyond 32 bits.
    const std::int64_t scale = round % 6 == 5 ? std::int64_t{1} << 33 : 1;
    Weights w(cols);
    for (auto& column : w) {
      column.resize(round % 3 == 0 ? 1 + below(rows) : rows);
      for (auto& v : column) v = (below(12) == 0 ? 40 : below(3)) * scale;
    }
    auto anyCell = [&] {
      // In every seventh round x may be -1 or cols, and in every fifth round y may be one past the
      // column's end. This tests starts and goals outside the grid.
      const std::int64_t x = below(cols + 1) - (round % 7 == 0 ? 1 : 0);
      const std::int64_t len = x >= 0 && x < cols ? static_cast<std::int64_t>(w[x].size()) : 1;
      return Point{x, below(len + (round % 5 == 0 ? 1 : 0))};
    };
    const Point from = anyCell(), to = anyCell();
    // Drawn in every round, so that the other rounds keep their cases.
    const std::int64_t drawn = factors[below(6)];
    // A turn cost of 2^29 fits 32 bits, but four turns add up to 2^31 and pass the 32-bit limit.
    const std::int64_t factor = round % 10 == 9 ? std::int64_t{1} << 29 : drawn;
    Path prev;
    for (int i = below(8); i > 0; --i) prev.push_back(Point{below(cols), below(rows)});
    const std::int64_t blockMod = 3 + below(6);
    const validPosFn valid = [blockMod](const Path& p, std::int64_t x, std::int64_t y) {
      for (const Point& c : p) {
        if (c.X == x && c.Y == y) return false;
      }
      // Rejects cells on prev and cells where (5x + 3y) % blockMod is 0. With blockMod 3, (0,0)
      // and (3,0) are rejected. validPos is asked only about neighbours, never about the start.
      return (x * 5 + y * 3) % blockMod != 0;
    };
    auto all = [](const Path&, std::int64_t, std::int64_t) { return true; };
    EXPECT_EQ(AStarStraight(from, to, w, factor), literalSearch(from, to, w, factor, all, {}));
    EXPECT_EQ(AStarIncremental(from, to, w, factor, valid, prev),
              literalSearch(from, to, w, factor, valid, prev));
  }
  vorn::dlog::SetDebugLevel(vorn::dlog::ERROR);
}

// Grids whose columns differ wildly in length: one tall column among short
// ones, and short ones between tall ones, searched along and across them.
TEST(AStarTest, MatchesLiteralSearchOnVeryRaggedGrids) {
  std::mt19937_64 rng(4242);
  auto below = [&rng](std::int64_t n) { return static_cast<std::int64_t>(rng() % n); };
  const std::vector<std::vector<std::int64_t>> shapes = {
      {1, 2, 1, 300, 2, 1, 1, 2},
      {200, 1, 1, 1, 200, 3, 200},
      {0, 150, 0, 0, 150, 1},
  };
  for (const auto& lengths : shapes) {
    Weights w;
    for (const std::int64_t len : lengths) {
      // emplace_back(len) adds a column of len zero weights, which the next line fills.
      w.emplace_back(len);
      for (auto& v : w.back()) v = below(8) == 0 ? 30 : below(2);
    }
    for (int round = 0; round < 20; ++round) {
      auto anyCell = [&] {
        std::int64_t x = below(static_cast<std::int64_t>(w.size()));
        while (w[x].empty()) x = (x + 1) % static_cast<std::int64_t>(w.size());
        return Point{x, below(static_cast<std::int64_t>(w[x].size()))};
      };
      const Point from = anyCell(), to = anyCell();
      SCOPED_TRACE(testing::Message() << from.X << "," << from.Y << " -> " << to.X << "," << to.Y);
      // Even rounds search with no turn cost and odd rounds with a turn cost of 3.
      const std::int64_t factor = round % 2 == 0 ? 0 : 3;
      auto all = [](const Path&, std::int64_t, std::int64_t) { return true; };
      // In the third shape, empty columns 2 and 3 cut columns 0 and 1 off from columns 4 and 5.
      // Searches across that gap give an empty path from both the search and literalSearch.
      EXPECT_EQ(AStarStraight(from, to, w, factor), literalSearch(from, to, w, factor, all, {}));
    }
  }
}

}  // namespace
}  // namespace trelo::structure::path
