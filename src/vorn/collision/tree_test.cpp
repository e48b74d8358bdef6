// test-label: concurrency
#include "vorn/collision/tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"

namespace vorn::collision {
namespace {

TEST(SpaceTest, ConstructorsAndAccessors) {
  struct Case {
    SpacePtr s;
    Label label;
    event::CID cid;
    std::int64_t type;
  } cases[] = {
      {NewUnassignedSpace(1, 2, 3, 4), -1, 0, 0},
      {NewSpace(1, 2, 3, 4, 7), -1, 7, 1},
      {NewLabeledSpace(1, 2, 3, 4, 5), 5, 0, 0},
      {NewFullSpace(1, 2, 3, 4, 5, 7), 5, 7, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.s->GetLabel(), c.label);
    EXPECT_EQ(c.s->GetCID(), c.cid);
    EXPECT_EQ(c.s->Type(), c.type);
    EXPECT_EQ(c.s->GetPos(), (std::pair<double, double>{1, 2}));
    EXPECT_EQ(c.s->GetW(), 3);
    EXPECT_EQ(c.s->GetH(), 4);
    EXPECT_EQ(c.s->Location()->p.z, 0);
    EXPECT_EQ(c.s->Location()->q.z, 1);
  }
  auto s = NewSpace(1.005, 2, 3.5, 4, 12);
  EXPECT_EQ(s->String().substr(0, s->String().find("::0x")), "1.00,2.00,3.50,4.00::12");
}

TEST(SpaceTest, ContainsAndOverlap) {
  auto big = NewUnassignedSpace(0, 0, 20, 20);
  EXPECT_TRUE(big->Contains(*NewUnassignedSpace(0, 0, 20, 20)));
  EXPECT_TRUE(big->Contains(*NewUnassignedSpace(19.9, 5, 0.1, 0.1)));
  EXPECT_FALSE(big->Contains(*NewUnassignedSpace(19.95, 5, 0.1, 0.1)));

  struct Case {
    SpacePtr a, b;
    std::pair<double, double> want;
  } cases[] = {
      {NewUnassignedSpace(0, 0, 16, 32), NewUnassignedSpace(8, 24, 16, 16), {8, 8}},
      {NewUnassignedSpace(8, 24, 16, 16), NewUnassignedSpace(0, 0, 16, 32), {-8, -8}},
      {NewUnassignedSpace(0, 0, 10, 10), NewUnassignedSpace(10, 20, 5, 5), {0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.a->Overlap(*c.b), c.want);
    auto v = c.a->OverlapVector(*c.b);
    EXPECT_EQ(v.X(), -c.want.first);
    EXPECT_EQ(v.Y(), -c.want.second);
  }
}

TEST(SpaceTest, ImproperSizeStillWorks) {
  auto t = *NewTree();
  auto s = NewFullSpace(5, 5, 0, -3, 1, 1);
  t->Add(s);
  EXPECT_TRUE(t->Hits(NewUnassignedSpace(0, 0, 20, 20)).size() <= 1);
  ASSERT_TRUE(t->UpdateSpace(1, 1, -2, 4, s).has_value());
  EXPECT_EQ(t->Remove(s), 1);
}

TEST(TreeTest, NewTreeLimits) {
  EXPECT_TRUE(NewTree(30, 30).has_value());
  EXPECT_TRUE(NewTree(2).has_value());
  auto bad = NewTree(30, 20);
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "MaxChildren must exceed MinChildren");
}

TEST(TreeTest, HitsExcludeSelfAndTouchingEdges) {
  auto t = *NewTree();
  auto a = NewLabeledSpace(0, 0, 10, 10, 1);
  auto b = NewLabeledSpace(5, 5, 10, 10, 2);
  auto edge = NewLabeledSpace(10, 0, 10, 10, 3);
  t->Add(a, b, edge);
  EXPECT_EQ(t->Hits(a), std::vector<SpacePtr>{b});
  EXPECT_EQ(t->Hits(edge), std::vector<SpacePtr>{b});
  auto unfiled = NewUnassignedSpace(0, 0, 30, 30);
  EXPECT_EQ(t->Hits(unfiled).size(), 3u);
  EXPECT_EQ(t->Hits(nullptr).size(), 0u);

  // The query space's last occurrence is swapped with the final result.
  auto u = *NewTree();
  auto x = NewUnassignedSpace(0, 0, 5, 5), y = NewUnassignedSpace(1, 1, 5, 5),
       z = NewUnassignedSpace(2, 2, 5, 5);
  u->Add(x, y, z);
  EXPECT_EQ(u->Hits(x), (std::vector<SpacePtr>{z, y}));
}

TEST(TreeTest, HitLabelFollowsSearchOrder) {
  auto t = *NewTree();
  auto q = NewLabeledSpace(0, 0, 10, 10, 0);
  auto four = NewLabeledSpace(1, 1, 2, 2, 4);
  auto zero = NewLabeledSpace(2, 2, 2, 2, 0);
  auto seven = NewLabeledSpace(3, 3, 2, 2, 7);
  t->Add(q, four, zero, seven);
  EXPECT_EQ(t->HitLabel(q, 0, 4), four);
  EXPECT_EQ(t->HitLabel(q, 4, 0), four);
  EXPECT_EQ(t->HitLabel(q, 0), zero) << "itself excluded";
  EXPECT_EQ(t->HitLabel(q, 9), nullptr);
  EXPECT_EQ(t->HitLabel(q), nullptr);
}

TEST(TreeTest, UpdateRemoveClear) {
  auto t = *NewTree();
  auto s = NewUnassignedSpace(0, 0, 1, 1);
  auto err = t->UpdateSpace(0, 0, 1, 1, nullptr);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Text(), "Input space was nil");

  ASSERT_TRUE(t->UpdateSpace(50, 50, 4, 4, s).has_value()) << "files an unfiled space";
  EXPECT_EQ(s->GetPos(), (std::pair<double, double>{50, 50}));
  EXPECT_EQ(t->Hits(NewUnassignedSpace(51, 51, 1, 1)), std::vector<SpacePtr>{s});
  EXPECT_TRUE(t->Hits(NewUnassignedSpace(0, 0, 2, 2)).empty());
  EXPECT_EQ(t->Remove(s, nullptr, NewUnassignedSpace(0, 0, 1, 1)), 1);
  EXPECT_EQ(t->Remove(s), 0);

  t->Add(s, nullptr);
  t->Add(s);
  EXPECT_EQ(t->Size(), 2);
  t->Clear();
  EXPECT_EQ(t->Size(), 0);
  EXPECT_TRUE(t->Hits(NewUnassignedSpace(0, 0, 100, 100)).empty());
  t->Add(s);
  EXPECT_EQ(t->Hits(NewUnassignedSpace(0, 0, 100, 100)).size(), 1u);
}

TEST(TreeTest, UpdateLabelRefilesInDefTree) {
  auto s = NewLabeledSpace(1000, 1000, 5, 5, 1);
  auto probe = NewUnassignedSpace(999, 999, 10, 10);
  UpdateSpace(1000, 1000, 5, 5, s);
  s->UpdateLabel(6);
  EXPECT_EQ(DefTree()->HitLabel(probe, 6), s);
  EXPECT_EQ(Hits(probe).size(), 1u);
  DefTree()->Remove(s);
  EXPECT_TRUE(Hits(probe).empty());
}

// Many tasks add, move, relabel, remove and query one tree at once.
TEST(TreeTest, ConcurrentChangesAndQueries) {
  auto t = *NewTree();
  constexpr int kWorkers = 8;
  std::atomic<int> done{0};
  task::WaitGroup wg;
  wg.Add(kWorkers);
  for (int w = 0; w < kWorkers; ++w) {
    task::Spawn([&, w] {
      std::vector<SpacePtr> mine;
      for (int i = 0; i < 200; ++i) {
        auto s = NewFullSpace(w * 10.0 + i % 7, i % 11, 4, 4, i % 3, w + 1);
        t->Add(s);
        mine.push_back(s);
        EXPECT_TRUE(t->UpdateSpace(i % 13, w * 3.0, 4, 4, s).has_value());
        s->SetLabel(i % 5);
        for (const auto& h : t->Hits(s)) EXPECT_NE(h, s);
        t->HitLabel(s, 1, 2);
        if (i % 2 == 0) {
          EXPECT_EQ(t->Remove(mine[i / 2]), 1);
        }
      }
      done.fetch_add(1);
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(done.load(), kWorkers);
  EXPECT_EQ(t->Size(), kWorkers * 100);
}

}  // namespace
}  // namespace vorn::collision
