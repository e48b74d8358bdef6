// test-label: concurrency
#include "vorn/collision/tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "task/chan.h"
#include "task/signal.h"
#include "task/spawn.h"

namespace vorn::collision {
namespace {

// The label is -1 and the CID is 0 when they are not given, and Type is 1 in exactly the cases
// that pass a CID. Every box spans z from 0 to 1.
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
  // Only the text before "::0x" is stable. Positions print with two decimals, and 1.005 as a
  // double prints as 1.00.
  EXPECT_EQ(s->String().substr(0, s->String().find("::0x")), "1.00,2.00,3.50,4.00::12");
}

TEST(SpaceTest, ContainsAndOverlap) {
  auto big = NewUnassignedSpace(0, 0, 20, 20);
  // Contains includes an equal box. 19.9+0.1 reaches exactly 20, but 19.95+0.1 passes it.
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
    // a spanning 0..16 by 0..32 and b spanning 8..24 by 24..40 overlap by 16-8=8 and 32-24=8.
    // Swapping them negates both, and boxes that do not overlap give 0,0.
    EXPECT_EQ(c.a->Overlap(*c.b), c.want);
    auto v = c.a->OverlapVector(*c.b);
    EXPECT_EQ(v.X(), -c.want.first);
    EXPECT_EQ(v.Y(), -c.want.second);
  }
}

TEST(SpaceTest, ImproperSizeStillWorks) {
  auto t = *NewTree();
  testing::internal::CaptureStdout();
  // A zero width and a negative height print a warning to stdout, yet the space is still made.
  auto s = NewFullSpace(5, 5, 0, -3, 1, 1);
  const std::string made = testing::internal::GetCapturedStdout();
  EXPECT_NE(made.find("kestrum: improper distance"), std::string::npos) << made;
  t->Add(s);
  // Which spaces it touches is left open; the search must only work.
  EXPECT_TRUE(t->Hits(NewUnassignedSpace(0, 0, 20, 20)).size() <= 1);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(t->UpdateSpace(1, 1, -2, 4, s).has_value());
  const std::string moved = testing::internal::GetCapturedStdout();
  EXPECT_NE(moved.find("kestrum: improper distance"), std::string::npos) << moved;
  // The improper box is still found and removed exactly once.
  EXPECT_EQ(t->Remove(s), 1);
}

TEST(TreeTest, NewTreeLimits) {
  // Equal limits are accepted, and NewTree(2) pairs 2 with the default maximum of 40.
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
  // a and edge share only the line x=10, so they do not hit each other, while b overlaps both.
  EXPECT_EQ(t->Hits(edge), std::vector<SpacePtr>{b});
  auto unfiled = NewUnassignedSpace(0, 0, 30, 30);
  // A query space that is not filed excludes nothing, so all three are returned.
  EXPECT_EQ(t->Hits(unfiled).size(), 3u);
  EXPECT_EQ(t->Hits(nullptr).size(), 0u);

  // The query space's last occurrence is swapped with the final result.
  auto u = *NewTree();
  auto x = NewUnassignedSpace(0, 0, 5, 5), y = NewUnassignedSpace(1, 1, 5, 5),
       z = NewUnassignedSpace(2, 2, 5, 5);
  u->Add(x, y, z);
  EXPECT_EQ(u->Hits(x), (std::vector<SpacePtr>{z, y}));
}

TEST(TreeTest, HitsIntoAReusedBufferMatchesHits) {
  auto t = *NewTree();
  auto a = NewLabeledSpace(0, 0, 10, 10, 1);
  auto b = NewLabeledSpace(5, 5, 10, 10, 2);
  auto edge = NewLabeledSpace(10, 0, 10, 10, 3);
  auto x = NewUnassignedSpace(0, 0, 5, 5), y = NewUnassignedSpace(1, 1, 5, 5),
       z = NewUnassignedSpace(2, 2, 5, 5);
  t->Add(a, b, edge, x, y, z);
  const SpacePtr queries[] = {
      a, edge, x, NewUnassignedSpace(0, 0, 30, 30), NewUnassignedSpace(100, 100, 1, 1), nullptr,
  };
  // One buffer for all queries, starting with stale entries: each query
  // must leave exactly its own answer, in Hits' order.
  std::vector<SpacePtr> buf{z, z, z, z, z, z, z, z};
  for (const auto& q : queries) {
    t->HitsInto(q, buf);
    EXPECT_EQ(buf, t->Hits(q)) << (q ? q->String() : "none");
  }
  t->HitsInto(x, buf);
  // x touches b only at the corner (5,5), so b is not counted.
  EXPECT_EQ(buf.size(), 3u) << "a, y and z, x itself excluded";

  // DefTree is shared by the whole process, so the test removes what it added.
  DefTree()->Add(a, b);
  HitsInto(a, buf);
  EXPECT_EQ(buf, std::vector<SpacePtr>{b});
  DefTree()->Remove(a, b);
}

TEST(SpaceTest, RelocateKeepsAnUnchangedBox) {
  auto s = NewSpace(3, 4, 5, 6, 1);
  const auto first = s->Location();
  s->Relocate(3, 4, 5, 6);
  // A relocation to the same box keeps the same shared pointer.
  EXPECT_EQ(s->Location(), first) << "same box: kept";

  const struct {
    double x, y, w, h;
  } moves[] = {{3.5, 4, 5, 6}, {3.5, 4.25, 5, 6}, {3.5, 4.25, 7, 6}, {3.5, 4.25, 7, 2}};
  for (const auto& m : moves) {
    const auto before = s->Location();
    s->Relocate(m.x, m.y, m.w, m.h);
    EXPECT_NE(s->Location(), before);
    const auto want = NewRect(m.x, m.y, m.w, m.h);
    EXPECT_EQ(s->Location()->p.x, want->p.x);
    EXPECT_EQ(s->Location()->p.y, want->p.y);
    EXPECT_EQ(s->Location()->q.x, want->q.x);
    EXPECT_EQ(s->Location()->q.y, want->q.y);
  }

  // Equal is not enough: -0 replaces 0, so the box is exactly a new one.
  auto zero = NewUnassignedSpace(0, 0, 1, 1);
  const auto atZero = zero->Location();
  // -0.0 == 0 is true, yet the box is replaced, so the check is stricter than ==.
  zero->Relocate(-0.0, 0, 1, 1);
  EXPECT_NE(zero->Location(), atZero);
  EXPECT_TRUE(std::signbit(zero->GetX()));
}

// Readers on other tasks always see one of the boxes the space was given,
// never half of one, while it moves back and forth or stays.
TEST(SpaceTest, RelocateWhileOthersRead) {
  auto s = NewUnassignedSpace(0, 0, 2, 2);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  task::WaitGroup wg;
  wg.Add(2);
  for (int r = 0; r < 2; ++r) {
    task::Spawn([&] {
      while (!stop.load()) {
        const auto box = s->Location();
        // q.x is x+w, either 2 or 12. Mixed fields from both boxes count as torn.
        const bool a = box->p.x == 0 && box->p.y == 0 && box->q.x == 2;
        const bool b = box->p.x == 10 && box->p.y == 20 && box->q.x == 12;
        if (!a && !b) torn.fetch_add(1);
      }
      wg.Done();
    });
  }
  for (int i = 0; i < 20000; ++i) {
    // Every third relocation goes to (10,20) and the rest go back to the origin.
    if (i % 3 == 0) {
      s->Relocate(10, 20, 2, 2);
    } else {
      s->Relocate(0, 0, 2, 2);
    }
  }
  stop.store(true);
  wg.Wait();
  EXPECT_EQ(torn.load(), 0);
}

// A box that a task still holds is never handed out again: readers hold
// boxes across the mover's relocations and drop the last reference on their
// own threads, where they also make boxes, so box memory travels between
// threads' caches in both directions.
TEST(SpaceTest, HeldBoxesStayUnchanged) {
  auto s = NewUnassignedSpace(0, 0, 2, 2);
  std::atomic<bool> stop{false};
  std::atomic<int> changed{0};
  std::atomic<int> checked{0};
  task::WaitGroup wg;
  constexpr int kReaders = 3;
  wg.Add(kReaders);
  for (int r = 0; r < kReaders; ++r) {
    task::Spawn([&, r] {
      // Each reader also relocates its own space, so boxes are created and freed on reader threads
      // too.
      auto own = NewUnassignedSpace(r, r, 1, 1);
      // Each held box with the box it was when taken.
      std::vector<std::pair<std::shared_ptr<const kestrum::Rect>, kestrum::Rect>> held;
      for (int i = 0; !stop.load(); ++i) {
        auto box = s->Location();
        // A copy made at once, to compare against after further relocations.
        const kestrum::Rect seen = *box;
        held.emplace_back(std::move(box), seen);
        own->Relocate(i % 7, r, 1, 1);
        // Checked in batches of 8, then cleared, so the last references are dropped on the
        // reader's thread.
        if (held.size() == 8) {
          for (const auto& [b, was] : held) {
            if (b->p.x != was.p.x || b->p.y != was.p.y || b->q.x != was.q.x || b->q.y != was.q.y) {
              changed.fetch_add(1);
            }
          }
          checked.fetch_add(static_cast<int>(held.size()));
          held.clear();
        }
      }
      wg.Done();
    });
  }
  // The mover runs until the readers have checked enough boxes.
  for (int i = 0; checked.load() < 20000; ++i) s->Relocate(i % 5, (i % 5) * 2, 2, 2);
  stop.store(true);
  wg.Wait();
  EXPECT_EQ(changed.load(), 0);
}

TEST(TreeTest, HitLabelFollowsSearchOrder) {
  auto t = *NewTree();
  auto q = NewLabeledSpace(0, 0, 10, 10, 0);
  auto four = NewLabeledSpace(1, 1, 2, 2, 4);
  auto zero = NewLabeledSpace(2, 2, 2, 2, 0);
  auto seven = NewLabeledSpace(3, 3, 2, 2, 7);
  t->Add(q, four, zero, seven);
  // four comes before zero in search order here, so the order of the labels passed does not
  // matter.
  EXPECT_EQ(t->HitLabel(q, 0, 4), four);
  EXPECT_EQ(t->HitLabel(q, 4, 0), four);
  // q itself has label 0 but is excluded, so zero is the answer.
  EXPECT_EQ(t->HitLabel(q, 0), zero) << "itself excluded";
  EXPECT_EQ(t->HitLabel(q, 9), nullptr);
  // With no labels, the template passes an empty span and gets null.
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
  // The null pointer and the unfiled space are not counted.
  EXPECT_EQ(t->Remove(s, nullptr, NewUnassignedSpace(0, 0, 1, 1)), 1);
  EXPECT_EQ(t->Remove(s), 0);

  // The null pointer is skipped, and s ends up filed twice.
  t->Add(s, nullptr);
  t->Add(s);
  EXPECT_EQ(t->Size(), 2);
  t->Clear();
  EXPECT_EQ(t->Size(), 0);
  EXPECT_TRUE(t->Hits(NewUnassignedSpace(0, 0, 100, 100)).empty());
  // After Clear, the tree still takes spaces.
  t->Add(s);
  EXPECT_EQ(t->Hits(NewUnassignedSpace(0, 0, 100, 100)).size(), 1u);
}

TEST(TreeTest, ARetiredSpaceStaysOut) {
  auto t = *NewTree();
  auto other = *NewTree();
  auto s = NewUnassignedSpace(0, 0, 4, 4);
  t->Add(s);
  EXPECT_FALSE(s->Retired());
  EXPECT_EQ(t->Retire(s), 1);
  EXPECT_TRUE(s->Retired());
  // A second Retire finds nothing to remove.
  EXPECT_EQ(t->Retire(s), 0);
  EXPECT_EQ(t->Retire(nullptr), 0);
  // An update that comes after the removal files nothing, in any tree.
  EXPECT_TRUE(t->UpdateSpace(10, 10, 4, 4, s).has_value());
  EXPECT_TRUE(other->UpdateSpace(10, 10, 4, 4, s).has_value());
  EXPECT_EQ(t->Size(), 0);
  EXPECT_EQ(other->Size(), 0);
  EXPECT_EQ(s->GetPos(), (std::pair<double, double>{0, 0}));
}

TEST(TreeTest, UpdateSpacesMovesSeveralInOneChange) {
  auto t = *NewTree();
  auto a = NewUnassignedSpace(0, 0, 1, 1);
  auto b = NewUnassignedSpace(0, 0, 1, 1);
  auto gone = NewUnassignedSpace(0, 0, 1, 1);
  t->Add(a, gone);
  ASSERT_EQ(t->Retire(gone), 1);
  // a appears twice, b is not filed, and gone is already retired.
  const Tree::Placement moves[] = {
      {50, 50, 4, 4, a}, {60, 60, 2, 2, b}, {70, 70, 2, 2, gone}, {52, 52, 4, 4, a}};
  ASSERT_TRUE(t->UpdateSpaces(moves).has_value()) << "the same space twice is fine";
  EXPECT_EQ(a->GetPos(), (std::pair<double, double>{52, 52})) << "the last placement wins";
  EXPECT_EQ(b->GetPos(), (std::pair<double, double>{60, 60})) << "an unfiled space is filed";
  // Each move deletes before inserting, so a is filed once despite two placements.
  EXPECT_EQ(t->Size(), 2) << "each filed once, the retired one not at all";
  EXPECT_EQ(t->Hits(NewUnassignedSpace(53, 53, 1, 1)), std::vector<SpacePtr>{a});
  EXPECT_EQ(t->Hits(NewUnassignedSpace(61, 61, 1, 1)), std::vector<SpacePtr>{b});
  EXPECT_EQ(gone->GetPos(), (std::pair<double, double>{0, 0}));

  const Tree::Placement withNil[] = {{10, 10, 1, 1, a}, {20, 20, 1, 1, nullptr}};
  // The null in the second placement stops the whole call, including the valid first one.
  auto err = t->UpdateSpaces(withNil);
  ASSERT_FALSE(err.has_value());
  EXPECT_EQ(err.error().Text(), "Input space was nil");
  EXPECT_EQ(a->GetPos(), (std::pair<double, double>{52, 52})) << "nothing changed";
  // An empty span succeeds.
  EXPECT_TRUE(t->UpdateSpaces({}).has_value());
}

TEST(TreeTest, UpdateLabelRefilesInDefTree) {
  auto s = NewLabeledSpace(1000, 1000, 5, 5, 1);
  auto probe = NewUnassignedSpace(999, 999, 10, 10);
  UpdateSpace(1000, 1000, 5, 5, s);
  // HitLabel reads each hit's label as it searches, so the new label 6 is found at once.
  s->UpdateLabel(6);
  EXPECT_EQ(DefTree()->HitLabel(probe, 6), s);
  EXPECT_EQ(Hits(probe).size(), 1u);
  DefTree()->Remove(s);
  EXPECT_TRUE(Hits(probe).empty());
}

// Searches of a tree that goes from empty to filed and back, through every
// kind of change, each change made on one task and searched on another: a
// change that leaves the searches thinking the tree empty loses its hits.
TEST(TreeTest, SearchesSeeChangesToAndFromEmpty) {
  auto t = *NewTree();
  auto s = NewLabeledSpace(10, 10, 4, 4, 3);
  auto probe = NewUnassignedSpace(9, 9, 8, 8);
  struct Step {
    const char* what;
    std::function<void()> change;
    std::size_t hits;
  } steps[] = {
      {"empty", [] {}, 0},
      {"update files", [&] { ASSERT_TRUE(t->UpdateSpace(11, 11, 4, 4, s).has_value()); }, 1},
      {"remove", [&] { t->Remove(s); }, 0},
      {"add", [&] { t->Add(s); }, 1},
      {"clear", [&] { t->Clear(); }, 0},
      {"add twice", [&] { t->Add(s, s); }, 2},
      {"remove both", [&] { EXPECT_EQ(t->Remove(s, s), 2); }, 0},
  };
  // Both channels have no buffer, so each change and its search take strict turns.
  task::Chan<int> changed(0);
  task::Chan<std::size_t> seen(0);
  task::Done finished;
  task::Spawn([&] {
    // The buffer starts with a stale entry.
    std::vector<SpacePtr> out{probe};
    while (changed.Recv()) {
      t->HitsInto(probe, out);
      const bool labelled = t->HitLabel(probe, 3) != nullptr;
      // 99 flags that HitsInto and HitLabel disagree about whether anything is filed. Both take
      // the empty-tree shortcut.
      seen.Send(labelled == !out.empty() ? out.size() : 99);
    }
    finished.Fire();
  });
  for (const auto& step : steps) {
    step.change();
    changed.Send(1);
    EXPECT_EQ(seen.Recv(), step.hits) << step.what;
  }
  // Closing the channel ends the searcher's loop, and finished.Wait holds the test until the
  // searcher has exited.
  changed.Close();
  finished.Wait();
}

// Many tasks add, move, relabel, remove and query one tree at once.
TEST(TreeTest, ConcurrentChangesAndQueries) {
  auto t = *NewTree();
  constexpr int kWorkers = 8;
  // What each worker keeps filed: the spaces it did not remove.
  std::vector<std::vector<SpacePtr>> kept(kWorkers);
  task::WaitGroup wg;
  wg.Add(kWorkers);
  for (int w = 0; w < kWorkers; ++w) {
    task::Spawn([&, w] {
      std::vector<SpacePtr> mine;
      for (int i = 0; i < 200; ++i) {
        // Label i%3 and CID w+1 match NewFullSpace's (x, y, w, h, label, cid) order.
        auto s = NewFullSpace(w * 10.0 + i % 7, i % 11, 4, 4, i % 3, w + 1);
        t->Add(s);
        mine.push_back(s);
        EXPECT_TRUE(t->UpdateSpace(i % 13, w * 3.0, 4, 4, s).has_value());
        s->SetLabel(i % 5);
        // Even while other workers change the tree, Hits never returns the query itself.
        for (const auto& h : t->Hits(s)) EXPECT_NE(h, s);
        t->HitLabel(s, 1, 2);
        if (i % 2 == 0) {
          // For even i, this removes mine[i/2]: i from 0 to 198 removes mine[0..99], which is why
          // the last 100 are kept.
          EXPECT_EQ(t->Remove(mine[i / 2]), 1);
        }
      }
      kept[w].assign(mine.begin() + 100, mine.end());
      wg.Done();
    });
  }
  wg.Wait();
  // 8 workers × 100 kept = 800.
  EXPECT_EQ(t->Size(), kWorkers * 100);
  // Exactly the kept spaces are filed, each once.
  for (const auto& spaces : kept) {
    // Each kept space is removed exactly once, which shows no entry was lost or duplicated.
    for (const auto& s : spaces) EXPECT_EQ(t->Remove(s), 1);
  }
  EXPECT_EQ(t->Size(), 0);
}

}  // namespace
}  // namespace vorn::collision
