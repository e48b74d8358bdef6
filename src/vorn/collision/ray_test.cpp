// test-label: concurrency
#include "vorn/collision/ray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"

namespace vorn::collision {
namespace {

TEST(RayTest, ProbeCountFollowsLength) {
  // A column of 1-pixel spaces along +x; each probe meets the one it sits in.
  auto t = *NewTree();
  std::vector<SpacePtr> cells;
  for (int i = 0; i < 5; ++i) {
    cells.push_back(NewLabeledSpace(i, 0, 1, 1, i));
    t->Add(cells.back());
  }
  struct Case {
    double length;
    std::size_t probes;
  } cases[] = {{0, 0}, {-3, 0}, {0.5, 1}, {1, 1}, {1.5, 2}, {3, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(t->RayCast(0.2, 0.2, 0, c.length).size(), c.probes) << c.length;
  }
  auto hits = t->RayCast(0.2, 0.2, 0, 3);
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[1].Zone, cells[1]);
  // The second probe lies one unit along +x, at x 1.2, inside the cell spanning 1 to 2.
  EXPECT_DOUBLE_EQ(hits[1].X(), 1.2);
}

TEST(RayTest, RayCastListsEachSpaceOnceInOrderMet) {
  auto t = *NewTree();
  auto wide = NewLabeledSpace(2, -5, 10, 10, 1);
  auto over = NewLabeledSpace(2, -5, 3, 10, 2);
  auto edge = NewLabeledSpace(20, -5, 5, 10, 3);  // probes reach x 19.9..20.0 then 20.0..
  t->Add(wide, over, edge);
  auto hits = t->RayCast(0, 0, 0, 30);
  // wide and over both begin at x 2, so the probe there meets both first. Later probes meet wide
  // again, yet each space is listed once.
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].Zone, wide);
  EXPECT_EQ(hits[1].Zone, over);
  EXPECT_EQ(hits[0].X(), 2);
  EXPECT_EQ(hits[2].Zone, edge);
  // The probe at x 19 ends at 19.1, short of edge, so edge is first met by the probe at x 20.
  EXPECT_EQ(hits[2].X(), 20);

  // A space whose edge is exactly where a probe box ends is not met there.
  auto u = *NewTree();
  u->Add(NewLabeledSpace(0.1, -1, 0.5, 2, 1));
  EXPECT_TRUE(u->RayCast(0, 0, 0, 0.5).empty());
}

TEST(RayTest, SingleCasts) {
  auto t = *NewTree();
  auto shooter = NewFullSpace(-5, -5, 10, 10, 1, 42);
  auto wall = NewFullSpace(20, -5, 5, 10, 7, 0);
  auto crate = NewFullSpace(10, -5, 5, 10, 3, 9);
  t->Add(shooter, wall, crate);
  const event::CID self[] = {42};
  const Label crates[] = {3};
  const Label walls[] = {7};

  // Along +x the shooter covers x -5 to 5, the crate 10 to 15 and the wall 20 to 25. Skipping id
  // 42 leaves the crate as the first space met.
  auto pass = t->RayCastSingleIgnore(0, 0, 0, 100, self, {});
  EXPECT_EQ(pass.Zone, crate) << "the shooter's own space is passed through";
  auto own = t->RayCastSingleIgnore(0, 0, 0, 100, {}, {});
  EXPECT_EQ(own.Zone, shooter);
  EXPECT_EQ(own.X(), 0);
  // Skipping label 3 as well passes the crate. The wall's id 0 is not in the list, so the wall is
  // hit at x 20.
  auto skipCrates = t->RayCastSingleIgnore(0, 0, 0, 100, self, crates);
  EXPECT_EQ(skipCrates.Zone, wall);
  EXPECT_EQ(skipCrates.X(), 20);

  EXPECT_EQ(t->RayCastSingleLabels(0, 0, 0, 100, walls).Zone, wall);
  // An empty label list matches nothing: the result is a nil hit whose point reads (0, 0).
  auto none = t->RayCastSingleLabels(0, 0, 0, 100, {});
  EXPECT_TRUE(none.IsNil());
  EXPECT_EQ(none.X(), 0);
  EXPECT_EQ(none.Y(), 0);
  auto down = t->RayCastSingleLabels(0, 0, 90, 100, walls);
  EXPECT_TRUE(down.IsNil()) << "90 degrees points down, away from the wall";
}

TEST(RayTest, ConeCasts) {
  // Label-5 walls to the right, below and to the left of the origin.
  auto t = *NewTree();
  auto right = NewLabeledSpace(10, -2, 2, 4, 5);
  auto below = NewLabeledSpace(-2, 10, 4, 2, 5);
  auto nearRight = NewLabeledSpace(6, -1, 1, 2, 5);
  auto left = NewLabeledSpace(-12, -2, 2, 4, 5);
  t->Add(right, below, nearRight, left);
  const Label five[] = {5};

  // The step is width over rays, 270 / 3 = 90, giving rays at 0, 90 and 180. The 0-degree ray
  // meets nearRight at x 6 before right at x 10.
  auto fan = t->ConeCastSingleLabels(0.5, 0.5, 0, 270, 3, 50, five);
  ASSERT_EQ(fan.size(), 3u);
  EXPECT_EQ(fan[0].Zone, nearRight) << "the nearest labelled space of the ray";
  EXPECT_EQ(fan[1].Zone, below);
  EXPECT_EQ(fan[2].Zone, left);

  struct Case {
    double width, rays;
    std::size_t want;
  } cases[] = {
      {90, 1, 1},  // one ray at 0
      {90, 0, 1},  // zero rays: an infinite step, one ray at the start angle
      {0, 0, 0},   // no width, no rays
      {0, 3, 0},
      {-90, 3, 0},
      {-90, 0, 0},
      {90, -2, 0},  // negative and NaN ray counts are refused
      {90, std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(t->ConeCastSingleLabels(0.5, 0.5, 0, c.width, c.rays, 50, five).size(), c.want)
        << c.width << " " << c.rays;
  }
  // The zero-ray cone hits what its single ray at the start angle hits.
  for (double start : {0.0, 90.0, 180.0}) {
    auto one = t->ConeCastSingleLabels(0.5, 0.5, start, 90, 0, 50, five);
    auto ray = t->RayCastSingleLabels(0.5, 0.5, start, 50, five);
    ASSERT_EQ(one.size(), 1u) << start;
    EXPECT_EQ(one[0].Zone, ray.Zone) << start;
    EXPECT_EQ(one[0].X(), ray.X());
    EXPECT_EQ(one[0].Y(), ray.Y());
  }
  for (double len :
       {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_TRUE(t->ConeCastSingleLabels(0.5, 0.5, 0, 90, 3, len, five).empty());
    EXPECT_TRUE(t->RayCast(0.5, 0.5, 0, len).empty());
    EXPECT_TRUE(t->RayCastSingleIgnore(0.5, 0.5, 0, len, {}, {}).IsNil());
  }
  // A step that vanishes next to a huge start angle ends the fan.
  EXPECT_LE(t->ConeCastSingleLabels(0.5, 0.5, 1e20, 1e5, 1e5, 5, five).size(), 1u);

  // Several cones: each cone's hits in turn; a refused cone casts nothing.
  const Cone cones[] = {{0.5, 0.5, 0, 270, 3, 50},
                        {0.5, 0.5, 90, 90, -1, 50},
                        {0.5, 0.5, 180, 90, 1, 50},
                        {0.5, 0.5, 0, 90, 2, std::numeric_limits<double>::infinity()}};
  auto both = t->ConeCastsSingleLabels(cones, five);
  // Cone 0 gives its three hits, cone 1 (-1 rays) none, cone 2 (one ray at 180) the left wall, and
  // cone 3 (infinite length) none: 3 + 0 + 1 + 0 = 4.
  ASSERT_EQ(both.size(), 4u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(both[i].Zone, fan[i].Zone) << i;
    EXPECT_EQ(both[i].X(), fan[i].X()) << i;
    EXPECT_EQ(both[i].Y(), fan[i].Y()) << i;
  }
  EXPECT_EQ(both[3].Zone, left);
  // Rays that hit nothing add no entry, so an empty label list gives an empty result.
  EXPECT_TRUE(t->ConeCastsSingleLabels(cones, {}).empty());
}

// Every cast against a plain walk that searches the tree once per probe.
TEST(RayTest, CastsMatchOneSearchPerProbe) {
  auto t = *NewTree();
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> pos(0, 300), len(1, 30), angle(0, 360), ray(0, 200);
  for (int i = 0; i < 800; ++i) {
    t->Add(NewFullSpace(pos(rng), pos(rng), len(rng), len(rng), static_cast<Label>(rng() % 4),
                        static_cast<std::int64_t>(rng() % 6)));
  }
  const Label labels[] = {2};
  const event::CID ids[] = {1, 3};
  for (int r = 0; r < 200; ++r) {
    const double x = pos(rng), y = pos(rng), deg = angle(rng), length = ray(rng);
    // Each space is kept once, with the probe point where it was first met. wantLabel and
    // wantIgnore keep only the first match.
    std::vector<std::pair<SpacePtr, std::pair<double, double>>> want;
    SpacePtr wantLabel, wantIgnore;
    std::pair<double, double> atLabel{0, 0}, atIgnore{0, 0};
    const double rad = deg * std::numbers::pi / 180;
    double px = x, py = y;
    for (double d = 0; length > d; d += 1) {
      // A probe is a 0.1 by 0.1 box at the probe point, spanning z 0 to 1 like the spaces' boxes.
      for (const auto& s : t->Search(kestrum::Rect{{px, py, 0}, {px + 0.1, py + 0.1, 1}})) {
        bool seen = false;
        for (const auto& w : want) seen = seen || w.first == s;
        if (!seen) want.push_back({s, {px, py}});
        if (!wantLabel && s->GetLabel() == 2) {
          wantLabel = s;
          atLabel = {px, py};
        }
        // The ignore cast skips ids 1 and 3 and label 2; spaces with id 0 still count.
        if (!wantIgnore && s->GetLabel() != 2 && s->GetCID() != 1 && s->GetCID() != 3) {
          wantIgnore = s;
          atIgnore = {px, py};
        }
      }
      // The point advances by repeated addition, not as origin plus d times cos. The exact
      // equality checks below need the cast to reach the same doubles.
      px += std::cos(rad);
      py += std::sin(rad);
    }
    auto got = t->RayCast(x, y, deg, length);
    ASSERT_EQ(got.size(), want.size()) << r;
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].Zone, want[i].first) << r << " " << i;
      ASSERT_EQ(got[i].X(), want[i].second.first);
      ASSERT_EQ(got[i].Y(), want[i].second.second);
    }
    auto l = t->RayCastSingleLabels(x, y, deg, length, labels);
    EXPECT_EQ(l.Zone, wantLabel) << r;
    EXPECT_EQ(std::make_pair(l.X(), l.Y()), atLabel) << r;
    auto g = t->RayCastSingleIgnore(x, y, deg, length, ids, labels);
    EXPECT_EQ(g.Zone, wantIgnore) << r;
    EXPECT_EQ(std::make_pair(g.X(), g.Y()), atIgnore) << r;
  }
}

// Casts read the tree while other tasks move spaces in it.
TEST(RayTest, CastsWhileSpacesMove) {
  auto t = *NewTree();
  std::vector<SpacePtr> spaces;
  for (int i = 0; i < 200; ++i) {
    spaces.push_back(NewLabeledSpace(i % 20 * 10.0, i / 20 * 10.0, 6, 6, i % 3));
    t->Add(spaces.back());
  }
  std::atomic<bool> stop{false};
  task::WaitGroup wg;
  wg.Add(2);
  task::Spawn([&] {
    for (int i = 0; !stop.load(); ++i) {
      // Spaces are taken in turn and shifted half a pixel on y at their own size. Each UpdateSpace
      // must succeed while the casts run.
      auto& s = spaces[static_cast<std::size_t>(i) % spaces.size()];
      EXPECT_TRUE(
          t->UpdateSpace(s->GetX(), s->GetY() + ((i & 1) ? 0.5 : -0.5), 6, 6, s).has_value());
    }
    wg.Done();
  });
  task::Spawn([&] {
    const Label one[] = {1};
    for (int i = 0; i < 300; ++i) {
      // Every listed hit must carry a space while boxes are being replaced.
      for (const auto& p : t->RayCast(0, i % 100, 0, 200)) EXPECT_FALSE(p.IsNil());
      t->ConeCastSingleLabels(0, 0, 0, 90, 4, 150, one);
    }
    // The mover loops until this store; without it the mover never calls Done and Wait never
    // returns.
    stop.store(true);
    wg.Done();
  });
  wg.Wait();
}

TEST(RayTest, PackageFormsUseDefTree) {
  auto s = NewLabeledSpace(5000, 5000, 4, 4, 11);
  Add(s);
  const Label eleven[] = {11};
  EXPECT_EQ(RayCastSingleLabels(4990, 5001, 0, 20, eleven).Zone, s);
  EXPECT_EQ(RayCast(4990, 5001, 0, 20).size(), 1u);
  // Rays at -10 and 0 degrees. At -10 the probe at d 11 sits near (5000.83, 5000.09), inside s's
  // box 5000 to 5004, so both rays hit.
  EXPECT_EQ(ConeCastSingleLabels(4990, 5002, -10, 20, 2, 20, eleven).size(), 2u);
  const Cone cone{4990, 5002, -10, 20, 2, 20};
  EXPECT_EQ(ConeCastsSingleLabels(std::span(&cone, 1), eleven).size(), 2u);
  EXPECT_EQ(RayCastSingleIgnore(4990, 5001, 0, 20, {}, {}).Zone, s);
  const Tree::Placement moved[] = {{5000, 5100, 4, 4, s}};
  // UpdateSpaces refiles s at y 5100 in DefTree, so a ray at y 5101 finds it there.
  ASSERT_TRUE(UpdateSpaces(moved).has_value());
  EXPECT_EQ(RayCastSingleLabels(4990, 5101, 0, 20, eleven).Zone, s);
  // DefTree is shared by every package form, so s is taken out again.
  DefTree()->Remove(s);
}

}  // namespace
}  // namespace vorn::collision
