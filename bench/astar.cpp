// A* path search against Boost.Graph's astar_search on the same weight grid,
// same moves (four neighbours), same costs (entering a cell costs its weight
// plus 1) and the same estimate (Euclidean distance rounded down).
// bench-deps: trelo_structure_path
#include "trelo/structure/path/astar.h"

#include <benchmark/benchmark.h>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "vorn/dlog/dlog.h"

namespace {

using trelo::structure::path::Point;
using trelo::structure::path::Weights;

constexpr std::int64_t wallWeight = 100000;

// Like a level: free floor (weight 0) with some water (10), and wall lines of
// blocking weight every 16 columns and rows with a few gaps for doors.
Weights makeGrid(std::int64_t size) {
  std::mt19937_64 rng(7);
  Weights w(size, std::vector<std::int64_t>(size));
  for (auto& column : w) {
    for (auto& v : column) v = rng() % 20 == 0 ? 10 : 0;  // floor, now and then water
  }
  for (std::int64_t line = 8; line < size; line += 16) {
    for (std::int64_t i = 0; i < size; ++i) {
      if (rng() % 12 == 0) continue;  // a door
      w[line][i] = wallWeight;
      w[i][line] = wallWeight;
    }
  }
  return w;
}

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, std::int64_t>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

struct BoostGrid {
  std::int64_t size;
  Graph g;
};

// Skip: cells a caller's test refuses (the unreachable case) get no edges in.
template <class Skip>
BoostGrid makeBoostGrid(const Weights& w, Skip skip) {
  const auto size = static_cast<std::int64_t>(w.size());
  BoostGrid b{size, Graph(static_cast<std::size_t>(size * size))};
  const std::int64_t dx[] = {0, -1, 1, 0}, dy[] = {-1, 0, 0, 1};
  for (std::int64_t x = 0; x < size; ++x) {
    for (std::int64_t y = 0; y < size; ++y) {
      for (int k = 0; k < 4; ++k) {
        std::int64_t nx = x + dx[k], ny = y + dy[k];
        if (nx < 0 || ny < 0 || nx >= size || ny >= size || skip(nx, ny)) continue;
        boost::add_edge(static_cast<Vertex>(x * size + y), static_cast<Vertex>(nx * size + ny),
                        w[nx][ny] + 1, b.g);
      }
    }
  }
  return b;
}

class EuclidHeuristic : public boost::astar_heuristic<Graph, std::int64_t> {
 public:
  EuclidHeuristic(std::int64_t size, Point goal) : size_(size), goal_(goal) {}
  std::int64_t operator()(Vertex v) const {
    Point p{static_cast<std::int64_t>(v) / size_, static_cast<std::int64_t>(v) % size_};
    return static_cast<std::int64_t>(std::floor(p.Distance(goal_)));
  }

 private:
  std::int64_t size_;
  Point goal_;
};

struct FoundGoal {};

class GoalVisitor : public boost::default_astar_visitor {
 public:
  explicit GoalVisitor(Vertex goal) : goal_(goal) {}
  void examine_vertex(Vertex v, const Graph&) const {
    if (v == goal_) throw FoundGoal{};
  }

 private:
  Vertex goal_;
};

// Runs Boost's search; returns the path length in cells (0 when none).
std::size_t boostSearch(const BoostGrid& b, Point from, Point to) {
  const auto n = boost::num_vertices(b.g);
  std::vector<Vertex> pred(n);
  std::vector<std::int64_t> dist(n);
  const auto start = static_cast<Vertex>(from.X * b.size + from.Y);
  const auto goal = static_cast<Vertex>(to.X * b.size + to.Y);
  try {
    boost::astar_search(b.g, start, EuclidHeuristic(b.size, to),
                        boost::predecessor_map(boost::make_iterator_property_map(
                                                   pred.begin(), get(boost::vertex_index, b.g)))
                            .distance_map(boost::make_iterator_property_map(
                                dist.begin(), get(boost::vertex_index, b.g)))
                            .visitor(GoalVisitor(goal)));
  } catch (const FoundGoal&) {
    std::size_t len = 1;
    for (Vertex v = goal; v != start; v = pred[v]) ++len;
    return len;
  }
  return 0;
}

void BM_AStarCornerToCorner(benchmark::State& state) {
  const Weights w = makeGrid(256);
  for (auto _ : state) {
    auto path = trelo::structure::path::AStar({0, 0}, {255, 255}, w);
    benchmark::DoNotOptimize(path.data());
  }
}
BENCHMARK(BM_AStarCornerToCorner)->Unit(benchmark::kMillisecond);

void BM_BoostAStarCornerToCorner(benchmark::State& state) {
  const Weights w = makeGrid(256);
  const BoostGrid b = makeBoostGrid(w, [](std::int64_t, std::int64_t) { return false; });
  for (auto _ : state) benchmark::DoNotOptimize(boostSearch(b, {0, 0}, {255, 255}));
}
BENCHMARK(BM_BoostAStarCornerToCorner)->Unit(benchmark::kMillisecond);

// The goal sits in a closed ring of refused cells, so the search exhausts
// every cell it can reach.
bool inRing(std::int64_t x, std::int64_t y) {
  return (x >= 100 && x <= 110 && (y == 100 || y == 110)) ||
         (y >= 100 && y <= 110 && (x == 100 || x == 110));
}

void BM_AStarUnreachable(benchmark::State& state) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);  // measure the search, not its "No path!" line
  const Weights w = makeGrid(128);
  const trelo::structure::path::validPosFn valid = [](const std::vector<Point>&, std::int64_t x,
                                                      std::int64_t y) { return !inRing(x, y); };
  for (auto _ : state) {
    auto path = trelo::structure::path::AStarIncremental({0, 0}, {105, 105}, w, 0, valid, {});
    benchmark::DoNotOptimize(path.data());
  }
}
BENCHMARK(BM_AStarUnreachable)->Unit(benchmark::kMillisecond);

void BM_BoostAStarUnreachable(benchmark::State& state) {
  const Weights w = makeGrid(128);
  const BoostGrid b = makeBoostGrid(w, inRing);
  for (auto _ : state) benchmark::DoNotOptimize(boostSearch(b, {0, 0}, {105, 105}));
}
BENCHMARK(BM_BoostAStarUnreachable)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
