#include "trelo/structure/path/nodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "vorn/alg/random.h"

namespace trelo::structure::path {
namespace {

using Cells = std::vector<Point>;

// Sets up the patrol pools from routes of nodes with their weights, as level
// generation numbers them: each row holds the index of its route's last node
// (of the previous route's last node for a route without nodes, -1 before
// any node).
void setRoutes(const std::vector<std::pair<Cells, std::int64_t>>& routes) {
  LevelNodes.clear();
  NodeIndexes.clear();
  for (const auto& [nodes, weight] : routes) {
    LevelNodes.insert(LevelNodes.end(), nodes.begin(), nodes.end());
    NodeIndexes.push_back({static_cast<std::int64_t>(LevelNodes.size()) - 1, weight});
  }
  SetCumulativeWeights();
}

// One route of one node per cell (x, 0), weight 1 each.
void setSingleNodeRoutes(std::int64_t n) {
  std::vector<std::pair<Cells, std::int64_t>> routes;
  for (std::int64_t x = 0; x < n; ++x) routes.push_back({{{x, 0}}, 1});
  setRoutes(routes);
}

class NodesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn::alg::Seed(12345);
    ClearSupply();
  }
  void TearDown() override { setRoutes({}); }
};

TEST_F(NodesTest, CumulativeWeights) {
  setRoutes({{{{0, 0}}, 5}, {{{1, 0}}, 3}, {{{2, 0}}, 2}});
  EXPECT_EQ(NodeCumWeights, (std::vector<double>{10, 5, 2}));
  setRoutes({});
  EXPECT_TRUE(NodeCumWeights.empty());
}

// The node at each row's index, which level generation makes the route's
// last node; a first route without nodes (index -1) gives none.
TEST_F(NodesTest, FirstNodes) {
  const Point a{1, 1}, b{7, 3}, c{2, 2};
  setRoutes({{{a, c}, 1}, {{b}, 1}});
  EXPECT_EQ(AllFirstNodesUnshuffled(), (Cells{c, b}));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(AllFirstNodes(), (Cells{b, c}));

  setRoutes({{{a, b}, 4}});
  EXPECT_EQ(AllFirstNodes(), Cells{b});
  setRoutes({});
  EXPECT_TRUE(AllFirstNodes().empty());

  setRoutes({{{}, 5}, {{a}, 1}, {{}, 2}, {{b}, 1}});
  ASSERT_EQ(NodeIndexes[0][0], -1);
  EXPECT_EQ(AllFirstNodesUnshuffled(), (Cells{a, a, b}));
  vorn::alg::Rand rng(3);
  EXPECT_EQ(AllFirstNodes(rng).size(), 3u);
}

// A route's nodes are those after the previous row's index up to its own:
// rooms {A, B} and {C} with weights 0 and 1 always give C, never a node of
// the weightless room.
TEST_F(NodesTest, RouteDrawsTakeTheRoomsOwnNodes) {
  const Point a{1, 1}, b{2, 1}, c{9, 9};
  setRoutes({{{a, b}, 0}, {{c}, 1}});
  for (int i = 0; i < 200; ++i) EXPECT_EQ(RandomNodes(1), Cells{c});

  // A weighty first room without nodes (row index -1) and an empty middle
  // room give no point and never read index -1.
  setRoutes({{{}, 100}, {{a}, 1}, {{}, 100}, {{c}, 1}});
  std::set<std::pair<std::int64_t, std::int64_t>> seen;
  for (int i = 0; i < 500; ++i) {
    for (const Point& p : RandomNodes(2)) seen.insert({p.X, p.Y});
  }
  EXPECT_EQ(seen, (std::set<std::pair<std::int64_t, std::int64_t>>{{1, 1}, {9, 9}}));
}

TEST_F(NodesTest, ShuffledFirstNodesFormOneCycle) {
  setSingleNodeRoutes(6);
  for (int round = 0; round < 200; ++round) {
    Cells got = AllFirstNodes();
    ASSERT_EQ(got.size(), 6u);
    // got[i] is the node that moved to place i; follow the moves from 0.
    std::set<std::int64_t> seen;
    std::int64_t at = 0;
    do {
      EXPECT_NE(got[at].X, at) << "node " << at << " kept its place";
      seen.insert(at);
      at = got[at].X;
    } while (at != 0 && seen.size() <= 6);
    EXPECT_EQ(seen.size(), 6u);
  }
}

TEST_F(NodesTest, RandomCtNodesCounts) {
  struct Case {
    std::int64_t nodes, minNodes, least, most;
  };
  const std::vector<Case> cases = {
      {10, 3, 3, 6},  // RandomNodes of 3 + (0..6) / 2
      {3, 3, 3, 3},
      {2, 3, 2, 2},
      {0, 3, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.nodes);
    setSingleNodeRoutes(c.nodes);
    std::set<std::size_t> sizes;
    for (int i = 0; i < 400; ++i) sizes.insert(RandomCtNodes(c.minNodes).size());
    EXPECT_EQ(*sizes.begin(), static_cast<std::size_t>(c.least));
    EXPECT_EQ(*sizes.rbegin(), static_cast<std::size_t>(c.most));
    EXPECT_EQ(sizes.size(), static_cast<std::size_t>(c.most - c.least + 1));
  }
}

TEST_F(NodesTest, RandomNodesDrawRoutesByWeight) {
  const Cells heavy = {{0, 0}, {0, 1}, {0, 2}};
  const Cells light = {{5, 0}, {5, 1}};
  setRoutes({{heavy, 3}, {light, 1}});
  std::map<std::int64_t, int> byRoute;
  std::set<std::pair<std::int64_t, std::int64_t>> seen;
  for (int i = 0; i < 2000; ++i) {
    Cells got = RandomNodes(5);
    ASSERT_EQ(got.size(), 2u);  // at most one per route
    for (const Point& p : got) {
      ++byRoute[p.X];
      seen.insert({p.X, p.Y});
    }
  }
  EXPECT_EQ(seen.size(), 5u);  // every node of both routes comes up
  const double heavyShare = byRoute[0] / 4000.0;
  EXPECT_GT(heavyShare, 0.70);
  EXPECT_LT(heavyShare, 0.80);

  setRoutes({{heavy, 1}});
  EXPECT_EQ(RandomNodes(2).size(), 1u);
  setRoutes({});
  EXPECT_TRUE(RandomNodes(2).empty());
}

TEST_F(NodesTest, RandomNode) {
  setRoutes({{{{1, 1}, {2, 2}}, 1}, {{{3, 3}}, 1}});
  std::set<std::int64_t> seen;
  for (int i = 0; i < 200; ++i) seen.insert(RandomNode().X);
  EXPECT_EQ(seen, (std::set<std::int64_t>{1, 2, 3}));
  setRoutes({});
  EXPECT_EQ(RandomNode(), (Point{0, 0}));
}

TEST_F(NodesTest, SupplyNodes) {
  for (int i = 0; i < 2; ++i) {
    auto none = RandomSupply();
    ASSERT_FALSE(none.has_value());
    EXPECT_EQ(none.error().Text(), "No supply nodes left");
  }

  const Point a{4, 4}, b{5, 5}, c{6, 6};
  AddSupply(a);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(RandomSupply().value(), a);

  AddSupply(b);
  AddSupply(a);
  AddSupply(c);
  RemoveSupply(Point{9, 9});
  EXPECT_EQ(SupplyNodes(), (Cells{a, b, a, c}));
  RemoveSupply(a);
  EXPECT_EQ(SupplyNodes(), (Cells{b, a, c}));

  std::set<std::int64_t> seen;
  for (int i = 0; i < 100; ++i) seen.insert(RandomSupply().value().X);
  EXPECT_EQ(seen, (std::set<std::int64_t>{4, 5, 6}));

  ClearSupply();
  EXPECT_FALSE(RandomSupply().has_value());
}

}  // namespace
}  // namespace trelo::structure::path
