// bench-deps: vorn_collision
//
// Collision queries against Boost.Geometry's R-tree with the same quadratic
// limits (at most 40, at least 20 per node; Boost names the maximum first), in one run: Hits and
// UpdateSpace on 10,000 spaces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "vorn/collision/ray.h"
#include "vorn/collision/tree.h"

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace {

using namespace vorn::collision;

using BPoint = bg::model::point<double, 3, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
using BValue = std::pair<BBox, std::size_t>;
using BTree = bgi::rtree<BValue, bgi::quadratic<40, 20>>;

// A fixed layout: spaces of 8 to 40 pixels over a 4000 by 4000 world.
struct Layout {
  // One rectangle given by its corner (x, y) and its width and height.
  struct Box {
    double x, y, w, h;
  };
  std::vector<Box> boxes;
  // 1024 probe boxes of 16 by 16; the benchmarks index them with i & 1023 to cycle through all of
  // them.
  std::vector<Box> queries;

  // A fixed seed makes the same n give the same boxes and queries on every run. The queries are
  // drawn after the boxes, so Layout(5000) and Layout(10000) get different queries.
  explicit Layout(int n) {
    std::uint64_t s = 88172645463325252ull;
    // A xorshift step with shifts 13, 7 and 17. s % 1000003 scaled by 1 / 1000003 maps the state
    // into [lo, hi).
    auto next = [&s](double lo, double hi) {
      s ^= s << 13;
      s ^= s >> 7;
      s ^= s << 17;
      return lo + (hi - lo) * static_cast<double>(s % 1000003) / 1000003.0;
    };
    for (int i = 0; i < n; ++i) {
      boxes.push_back({next(0, 4000), next(0, 4000), next(8, 40), next(8, 40)});
    }
    for (int i = 0; i < 1024; ++i) queries.push_back({next(0, 4000), next(0, 4000), 16, 16});
  }
};

// Boost's tree is three-dimensional, so every box spans z from 0 to 1 and any two boxes overlap in
// z; only x and y decide a hit.
BBox bbox(const Layout::Box& b) {
  return BBox(BPoint(b.x, b.y, 0), BPoint(b.x + b.w, b.y + b.h, 1));
}

void BM_Hits(benchmark::State& state) {
  Layout l(10000);
  auto t = *NewTree();
  for (const auto& b : l.boxes) t->Add(NewUnassignedSpace(b.x, b.y, b.w, b.h));
  std::vector<SpacePtr> qs;
  for (const auto& q : l.queries) qs.push_back(NewUnassignedSpace(q.x, q.y, q.w, q.h));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    auto hits = t->Hits(qs[i++ & 1023]);
    found += hits.size();
    benchmark::DoNotOptimize(hits);
  }
  // The average number of spaces found per query across all iterations, the same measure
  // BM_BoostQuery reports.
  state.counters["hits/query"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Hits);

void BM_BoostQuery(benchmark::State& state) {
  Layout l(10000);
  BTree t;
  for (std::size_t i = 0; i < l.boxes.size(); ++i) t.insert({bbox(l.boxes[i]), i});
  std::vector<BBox> qs;
  for (const auto& q : l.queries) qs.push_back(bbox(q));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    std::vector<BValue> hits;
    t.query(bgi::intersects(qs[i++ & 1023]), std::back_inserter(hits));
    found += hits.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits/query"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BoostQuery);

void BM_UpdateSpace(benchmark::State& state) {
  Layout l(10000);
  auto t = *NewTree();
  std::vector<SpacePtr> spaces;
  for (const auto& b : l.boxes) {
    spaces.push_back(NewUnassignedSpace(b.x, b.y, b.w, b.h));
    t->Add(spaces.back());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    // 7919 shares no factor with 10000, so k visits all 10000 spaces before repeating. For
    // example, i = 0, 1, 2 gives k = 0, 7919, 5838.
    const std::size_t k = (i * 7919) % spaces.size();
    const auto& b = l.boxes[k];
    // The parity of i picks the space's own place or one moved 1.5 pixels in x and y.
    const double d = (i & 1) ? 1.5 : 0;
    benchmark::DoNotOptimize(t->UpdateSpace(b.x + d, b.y + d, b.w, b.h, spaces[k]));
    ++i;
  }
}
BENCHMARK(BM_UpdateSpace);

void BM_BoostRemoveInsert(benchmark::State& state) {
  Layout l(10000);
  BTree t;
  std::vector<BValue> vals;
  for (std::size_t i = 0; i < l.boxes.size(); ++i) {
    vals.push_back({bbox(l.boxes[i]), i});
    t.insert(vals.back());
  }
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t k = (i * 7919) % vals.size();
    auto b = l.boxes[k];
    const double d = (i & 1) ? 1.5 : 0;
    b.x += d;
    b.y += d;
    // remove finds the exact stored value, so vals keeps each space's current box. It is updated
    // before the insert so the next remove of that index matches.
    t.remove(vals[k]);
    vals[k].first = bbox(b);
    t.insert(vals[k]);
    ++i;
  }
}
BENCHMARK(BM_BoostRemoveInsert);

// A 640-pixel ray across a world of 5,000 spaces (1000 by 1000 pixels, so
// the ray crosses a few dozen of them).
void BM_RayCast640(benchmark::State& state) {
  Layout l(5000);
  auto t = *NewTree();
  // Quartering the positions but not the sizes packs the 5000 spaces into 1000 by 1000 pixels.
  for (const auto& b : l.boxes) t->Add(NewUnassignedSpace(b.x / 4, b.y / 4, b.w, b.h));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto& q = l.queries[i++ & 1023];
    // i has already been incremented here, so the first ray runs at 45 degrees and then the angle
    // alternates with 0.
    auto hits = t->RayCast(q.x / 8, q.y / 4, 45.0 * static_cast<double>(i & 1), 640);
    found += hits.size();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["spaces/ray"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RayCast640);

// The same ray as 640 Boost queries with the same probe boxes.
void BM_BoostRay640(benchmark::State& state) {
  Layout l(5000);
  BTree t;
  for (std::size_t i = 0; i < l.boxes.size(); ++i) {
    auto b = l.boxes[i];
    b.x /= 4;
    b.y /= 4;
    t.insert({bbox(b), i});
  }
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    const auto& q = l.queries[i++ & 1023];
    // The same start and alternating angle as BM_RayCast640, turned from degrees into radians for
    // cos and sin.
    const double rad = 45.0 * static_cast<double>(i & 1) * 3.141592653589793 / 180;
    const double sx = std::cos(rad), sy = std::sin(rad);
    double x = q.x / 8, y = q.y / 4;
    std::vector<std::size_t> met;
    std::vector<BValue> hits;
    for (int d = 0; d < 640; ++d) {
      hits.clear();
      // Each of the 640 unit steps probes a 0.1 by 0.1 box at the current point.
      t.query(bgi::intersects(BBox(BPoint(x, y, 0), BPoint(x + 0.1, y + 0.1, 1))),
              std::back_inserter(hits));
      for (const auto& h : hits) {
        // A space met on several steps is counted once, found by a linear search over the indices
        // already met.
        if (std::find(met.begin(), met.end(), h.second) == met.end()) met.push_back(h.second);
      }
      x += sx;
      y += sy;
    }
    found += met.size();
    benchmark::DoNotOptimize(met);
  }
  state.counters["spaces/ray"] =
      static_cast<double>(found) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BoostRay640);

}  // namespace

BENCHMARK_MAIN();
