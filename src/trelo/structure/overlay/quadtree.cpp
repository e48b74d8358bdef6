/*
 * Keeps a dirty flag for each overlay cell in a tree that branches QuadSize ways per axis.
 * BuildQuadTree groups nodes by their integer-halved coordinates, round after round, filing each
 * one under its parent through addChild until a single root remains. setDirty climbs the parent
 * links and changes flags only as far as they need to change. GetDirtyLeavesInto descends only
 * into dirty subtrees, so finding dirty cells costs time close to the number of dirty cells rather
 * than the level's size.
 */
#include "trelo/structure/overlay/quadtree.h"

#include <map>
#include <utility>

#include "vorn/dlog/dlog.h"

namespace trelo::structure::overlay {

namespace {

// Indents deeper than this many bytes are not dumped.
constexpr std::size_t dumpCutoff = 128;

}  // namespace

void quadcell::addChild(std::unique_ptr<quadcell> child, std::int64_t qSize) {
  if (!child || qSize == 0) return;
  // Parity picks the quadrant: child (3, 4) under qSize 2 has an odd x and an even y, so it goes
  // top-right.
  const bool left = child->x % qSize == 0;
  const bool top = child->y % qSize == 0;
  std::unique_ptr<quadcell>* slot = nullptr;
  const char* name = nullptr;
  if (top) {
    slot = left ? &topLeft : &topRight;
    name = left ? "Overwritingtl " : "Overwritingtr ";
  } else {
    slot = left ? &bottomLeft : &bottomRight;
    name = left ? "Overwritingbl " : "Overwritingbr ";
  }
  // A taken quadrant is only logged; the move below still overwrites it and destroys the old
  // child.
  if (*slot) {
    vorn::dlog::Error(name, qSize, "parent", x, y, "for ", (*slot)->x, (*slot)->y, " with ",
                      child->x, child->y);
  }
  child->parent = this;
  *slot = std::move(child);
}

void quadcell::setDirty(bool d) {
  if (d) {
    bubbleDirty();
  } else {
    bubbleClean();
  }
}

void quadcell::bubbleDirty() {
  // Stopping at a node that is already dirty relies on a dirty node's ancestors being dirty too; a
  // stale clean ancestor above it is left clean.
  for (quadcell* q = this; q != nullptr && !q->isDirty(); q = q->parent) {
    q->dirty.store(true, std::memory_order_relaxed);
  }
}

void quadcell::bubbleClean() {
  // A node with a dirty child stays dirty, and so do all its ancestors, so the climb returns
  // instead of going on.
  for (quadcell* q = this; q != nullptr && q->isDirty(); q = q->parent) {
    for (const auto* c :
         {q->topLeft.get(), q->topRight.get(), q->bottomLeft.get(), q->bottomRight.get()}) {
      if (c != nullptr && c->isDirty()) return;
    }
    q->dirty.store(false, std::memory_order_relaxed);
  }
}

std::vector<std::optional<Point>> quadcell::GetDirtyLeaves(std::int64_t n) const {
  if (n < 0) n = 0;
  std::vector<Point> found(static_cast<std::size_t>(n));
  const auto k = GetDirtyLeavesInto(found);
  std::vector<std::optional<Point>> out(static_cast<std::size_t>(n));
  // Entries from k on stay empty; a negative n was clamped to zero first.
  for (std::int64_t i = 0; i < k; ++i) out[static_cast<std::size_t>(i)] = found[i];
  return out;
}

std::int64_t quadcell::GetDirtyLeavesInto(std::span<Point> out) const {
  std::int64_t idx = 0;
  walk(out, idx);
  return idx;
}

void quadcell::walk(std::span<Point> out, std::int64_t& idx) const {
  // Clean subtrees are skipped whole, and the walk stops once out is full, so it never writes past
  // its end.
  if (!isDirty() || idx >= static_cast<std::int64_t>(out.size())) return;
  if (isLeaf()) {
    out[static_cast<std::size_t>(idx++)] = Point{x, y};
    return;
  }
  for (const auto* c : {topLeft.get(), topRight.get(), bottomLeft.get(), bottomRight.get()}) {
    if (c != nullptr) c->walk(out, idx);
  }
}

std::string quadcell::String() const {
  return string("", true);
}

std::string quadcell::string(const std::string& prefix, bool isTail) const {
  // Each level adds up to six bytes of prefix ("│   " is six in UTF-8); past 128 the whole subtree
  // becomes a single "CUTOFF" with no newline.
  if (prefix.size() > dumpCutoff) return "CUTOFF";
  std::string out = prefix;
  out += isTail ? "└──" : "├──";
  out += isDirty() ? "D:" : "C:";
  out += std::to_string(x) + " " + std::to_string(y) + "\n";
  const std::string next = prefix + (isTail ? "    " : "│   ");
  const quadcell* kids[] = {topLeft.get(), topRight.get(), bottomLeft.get(), bottomRight.get()};
  for (int i = 0; i < 4; ++i) {
    if (kids[i] != nullptr) out += kids[i]->string(next, i == 3);
  }
  return out;
}

std::unique_ptr<quadcell> BuildQuadTree(std::vector<std::unique_ptr<quadcell>> leaves) {
  using Level = std::map<std::int64_t, std::map<std::int64_t, std::unique_ptr<quadcell>>>;
  Level cur;
  std::size_t count = 0;
  for (auto& l : leaves) {
    if (!l) continue;
    auto& slot = cur[l->x][l->y];
    // A second leaf at the same cell replaces the first without raising the count.
    if (!slot) ++count;
    slot = std::move(l);
  }
  // Each round halves the coordinates: a 4 by 10 block shrinks from 40 nodes to 10, 3, 2, then 1,
  // so its leaves sit four levels deep.
  while (count > 1) {
    Level next;
    std::size_t made = 0;
    for (auto& [x, col] : cur) {
      for (auto& [y, node] : col) {
        auto& parent = next[x / QuadSize][y / QuadSize];
        if (!parent) {
          parent = std::make_unique<quadcell>(x / QuadSize, y / QuadSize);
          ++made;
        }
        parent->addChild(std::move(node), QuadSize);
      }
    }
    cur = std::move(next);
    count = made;
  }
  // With one leaf the loop never runs, and the leaf itself is returned as the root.
  if (count == 0) return nullptr;
  return std::move(cur.begin()->second.begin()->second);
}

}  // namespace trelo::structure::overlay
