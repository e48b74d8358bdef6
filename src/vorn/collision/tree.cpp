/*
 * Keeps collision spaces in one kestrum R-tree guarded by mu_. Add, Remove, UpdateSpace(s) and
 * Clear take the lock exclusively, and searches take it shared. After every change, still under
 * the exclusive lock, countFiled copies the tree's size into filed_, which HitsInto and HitLabel
 * read so they can skip the lock when nothing is filed. Moves and Retire take the space's own
 * retireMu_ before mu_, so a retired space cannot be filed again. DefTree holds one process-wide
 * tree that the free functions at the end forward to.
 */
#include "vorn/collision/tree.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>

namespace vorn::collision {

Tree::Tree(std::int64_t minChildren, std::int64_t maxChildren)
    : rt_(minChildren, maxChildren), minChildren_(minChildren), maxChildren_(maxChildren) {}

void Tree::Add(std::span<const SpacePtr> spaces) {
  std::unique_lock lock(mu_);
  for (const auto& s : spaces) {
    // Null pointers are dropped here, so the R-tree never holds one.
    if (s) rt_.Insert(s);
  }
  countFiled();
}

std::int64_t Tree::Remove(std::span<const SpacePtr> spaces) {
  std::unique_lock lock(mu_);
  std::int64_t removed = 0;
  for (const auto& s : spaces) {
    // Null entries are neither looked up nor counted: {s, nullptr, unfiled} with s filed once
    // returns 1.
    if (s && rt_.Delete(s)) ++removed;
  }
  countFiled();
  return removed;
}

Result<void> Tree::UpdateSpace(double x, double y, double w, double h, const SpacePtr& s) {
  if (!s) return Fail("Input space was nil");
  auto box = NewRect(x, y, w, h);
  // Held through the retired check and the refile, so Retire cannot mark s between the two and
  // leave it filed.
  std::lock_guard own(s->retireMu_);
  if (s->retired_) return {};
  std::unique_lock lock(mu_);
  // The result is ignored, so an unfiled s is simply inserted.
  rt_.Delete(s);
  s->SetLocation(std::move(box));
  rt_.Insert(s);
  countFiled();
  return {};
}

Result<void> Tree::UpdateSpaces(std::span<const Placement> placements) {
  // Each space's retire lock, then the tree's, as UpdateSpace takes them;
  // several retire locks in address order, each once, so that two changes
  // of overlapping sets cannot wait for each other.
  std::vector<std::mutex*> own;
  std::vector<std::shared_ptr<const kestrum::Rect>> boxes;
  own.reserve(placements.size());
  boxes.reserve(placements.size());
  for (const auto& p : placements) {
    // Checked before any lock is taken or any space moves, so a null anywhere leaves every space
    // as it was.
    if (!p.S) return Fail("Input space was nil");
    own.push_back(&p.S->retireMu_);
    boxes.push_back(NewRect(p.X, p.Y, p.W, p.H));
  }
  std::sort(own.begin(), own.end());
  // The same space named twice must not be locked twice by this thread, so duplicate mutex
  // addresses are dropped.
  own.erase(std::unique(own.begin(), own.end()), own.end());
  for (auto* m : own) m->lock();
  {
    std::unique_lock lock(mu_);
    for (std::size_t i = 0; i < placements.size(); ++i) {
      const auto& s = placements[i].S;
      // A retired space is skipped without an error, as in UpdateSpace.
      if (s->retired_) continue;
      rt_.Delete(s);
      // Each placement has its own box, so when a space appears twice its later placement is the
      // one left filed.
      s->SetLocation(std::move(boxes[i]));
      rt_.Insert(s);
    }
    countFiled();
  }
  for (auto it = own.rbegin(); it != own.rend(); ++it) (*it)->unlock();
  return {};
}

std::int64_t Tree::Retire(const SpacePtr& s) {
  if (!s) return 0;
  std::lock_guard own(s->retireMu_);
  s->retired_ = true;
  // Remove takes mu_ while retireMu_ is held, the same order UpdateSpace uses. It returns 0 for a
  // second Retire or an unfiled space.
  return Remove(s);
}

std::vector<SpacePtr> Tree::Search(const kestrum::Rect& box) const {
  std::shared_lock lock(mu_);
  return rt_.SearchIntersect(box);
}

std::vector<SpacePtr> Tree::Hits(const SpacePtr& s) const {
  std::vector<SpacePtr> out;
  HitsInto(s, out);
  return out;
}

void Tree::HitsInto(const SpacePtr& s, std::vector<SpacePtr>& out) const {
  out.clear();
  // An empty tree is answered without taking the lock.
  if (!s || nothingFiled()) return;
  visit(s->Bounds(), [&out](const SpacePtr& hit) {
    out.push_back(hit);
    return false;
  });
  // Only the last occurrence of s is taken out. The final result is swapped into its slot: for [x,
  // y, z] and query x, the result is [z, y].
  for (std::size_t i = out.size(); i > 0; --i) {
    if (out[i - 1] == s) {
      std::swap(out[i - 1], out.back());
      out.pop_back();
      break;
    }
  }
}

SpacePtr Tree::HitLabel(const SpacePtr& s, std::span<const Label> labels) const {
  if (!s || labels.empty() || nothingFiled()) return nullptr;
  SpacePtr found;
  visit(s->Bounds(), [&](const SpacePtr& hit) {
    if (hit == s) return false;
    const Label l = hit->GetLabel();
    for (Label want : labels) {
      if (l == want) {
        found = hit;
        // Returning true ends the visit, so the result is the first match in search order,
        // whatever order labels are listed in.
        return true;
      }
    }
    return false;
  });
  return found;
}

void Tree::Clear() {
  // Built before locking, so the allocation happens outside the lock.
  kestrum::Rtree<SpacePtr> fresh(minChildren_, maxChildren_);
  {
    std::unique_lock lock(mu_);
    // After the swap, fresh holds the old tree, which is destroyed when this function returns.
    std::swap(rt_, fresh);
    countFiled();
  }
  // The old tree is freed here, outside the lock.
}

std::int64_t Tree::Size() const {
  std::shared_lock lock(mu_);
  return rt_.Size();
}

Result<TreePtr> NewTree(std::int64_t minChildren, std::int64_t maxChildren) {
  // Equal limits pass this check.
  if (maxChildren < minChildren) return Fail("MaxChildren must exceed MinChildren");
  return std::make_shared<Tree>(minChildren, maxChildren);
}

const TreePtr& DefTree() {
  // Never destroyed: the scene loop and the input loop may use it while
  // the process exits.
  static const TreePtr& tree = *new TreePtr([] {
    auto t = NewTree();
    if (!t) {
      // The error goes to stdout and the process ends with status 1.
      std::fputs(t.error().Text().c_str(), stdout);
      std::exit(1);
    }
    return *t;
  }());
  return tree;
}

Result<void> UpdateSpace(double x, double y, double w, double h, const SpacePtr& s) {
  return DefTree()->UpdateSpace(x, y, w, h, s);
}

Result<void> UpdateSpaces(std::span<const Tree::Placement> placements) {
  return DefTree()->UpdateSpaces(placements);
}

std::int64_t Retire(const SpacePtr& s) {
  return DefTree()->Retire(s);
}

std::vector<SpacePtr> Hits(const SpacePtr& s) {
  return DefTree()->Hits(s);
}

void HitsInto(const SpacePtr& s, std::vector<SpacePtr>& out) {
  DefTree()->HitsInto(s, out);
}

}  // namespace vorn::collision
