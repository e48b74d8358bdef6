// test-label: unit
#include "trelo/structure/overlay/quadtree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <utility>

namespace trelo::structure::overlay {
namespace {

// Leaves for every cell of a w by h block; leaf pointers by (x, y).
struct Built {
  std::unique_ptr<quadcell> root;
  std::map<std::pair<std::int64_t, std::int64_t>, quadcell*> leaf;
};

Built build(std::int64_t x0, std::int64_t y0, std::int64_t w, std::int64_t h) {
  std::vector<std::unique_ptr<quadcell>> leaves;
  Built b;
  for (std::int64_t x = x0; x < x0 + w; ++x) {
    for (std::int64_t y = y0; y < y0 + h; ++y) {
      leaves.push_back(std::make_unique<quadcell>(x, y));
      b.leaf[{x, y}] = leaves.back().get();
    }
  }
  b.root = BuildQuadTree(std::move(leaves));
  return b;
}

std::int64_t depth(const quadcell* q) {
  std::int64_t d = 0;
  for (; q->parent != nullptr; q = q->parent) ++d;
  return d;
}

TEST(QuadTreeTest, FourLeavesShareOneParentByParity) {
  auto b = build(0, 0, 2, 2);
  ASSERT_NE(b.root, nullptr);
  EXPECT_EQ(b.root->parent, nullptr);
  EXPECT_EQ(std::make_pair(b.root->x, b.root->y), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  const struct {
    quadcell* got;
    std::int64_t x, y;
  } cases[] = {{b.root->topLeft.get(), 0, 0},
               {b.root->topRight.get(), 1, 0},
               {b.root->bottomLeft.get(), 0, 1},
               {b.root->bottomRight.get(), 1, 1}};
  for (const auto& c : cases) {
    ASSERT_NE(c.got, nullptr);
    EXPECT_EQ(c.got, (b.leaf[{c.x, c.y}])) << c.x << "," << c.y;
    EXPECT_EQ(c.got->parent, b.root.get());
    EXPECT_TRUE(c.got->isLeaf());
  }
}

TEST(QuadTreeTest, FourByTenLevelBuildsFourLevelsAndOneRoot) {
  auto b = build(0, 0, 4, 10);
  ASSERT_NE(b.root, nullptr);
  for (const auto& [xy, leaf] : b.leaf) {
    EXPECT_EQ(depth(leaf), 4) << xy.first << "," << xy.second;
    const quadcell* top = leaf;
    while (top->parent != nullptr) top = top->parent;
    EXPECT_EQ(top, b.root.get());
  }
  // Every cell is found from the root when dirty, and only it.
  for (const auto& [xy, leaf] : b.leaf) {
    leaf->setDirty(true);
    auto found = b.root->GetDirtyLeaves(40);
    ASSERT_TRUE(found[0].has_value());
    EXPECT_EQ(*found[0], (Point{xy.first, xy.second}));
    EXPECT_FALSE(found[1].has_value());
    leaf->setDirty(false);
    EXPECT_FALSE(b.root->isDirty());
  }
  // No leaves, no root; one leaf is its own root.
  EXPECT_EQ(BuildQuadTree({}), nullptr);
  auto one = build(5, 7, 1, 1);
  EXPECT_EQ(one.root.get(), (one.leaf[{5, 7}]));
}

TEST(QuadTreeTest, DirtyAndCleanBubbleAsFarAsTheyMust) {
  auto b = build(0, 0, 4, 10);
  quadcell* a = b.leaf[{3, 5}];
  a->setDirty(true);
  for (const quadcell* q = a; q != nullptr; q = q->parent) EXPECT_TRUE(q->isDirty());
  // A leaf that shares only the root's child with a: (2, 7) has parents
  // (1, 3), (0, 1), (0, 0); a has (1, 2), (0, 1), (0, 0).
  quadcell* other = b.leaf[{2, 7}];
  other->setDirty(true);
  a->setDirty(false);
  EXPECT_FALSE(a->isDirty());
  EXPECT_FALSE(a->parent->isDirty());
  EXPECT_TRUE(a->parent->parent->isDirty());
  EXPECT_TRUE(b.root->isDirty());
  other->setDirty(false);
  for (const auto& [xy, leaf] : b.leaf) {
    for (const quadcell* q = leaf; q != nullptr; q = q->parent) EXPECT_FALSE(q->isDirty());
  }
  // Cleaning a clean leaf, or dirtying a dirty one, changes nothing above.
  a->setDirty(true);
  a->parent->dirty = false;  // a stale ancestor stays as it is: the climb stops at a
  a->setDirty(true);
  EXPECT_FALSE(a->parent->isDirty());
}

TEST(QuadTreeTest, DirtyLeavesComeInWalkOrderThenEmpty) {
  auto b = build(0, 0, 4, 4);
  // Walk order: quadrant (0, 0) of the root first ((0, 0), (1, 0), (0, 1),
  // (1, 1)), then quadrant (1, 0) ((2, 0), (3, 0), (2, 1), (3, 1)), ...
  for (auto xy : {std::pair{3, 3}, std::pair{1, 1}, std::pair{2, 0}}) {
    b.leaf[{xy.first, xy.second}]->setDirty(true);
  }
  const auto got = b.root->GetDirtyLeaves(10);
  ASSERT_EQ(got.size(), 10u);
  const std::vector<Point> want = {{1, 1}, {2, 0}, {3, 3}};
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (i < want.size()) {
      ASSERT_TRUE(got[i].has_value()) << i;
      EXPECT_EQ(*got[i], want[i]) << i;
    } else {
      EXPECT_FALSE(got[i].has_value()) << i;
    }
  }
  // A buffer shorter than the dirty leaves is filled and never overrun.
  std::vector<Point> two(2);
  EXPECT_EQ(b.root->GetDirtyLeavesInto(two), 2);
  EXPECT_EQ(two, (std::vector<Point>{{1, 1}, {2, 0}}));
  EXPECT_EQ(b.root->GetDirtyLeaves(0).size(), 0u);
}

TEST(QuadTreeTest, TakenQuadrantLogsAndIsReplaced) {
  quadcell parent(4, 6);
  auto first = std::make_unique<quadcell>(9, 12);
  auto second = std::make_unique<quadcell>(9, 14);
  quadcell* s = second.get();
  parent.addChild(std::move(first), QuadSize);
  ::testing::internal::CaptureStdout();
  parent.addChild(std::move(second), QuadSize);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Overwritingtr  2 parent 4 6 for  9 12  with  9 14"), std::string::npos)
      << out;
  EXPECT_EQ(parent.topRight.get(), s);
  EXPECT_EQ(s->parent, &parent);
}

TEST(QuadTreeTest, DumpShowsStateAndCoordinatesAndCutsOffDeepLevels) {
  auto b = build(0, 0, 2, 2);
  b.leaf[{1, 0}]->setDirty(true);
  EXPECT_EQ(b.root->String(),
            "└──D:0 0\n"
            "    ├──C:0 0\n"
            "    ├──D:1 0\n"
            "    ├──C:0 1\n"
            "    └──C:1 1\n");
  // A chain of top-left children: each level indents by "│   " (6 bytes),
  // so level 22 (132 bytes) is cut off, once.
  quadcell chain(0, 0);
  quadcell* q = &chain;
  for (int i = 0; i < 30; ++i) {
    q->addChild(std::make_unique<quadcell>(0, 0), QuadSize);
    q = q->topLeft.get();
  }
  const std::string dump = chain.String();
  EXPECT_EQ(std::count(dump.begin(), dump.end(), '\n'), 22);
  EXPECT_EQ(dump.find("CUTOFF"), dump.size() - 6);
}

}  // namespace
}  // namespace trelo::structure::overlay
