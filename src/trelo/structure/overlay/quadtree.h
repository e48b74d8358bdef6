// The overlay's dirty quadtree: one "dirty" flag per painted-over floor cell,
// kept in a tree whose inner nodes say whether any cell below them is dirty,
// so drawing finds the dirty cells without scanning the level.
//
//   std::vector<std::unique_ptr<overlay::quadcell>> leaves;  // one per cell
//   leaves.push_back(std::make_unique<overlay::quadcell>(x, y));
//   quadcell* leaf = leaves.back().get();
//   auto root = overlay::BuildQuadTree(std::move(leaves));
//   leaf->setDirty(true);
//   std::vector<overlay::Point> found(n);
//   auto k = root->GetDirtyLeavesInto(found);  // found[0..k) in walk order
//
// A node's coordinates are its cell's column and row for a leaf and (x / 2,
// y / 2) of its children one level up; the quadrant of a child follows from
// the parity of its coordinates. Nodes take no lock: the overlay changes
// the tree under its own lock; the flags are atomic so that the overlay's
// fade pass may glance at a leaf's flag without it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vorn/alg/intgeom/intgeom.h"

namespace trelo::structure::overlay {

using vorn::alg::intgeom::Point;

// The branching of the tree per axis.
inline constexpr std::int64_t QuadSize = 2;

class quadcell {
 public:
  quadcell(std::int64_t x, std::int64_t y) : x(x), y(y) {}
  quadcell(const quadcell&) = delete;
  quadcell& operator=(const quadcell&) = delete;

  // Files child in the quadrant its coordinates' parity names (x even: left,
  // y even: top) and makes this node its parent. A quadrant already taken
  // logs an error line and its old child is replaced (and destroyed).
  void addChild(std::unique_ptr<quadcell> child, std::int64_t qSize);
  // true: bubbleDirty; false: bubbleClean.
  void setDirty(bool d);
  // Marks this node and its ancestors dirty, stopping at the first node
  // that already is.
  void bubbleDirty();
  // Marks this node clean when it is dirty and no child is, and goes on
  // with the parent; stops at the first node that stays dirty.
  void bubbleClean();

  // n entries: the dirty leaves below this node in walk order (top-left,
  // top-right, bottom-left, bottom-right), then empty entries.
  std::vector<std::optional<Point>> GetDirtyLeaves(std::int64_t n) const;
  // The same walk into out, without allocating: returns how many leaves it
  // stored (at most out.size()); the entries after them are left as they
  // were.
  std::int64_t GetDirtyLeavesInto(std::span<Point> out) const;

  // The dump of the tree below this node, one line per node ("└──D:3 5"),
  // indented by depth; "CUTOFF" below a depth whose indent passes 128 bytes.
  std::string String() const;
  std::string string(const std::string& prefix, bool isTail) const;

  bool isDirty() const { return dirty.load(std::memory_order_relaxed); }
  bool isLeaf() const { return !topLeft && !topRight && !bottomLeft && !bottomRight; }

  std::unique_ptr<quadcell> topLeft, topRight, bottomLeft, bottomRight;
  std::atomic<bool> dirty{false};
  quadcell* parent = nullptr;
  std::int64_t x = 0, y = 0;

 private:
  void walk(std::span<Point> out, std::int64_t& idx) const;
};

// Builds the levels above the leaves (at most one leaf per cell) and
// returns the root; null without leaves. With a single leaf, the leaf is
// the root.
std::unique_ptr<quadcell> BuildQuadTree(std::vector<std::unique_ptr<quadcell>> leaves);

}  // namespace trelo::structure::overlay
