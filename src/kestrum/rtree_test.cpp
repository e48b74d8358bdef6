/*
 * Tests the box geometry and the R-tree. TreePeer is a friend of Rtree: it reads the private nodes
 * to check the tree's invariants and to report the root's layout. These are parent links, levels,
 * fan-out, exact inner boxes and the object count. Every test box comes from mk with z spanning 0
 * to 1, so a box's volume equals its area. The tests drive the tree only through Insert, Delete
 * and the searches. After each step they compare Size, the Check result or the search results with
 * what they stored.
 */
#include "kestrum/rtree.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace kestrum {

// Reads the tree's nodes to check its invariants.
struct TreePeer {
  template <class T>
  static std::string Check(const Rtree<T>& t) {
    // Each broken invariant appends a message ending in "; ", so an empty string means every check
    // passed.
    std::string err;
    std::int64_t objects = 0;
    if (t.root_->parent != nullptr) err += "root has a parent; ";
    // insert raises height_ when the root splits and Delete lowers it when the root collapses; the
    // root's level must follow both.
    if (t.root_->level != t.height_) err += "height differs from the root's level; ";
    // Delete replaces a one-child inner root with that child, and insert builds a new root with
    // two entries, so an inner root holds at least two.
    if (!t.root_->leaf && t.root_->entries.size() < 2) err += "inner root with fewer than 2; ";
    checkNode(t, *t.root_, err, objects);
    // Size counts Inserts minus successful Deletes, while objects counts leaf entries; refiling
    // condensed nodes must not change either.
    if (objects != t.Size()) err += "size differs from the stored objects; ";
    return err;
  }

  template <class T>
  static std::vector<std::size_t> RootChildSizes(const Rtree<T>& t) {
    // Leaf entries carry no child, so this is empty when the root is a leaf.
    std::vector<std::size_t> out;
    for (const auto& e : t.root_->entries) {
      if (e.child) out.push_back(e.child->entries.size());
    }
    return out;
  }

  // Index of the root entry whose leaf holds obj (height-2 trees).
  template <class T>
  static std::size_t RootChildHolding(const Rtree<T>& t, const T& obj) {
    for (std::size_t i = 0; i < t.root_->entries.size(); ++i) {
      if (Rtree<T>::holds(*t.root_->entries[i].child, obj)) return i;
    }
    // Returns the entry count to mean that no child holds obj.
    return t.root_->entries.size();
  }

  template <class T>
  static std::size_t RootEntries(const Rtree<T>& t) {
    return t.root_->entries.size();
  }

  template <class T>
  static bool RootIsLeaf(const Rtree<T>& t) {
    return t.root_->leaf;
  }

  template <class T>
  static std::string RootText(const Rtree<T>& t) {
    return t.root_->String();
  }

 private:
  template <class T, class N>
  static void checkNode(const Rtree<T>& t, const N& n, std::string& err, std::int64_t& objects) {
    // Only the MaxChildren bound is checked here; nodes below MinChildren are not reported.
    if (static_cast<std::int64_t>(n.entries.size()) > t.MaxChildren) err += "overfull node; ";
    if (n.leaf) {
      // Leaves sit at level 1 and each inner node one level above its children, so every leaf lies
      // at the same depth.
      if (n.level != 1) err += "leaf off level 1; ";
      for (const auto& e : n.entries) {
        if (e.child) err += "leaf entry with a child; ";
        ++objects;
      }
      return;
    }
    for (const auto& e : n.entries) {
      if (!e.child) {
        err += "inner entry without a child; ";
        continue;
      }
      if (e.child->parent != &n) err += "child does not point back to its parent; ";
      if (e.child->level != n.level - 1) err += "child level is not one below; ";
      // The stored box must equal the tight cover of the child's entries exactly, as adjust and
      // condense recompute it.
      const auto box = Rtree<T>::nodeBox(*e.child);
      if (box.p.x != e.bb.p.x || box.p.y != e.bb.p.y || box.p.z != e.bb.p.z ||
          box.q.x != e.bb.q.x || box.q.y != e.bb.q.y || box.q.z != e.bb.q.z) {
        err += "stale inner box; ";
      }
      checkNode(t, *e.child, err, objects);
    }
  }
};

namespace {

struct Thing {
  Rect box;
  Rect Bounds() const { return box; }
};
using Handle = std::shared_ptr<Thing>;

Rect mk(double x, double y, double w, double h) {
  // A w by h box at (x, y) with z from 0 to 1, so Volume is w*h. mk takes the box even when err is
  // set.
  return NewRect({x, y, 0}, w, h, 1).rect;
}

Handle thing(double x, double y, double w = 1, double h = 1) {
  // Handles compare by pointer, so two things with equal boxes are still distinct objects.
  return std::make_shared<Thing>(Thing{mk(x, y, w, h)});
}

TEST(RectTest, GeometryAndText) {
  const Rect a = mk(0, 0, 10, 10);
  // Intersect leaves out boxes that only touch, while Contains counts shared faces as inside.
  EXPECT_FALSE(Intersect(a, mk(10, 0, 5, 5))) << "shared edge";
  EXPECT_FALSE(Intersect(a, mk(10, 10, 5, 5))) << "shared corner";
  EXPECT_TRUE(Intersect(a, mk(9.5, 9.5, 5, 5)));
  EXPECT_TRUE(Contains(a, mk(0, 0, 10, 10))) << "shared faces";
  EXPECT_TRUE(Contains(a, mk(5, 5, 5, 5)));
  // The far x is 5 + 5.5 = 10.5, past a's far x of 10.
  EXPECT_FALSE(Contains(a, mk(5, 5, 5.5, 5)));
  // mk(1, 2, 3, 4) spans [1, 4]x[2, 6]x[0, 1], so its volume is 3*4*1 = 12.
  EXPECT_EQ(Volume(mk(1, 2, 3, 4)), 12);
  EXPECT_EQ(mk(1, 2, 3, 4).String(), "[1.00, 4.00]x[2.00, 6.00]x[0.00, 1.00]");
}

TEST(RectTest, ImproperDistances) {
  struct Case {
    double lx, ly, lz, want;
  } cases[] = {{0, 1, 1, 0}, {1, -2, 1, -2}, {1, 1, -3, -3}, {-1, -2, 1, -1}};
  for (const auto& c : cases) {
    auto r = NewRect({1, 1, 1}, c.lx, c.ly, c.lz);
    ASSERT_TRUE(r.err.has_value()) << c.lx << " " << c.ly << " " << c.lz;
    EXPECT_EQ(r.err->Dist, c.want);
    EXPECT_EQ(r.err->Text(), "kestrum: improper distance");
  }
  EXPECT_FALSE(NewRect({0, 0, 0}, 1, 1, 1).err.has_value());
}

// A stored object with a text of its own.
struct Named {
  Rect box;
  std::string name;
  Rect Bounds() const { return box; }
  std::string String() const { return name; }
};

TEST(RtreeTest, NodeAndEntryTexts) {
  using N = std::shared_ptr<Named>;
  auto named = [](double x, double y, std::string name) {
    return std::make_shared<Named>(Named{mk(x, y, 1, 1), std::move(name)});
  };
  // With limits 2/3, the fourth insert puts four entries in the leaf root and splits it.
  Rtree<N> t(2, 3);
  EXPECT_EQ(TreePeer::RootText(t), "node{leaf: true, entries: []}");
  auto a = named(0, 0, "a"), b = named(1, 0, "b"), c = named(100, 100, "c"),
       d = named(101, 100, "d");
  t.Insert(a);
  t.Insert(c);
  EXPECT_EQ(TreePeer::RootText(t),
            "node{leaf: true, entries: [entry{bb: [0.00, 1.00]x[0.00, 1.00]x[0.00, 1.00], obj: a} "
            "entry{bb: [100.00, 101.00]x[100.00, 101.00]x[0.00, 1.00], obj: c}]}");
  t.Insert(b);
  // The seeds are a and d, whose cover wastes 102*101 - 2 = 10300, the most of any pair. c
  // enlarges d's group by 1 against 10200 for a's, so c follows d and prints after it.
  t.Insert(d);  // splits the root into {a, b} and {d, c}
  EXPECT_EQ(TreePeer::RootText(t),
            "node{leaf: false, entries: ["
            "entry{bb: [0.00, 2.00]x[0.00, 1.00]x[0.00, 1.00], child: node{leaf: true, entries: ["
            "entry{bb: [0.00, 1.00]x[0.00, 1.00]x[0.00, 1.00], obj: a} "
            "entry{bb: [1.00, 2.00]x[0.00, 1.00]x[0.00, 1.00], obj: b}]}} "
            "entry{bb: [100.00, 102.00]x[100.00, 101.00]x[0.00, 1.00], child: node{leaf: true, "
            "entries: [entry{bb: [101.00, 102.00]x[100.00, 101.00]x[0.00, 1.00], obj: d} "
            "entry{bb: [100.00, 101.00]x[100.00, 101.00]x[0.00, 1.00], obj: c}]}}]}");
  // Objects without a text of their own print as their address.
  Rtree<Handle> plain(20, 40);
  auto p = thing(0, 0);
  plain.Insert(p);
  EXPECT_EQ(TreePeer::RootText(plain),
            "node{leaf: true, entries: [entry{bb: [0.00, 1.00]x[0.00, 1.00]x[0.00, 1.00], obj: " +
                fmt::format("{}", static_cast<const void*>(p.get())) + "}]}");
}

TEST(RtreeTest, EmptyAndMissingSearches) {
  Rtree<Handle> t(20, 40);
  EXPECT_TRUE(t.SearchIntersect(mk(0, 0, 100, 100)).empty());
  EXPECT_EQ(t.String(), "(*Rtree)");
  auto a = thing(0, 0);
  t.Insert(a);
  // The box [1, 6]x[0, 5] meets a only along x = 1.
  EXPECT_TRUE(t.SearchIntersect(mk(1, 0, 5, 5)).empty()) << "touching only";
  // Delete finds the leaf through the box but matches entries by handle, so this new handle
  // removes nothing.
  EXPECT_FALSE(t.Delete(thing(0, 0))) << "an equal box is not the same object";
  EXPECT_EQ(t.Size(), 1);
}

TEST(RtreeTest, DegenerateLimitsStillStoreAndFind) {
  // Limits this small can leave nodes above MaxChildren or make the tree tall, so only search and
  // delete results are checked, not Check.
  for (auto limits : {std::pair<std::int64_t, std::int64_t>{0, 0}, {1, 1}, {0, 2}}) {
    Rtree<Handle> t(limits.first, limits.second);
    std::vector<Handle> hs;
    for (int i = 0; i < 12; ++i) {
      hs.push_back(thing(i * 2.0, 0));
      t.Insert(hs.back());
    }
    // The box [-1, 99]x[-1, 2] covers all twelve boxes, whose x runs from 0 to 23.
    EXPECT_EQ(t.SearchIntersect(mk(-1, -1, 100, 3)).size(), 12u) << limits.second;
    for (auto& h : hs) EXPECT_TRUE(t.Delete(h)) << limits.second;
    EXPECT_EQ(t.Size(), 0);
  }
}

// With limits 20/40 the 41st insert splits the leaf root, and MinChildren keeps each half at 20 or
// more. That gives 20 and 21; the 42nd insert joins one half.
TEST(RtreeTest, SplitTable) {
  struct Case {
    int inserts;
    std::int64_t height;
    std::vector<std::size_t> leafSizes;  // sorted; empty when the root is a leaf
  } cases[] = {
      {40, 1, {}},
      {41, 2, {20, 21}},
      {42, 2, {20, 22}},
  };
  for (const auto& c : cases) {
    Rtree<Handle> t(20, 40);
    // x steps by 2 while (i*7) % 13 scatters y, so the boxes never overlap along x.
    for (int i = 0; i < c.inserts; ++i) t.Insert(thing(i * 2.0, (i * 7) % 13));
    EXPECT_EQ(t.Height(), c.height) << c.inserts;
    EXPECT_EQ(t.Size(), c.inserts);
    auto sizes = TreePeer::RootChildSizes(t);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, c.leafSizes) << c.inserts;
    EXPECT_EQ(TreePeer::Check(t), "");
  }
}

TEST(RtreeTest, SplitSeparatesTheFarthestPair) {
  // Small limits: four boxes in two clusters split into the two clusters.
  Rtree<Handle> t(2, 3);
  auto a = thing(0, 0), b = thing(1, 0), c = thing(100, 100), d = thing(101, 100);
  // Insertion order a, c, b, d is the one NodeAndEntryTexts traces, so the seeds are a and d.
  for (auto& h : {a, c, b, d}) t.Insert(h);
  ASSERT_EQ(t.Height(), 2);
  EXPECT_EQ(TreePeer::RootChildSizes(t), (std::vector<std::size_t>{2, 2}));
  auto left = t.SearchIntersect(mk(-1, -1, 5, 5));
  // Results come in depth-first order: the left group is the root's first entry, and a was placed
  // there before b.
  EXPECT_EQ(left, (std::vector<Handle>{a, b}));
}

TEST(RtreeTest, ChoosesSmallerThenFirstAmongEqualEnlargement) {
  // With limits 2/3, inserting a, b, c, d splits the root into {a, c} and
  // {b, d}. A probe inside both groups' boxes enlarges neither: the smaller
  // group wins, and between groups of equal size the first one.
  struct Case {
    const char* name;
    Rect a, b;
    std::size_t want;
  } cases[] = {
      {"smaller box wins", mk(0, 0, 100, 100), mk(10, 10, 10, 10), 1},
      {"first of equals wins", mk(0, 0, 30, 30), mk(0, 0, 30, 30), 0},
  };
  for (const auto& c : cases) {
    Rtree<Handle> t(2, 3);
    // Inserting a, b, a, b fills both groups with copies of the same boxes.
    for (const auto& r : {c.a, c.b, c.a, c.b}) t.Insert(std::make_shared<Thing>(Thing{r}));
    ASSERT_EQ(t.Height(), 2) << c.name;
    // [12, 13]x[12, 13] lies inside both groups' boxes in both cases, so neither enlarges. The
    // tie-break decides: 100 beats 10000 in the first case, and the first index wins in the
    // second.
    auto probe = thing(12, 12);
    t.Insert(probe);
    EXPECT_EQ(TreePeer::RootChildHolding(t, probe), c.want) << c.name;
    EXPECT_EQ(TreePeer::Check(t), "") << c.name;
  }
}

TEST(RtreeTest, DuplicatesAndDeleteAll) {
  Rtree<Handle> t(20, 40);
  auto a = thing(5, 5);
  t.Insert(a);
  // Inserting one handle twice makes two entries, and each Delete removes one of them.
  t.Insert(a);
  EXPECT_EQ(t.Size(), 2);
  EXPECT_EQ(t.SearchIntersect(mk(0, 0, 10, 10)).size(), 2u);
  EXPECT_TRUE(t.Delete(a));
  EXPECT_TRUE(t.Delete(a));
  EXPECT_FALSE(t.Delete(a));
  EXPECT_EQ(t.Size(), 0);

  std::vector<Handle> hs;
  // A 50 by 40 grid with spacing 3, so the unit boxes never touch.
  for (int i = 0; i < 2000; ++i) hs.push_back(thing(i % 50 * 3, i / 50 * 3));
  for (auto& h : hs) t.Insert(h);
  // With at most 40 entries per node, two levels hold 1600 objects, fewer than 2000.
  EXPECT_GE(t.Height(), 3);
  std::mt19937_64 rng(7);
  std::shuffle(hs.begin(), hs.end(), rng);
  for (auto& h : hs) ASSERT_TRUE(t.Delete(h));
  EXPECT_EQ(t.Size(), 0);
  // Emptying the tree collapses it back to a single empty leaf at height 1.
  EXPECT_EQ(t.Height(), 1);
  EXPECT_TRUE(TreePeer::RootIsLeaf(t));
  EXPECT_EQ(TreePeer::RootEntries(t), 0u);
  // The 41st insert splits the root again, so the emptied tree behaves like a new one.
  for (int i = 0; i < 41; ++i) t.Insert(thing(i, 0));
  EXPECT_EQ(t.Height(), 2);
  EXPECT_EQ(TreePeer::Check(t), "");
}

TEST(RtreeTest, RootDescendsAfterDeletionAndGrowsAgain) {
  // With at most 4 entries per node, two levels hold 16 objects, so 30 objects need at least
  // three.
  Rtree<Handle> t(2, 4);
  std::vector<Handle> hs;
  for (int i = 0; i < 30; ++i) hs.push_back(thing(i * 3, 0));
  for (auto& h : hs) t.Insert(h);
  const auto tall = t.Height();
  ASSERT_GE(tall, 3);
  // Deleting 28 of 30 leaves two objects. condense refiles underfull nodes whole, and the root
  // drops levels as it keeps one child.
  for (int i = 0; i < 28; ++i) {
    ASSERT_TRUE(t.Delete(hs[i]));
    ASSERT_EQ(TreePeer::Check(t), "") << i;
  }
  EXPECT_LT(t.Height(), tall);
  for (int i = 0; i < 28; ++i) {
    t.Insert(hs[i]);
    ASSERT_EQ(TreePeer::Check(t), "") << i;
  }
  EXPECT_EQ(t.Size(), 30);
}

// Thousands of inserts, deletes and moves, each checked against a plain list.
TEST(RtreeTest, RandomizedAgainstBruteForce) {
  for (auto limits : {std::pair<std::int64_t, std::int64_t>{20, 40}, {2, 5}, {3, 6}}) {
    Rtree<Handle> t(limits.first, limits.second);
    std::vector<Handle> stored;
    // Each limit pair has its own seed, so every run repeats exactly.
    std::mt19937_64 rng(1234 + limits.first);
    std::uniform_real_distribution<double> pos(0, 500), len(0.5, 40);
    auto query = [&](const Rect& q) {
      auto got = t.SearchIntersect(q);
      std::vector<Handle> want;
      for (auto& h : stored) {
        if (Intersect(h->box, q)) want.push_back(h);
      }
      // The tree answers in depth-first order, so both lists are sorted by address before they are
      // compared.
      auto byAddr = [](const Handle& a, const Handle& b) { return a.get() < b.get(); };
      std::sort(got.begin(), got.end(), byAddr);
      std::sort(want.begin(), want.end(), byAddr);
      return got == want;
    };
    for (int step = 0; step < 4000; ++step) {
      // Values 0 to 4 insert, 5 to 7 delete and 8 to 9 move an object; an empty list always
      // inserts.
      const auto op = rng() % 10;
      if (op < 5 || stored.empty()) {
        auto h = thing(pos(rng), pos(rng), len(rng), len(rng));
        t.Insert(h);
        stored.push_back(h);
      } else if (op < 8) {
        const auto i = rng() % stored.size();
        ASSERT_TRUE(t.Delete(stored[i])) << step;
        stored.erase(stored.begin() + static_cast<std::ptrdiff_t>(i));
      } else {
        auto& h = stored[rng() % stored.size()];
        // Delete comes before the box changes, since Delete searches with the object's current box
        // while the tree keeps the box it read at insertion.
        ASSERT_TRUE(t.Delete(h)) << step;
        h->box = mk(pos(rng), pos(rng), len(rng), len(rng));
        t.Insert(h);
      }
      ASSERT_EQ(t.Size(), static_cast<std::int64_t>(stored.size()));
      ASSERT_EQ(TreePeer::Check(t), "") << "step " << step;
      // Query sides run from 1.5 to 120, so hits range from none to many.
      ASSERT_TRUE(query(mk(pos(rng), pos(rng), len(rng) * 3, len(rng) * 3))) << "step " << step;
    }
    // Every stored box lies within 0 to 540, inside [-1, 999], so this query must return every
    // stored object.
    ASSERT_TRUE(query(mk(-1, -1, 1000, 1000)));
  }
}

}  // namespace
}  // namespace kestrum
