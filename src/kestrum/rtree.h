// Rtree: a Guttman R-tree with the quadratic split over three-dimensional boxes.
//
//   kestrum::Rtree<std::shared_ptr<Thing>> tree(20, 40);
//   tree.Insert(thing);                       // reads thing->Bounds() once
//   auto found = tree.SearchIntersect(box);   // depth-first entry order
//   tree.Delete(thing);                       // true when an entry was removed
//
// T is a handle to the stored object (a pointer or a smart pointer) whose
// object answers Bounds() with its current box; two handles name the same
// object when they compare equal. The tree keeps the box it read at insertion:
// to move an object, delete it, change its box, insert it again.
//
// The tree has no lock of its own: its owner serialises changes and keeps
// readers out while one runs. The only lock is the process-wide split lock,
// held while a split picks its two seeds.
#pragma once

#include <cmath>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "kestrum/rect.h"

namespace kestrum {

// Anything the tree can store: a handle whose object reports its box.
template <class T>
concept Spatial = std::equality_comparable<T> && requires(const T& t) {
  { t->Bounds() } -> std::convertible_to<Rect>;
};

// The lock shared by every tree of the process, taken while a split picks its seeds.
std::mutex& SplitMutex();

struct TreePeer;

template <Spatial T>
class Rtree {
 public:
  // An empty tree: a leaf root with room for maxChildren entries.
  Rtree(std::int64_t minChildren, std::int64_t maxChildren)
      : MinChildren(minChildren), MaxChildren(maxChildren), root_(newNode(nullptr, true, 1)) {
    root_->entries.reserve(static_cast<std::size_t>(std::max<std::int64_t>(maxChildren, 0)));
  }

  Rtree(Rtree&&) noexcept = default;
  Rtree& operator=(Rtree&&) noexcept = default;

  // Files obj under the box obj->Bounds() gives now.
  void Insert(const T& obj) {
    insert(Entry{static_cast<Rect>(obj->Bounds()), nullptr, obj}, 1);
    ++size_;
  }

  // Removes one entry of obj (the last of its leaf), found through obj's
  // current box. False when no entry of obj is reachable that way.
  bool Delete(const T& obj) {
    const Rect bb = obj->Bounds();
    Node* leaf = findLeaf(root_.get(), obj, bb);
    if (leaf == nullptr) return false;
    auto& es = leaf->entries;
    std::size_t i = es.size();
    while (i > 0 && !(es[i - 1].obj == obj)) --i;
    if (i == 0) return false;
    es.erase(es.begin() + static_cast<std::ptrdiff_t>(i - 1));
    condense(leaf);
    --size_;
    while (!root_->leaf && root_->entries.size() == 1) {
      std::unique_ptr<Node> child = std::move(root_->entries[0].child);
      child->parent = nullptr;
      root_ = std::move(child);
      height_ = root_->level;
    }
    return true;
  }

  // Every stored object whose box intersects bb, in depth-first entry order.
  std::vector<T> SearchIntersect(const Rect& bb) const {
    std::vector<T> out;
    search(*root_, bb, out);
    return out;
  }

  // Calls fn(obj) (or fn(obj, box), box being the one the tree files obj
  // under) for each object SearchIntersect would list, in the same order,
  // until fn returns true.
  template <class Fn>
  void VisitIntersect(const Rect& bb, Fn&& fn) const {
    visit(*root_, bb, fn);
  }

  std::int64_t Size() const { return size_; }
  std::int64_t Height() const { return height_; }
  std::string String() const { return "(*Rtree)"; }

  std::int64_t MinChildren;
  std::int64_t MaxChildren;

 private:
  friend struct TreePeer;

  struct Node;
  struct Entry {
    Rect bb;
    std::unique_ptr<Node> child;  // inner nodes only
    T obj{};                      // leaves only

    // "entry{bb: <box>, child: <node>}", or "entry{bb: <box>, obj: <object>}"
    // in a leaf; an object prints its own String() when it has one, else
    // its address. For debugging only.
    std::string String() const {
      if (child) return "entry{bb: " + bb.String() + ", child: " + child->String() + "}";
      return "entry{bb: " + bb.String() + ", obj: " + objectText(obj) + "}";
    }
  };
  struct Node {
    Node* parent = nullptr;
    bool leaf = false;
    std::int64_t level = 1;
    std::vector<Entry> entries;

    // "node{leaf: <true|false>, entries: [<entry> <entry> ...]}".
    std::string String() const {
      std::string out = leaf ? "node{leaf: true, entries: [" : "node{leaf: false, entries: [";
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ' ';
        out += entries[i].String();
      }
      return out + "]}";
    }
  };

  static std::string objectText(const T& obj) {
    if constexpr (requires { std::string(obj->String()); }) {
      return obj->String();
    } else {
      char addr[32];
      std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(&*obj));
      return addr;
    }
  }

  static std::unique_ptr<Node> newNode(Node* parent, bool leaf, std::int64_t level) {
    auto n = std::make_unique<Node>();
    n->parent = parent;
    n->leaf = leaf;
    n->level = level;
    return n;
  }

  static Rect nodeBox(const Node& n) {
    if (n.entries.empty()) return Rect{};
    Rect r = n.entries[0].bb;
    for (std::size_t i = 1; i < n.entries.size(); ++i) Enlarge(r, n.entries[i].bb);
    return r;
  }

  bool overfull(const Node& n) const {
    return static_cast<std::int64_t>(n.entries.size()) > MaxChildren;
  }

  Node* chooseNode(Node* n, const Rect& bb, std::int64_t level) const {
    while (!n->leaf && n->level != level) {
      // The first entry stands in when no enlargement compares (NaN boxes).
      std::size_t best = 0;
      double bestDiff = std::numeric_limits<double>::max();
      bool chosen = false;
      for (std::size_t i = 0; i < n->entries.size(); ++i) {
        const Rect& ebb = n->entries[i].bb;
        const double d = Volume(BoundingBox(ebb, bb)) - Volume(ebb);
        if (d < bestDiff ||
            (chosen && d == bestDiff && Volume(ebb) < Volume(n->entries[best].bb))) {
          bestDiff = d;
          best = i;
          chosen = true;
        }
      }
      n = n->entries[best].child.get();
    }
    return n;
  }

  void insert(Entry e, std::int64_t level) {
    Node* n = chooseNode(root_.get(), e.bb, level);
    if (e.child) e.child->parent = n;
    n->entries.push_back(std::move(e));
    std::unique_ptr<Node> sibling;
    if (overfull(*n)) sibling = split(*n);
    sibling = adjust(n, std::move(sibling));
    if (sibling) {
      ++height_;
      auto r = newNode(nullptr, false, height_);
      root_->parent = r.get();
      sibling->parent = r.get();
      const Rect oldBox = nodeBox(*root_);
      const Rect sibBox = nodeBox(*sibling);
      r->entries.push_back(Entry{oldBox, std::move(root_), T{}});
      r->entries.push_back(Entry{sibBox, std::move(sibling), T{}});
      root_ = std::move(r);
    }
  }

  // Refreshes the boxes from n up to the root, filing split halves in their
  // parents; hands back a sibling of the root when the root itself split.
  std::unique_ptr<Node> adjust(Node* n, std::unique_ptr<Node> nn) {
    while (n != root_.get()) {
      Node* parent = n->parent;
      for (auto& pe : parent->entries) {
        if (pe.child.get() == n) {
          pe.bb = nodeBox(*n);
          break;
        }
      }
      if (nn) {
        nn->parent = parent;
        const Rect nnBox = nodeBox(*nn);
        parent->entries.push_back(Entry{nnBox, std::move(nn), T{}});
        if (overfull(*parent)) nn = split(*parent);
      }
      n = parent;
    }
    return nn;
  }

  // Quadratic split: n keeps the left group, the new node holds the right one.
  std::unique_ptr<Node> split(Node& n) {
    // Only a tree made with fewer than one child per node gets here with a
    // single entry; it has nothing to split.
    if (n.entries.size() < 2) return nullptr;
    std::size_t s1 = 0, s2 = 1;
    {
      std::lock_guard lock(SplitMutex());
      double worst = -1;
      for (std::size_t i = 0; i < n.entries.size(); ++i) {
        for (std::size_t j = i + 1; j < n.entries.size(); ++j) {
          const Rect& a = n.entries[i].bb;
          const Rect& b = n.entries[j].bb;
          const double waste = Volume(BoundingBox(a, b)) - Volume(a) - Volume(b);
          if (waste > worst) {
            worst = waste;
            s1 = i;
            s2 = j;
          }
        }
      }
    }
    std::vector<Entry> all = std::move(n.entries);
    std::vector<Entry> rest;
    rest.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (i != s1 && i != s2) rest.push_back(std::move(all[i]));
    }
    auto right = newNode(n.parent, n.leaf, n.level);
    n.entries.clear();
    n.entries.reserve(all.size());
    right->entries.reserve(all.size());
    auto place = [](Node& g, Rect& gbb, Entry e) {
      if (e.child) e.child->parent = &g;
      if (g.entries.empty()) {
        gbb = e.bb;
      } else {
        Enlarge(gbb, e.bb);
      }
      g.entries.push_back(std::move(e));
    };
    Rect lbb, rbb;
    place(n, lbb, std::move(all[s1]));
    place(*right, rbb, std::move(all[s2]));

    const auto minSize = MinChildren;
    while (!rest.empty()) {
      const double lSize = Volume(lbb), rSize = Volume(rbb);
      std::size_t pick = 0;
      double bestDiff = -1;
      for (std::size_t i = 0; i < rest.size(); ++i) {
        const double d1 = Volume(BoundingBox(lbb, rest[i].bb)) - lSize;
        const double d2 = Volume(BoundingBox(rbb, rest[i].bb)) - rSize;
        const double diff = std::fabs(d1 - d2);
        if (diff > bestDiff) {
          bestDiff = diff;
          pick = i;
        }
      }
      const auto remaining = static_cast<std::int64_t>(rest.size());
      const auto nl = static_cast<std::int64_t>(n.entries.size());
      const auto nr = static_cast<std::int64_t>(right->entries.size());
      bool toLeft;
      if (remaining + nl <= minSize) {
        toLeft = true;
      } else if (remaining + nr <= minSize) {
        toLeft = false;
      } else {
        const Rect& ebb = rest[pick].bb;
        const double dl = Volume(BoundingBox(lbb, ebb)) - lSize;
        const double dr = Volume(BoundingBox(rbb, ebb)) - rSize;
        if (dl - dr < 0) {
          toLeft = true;
        } else if (dl - dr > 0) {
          toLeft = false;
        } else if (lSize - rSize < 0) {
          toLeft = true;
        } else if (lSize - rSize > 0) {
          toLeft = false;
        } else {
          toLeft = nl <= nr;
        }
      }
      Entry e = std::move(rest[pick]);
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(pick));
      if (toLeft) {
        place(n, lbb, std::move(e));
      } else {
        place(*right, rbb, std::move(e));
      }
    }
    return right;
  }

  static void search(const Node& n, const Rect& bb, std::vector<T>& out) {
    for (const auto& e : n.entries) {
      if (!Intersect(e.bb, bb)) continue;
      if (n.leaf) {
        out.push_back(e.obj);
      } else {
        search(*e.child, bb, out);
      }
    }
  }

  template <class Fn>
  static bool call(Fn& fn, const Entry& e) {
    if constexpr (std::is_invocable_v<Fn&, const T&, const Rect&>) {
      return fn(e.obj, e.bb);
    } else {
      return fn(e.obj);
    }
  }

  template <class Fn>
  static bool visit(const Node& n, const Rect& bb, Fn& fn) {
    for (const auto& e : n.entries) {
      if (!Intersect(e.bb, bb)) continue;
      if (n.leaf ? call(fn, e) : visit(*e.child, bb, fn)) return true;
    }
    return false;
  }

  static bool holds(const Node& n, const T& obj) {
    for (const auto& e : n.entries) {
      if (e.obj == obj) return true;
    }
    return false;
  }

  static Node* findLeaf(Node* n, const T& obj, const Rect& bb) {
    if (n->leaf) return n;
    for (auto& e : n->entries) {
      if (!Contains(e.bb, bb)) continue;
      Node* leaf = findLeaf(e.child.get(), obj, bb);
      if (leaf != nullptr && holds(*leaf, obj)) return leaf;
    }
    return nullptr;
  }

  // Walks from the leaf to the root, taking out underfull nodes and refiling
  // their entries whole at their old depth.
  void condense(Node* n) {
    std::vector<std::unique_ptr<Node>> aside;
    while (n != root_.get()) {
      Node* parent = n->parent;
      if (static_cast<std::int64_t>(n->entries.size()) < MinChildren) {
        auto& pes = parent->entries;
        std::size_t i = 0;
        while (i < pes.size() && pes[i].child.get() != n) ++i;
        if (i == pes.size()) throw std::logic_error("Failed to remove entry from parent");
        std::unique_ptr<Node> taken = std::move(pes[i].child);
        pes.erase(pes.begin() + static_cast<std::ptrdiff_t>(i));
        if (!taken->entries.empty()) aside.push_back(std::move(taken));
      } else {
        for (auto& pe : parent->entries) {
          if (pe.child.get() == n) {
            pe.bb = nodeBox(*n);
            break;
          }
        }
      }
      n = parent;
    }
    for (auto& node : aside) {
      const Rect box = nodeBox(*node);
      const std::int64_t level = node->level + 1;
      insert(Entry{box, std::move(node), T{}}, level);
    }
  }

  std::unique_ptr<Node> root_;
  std::int64_t size_ = 0;
  std::int64_t height_ = 1;
};

}  // namespace kestrum
