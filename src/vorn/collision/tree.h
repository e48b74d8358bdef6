// Tree: collision spaces filed in an R-tree behind a read-write lock.
//
//   auto t = collision::NewTree();            // limits 20 and 40
//   (*t)->Add(a, b);
//   auto touching = (*t)->Hits(a);            // a itself excluded
//   auto wall = (*t)->HitLabel(a, kWall, kDoor);
//
// Changes (Add, Remove, UpdateSpace, Clear) hold the lock exclusively for
// their whole change; queries hold it shared for one R-tree search, so they
// never see a change half done and never hold it while calling out.
// DefTree() is the world of the running scene; the free functions below work
// on it.
#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <span>
#include <vector>

#include "kestrum/rtree.h"
#include "task/rwlock.h"
#include "vorn/collision/space.h"
#include "vorn/vornerr/error.h"

namespace vorn::collision {

struct Point;
struct Cone;

inline constexpr std::int64_t DefaultMinChildren = 20;
inline constexpr std::int64_t DefaultMaxChildren = 40;

class Tree {
 public:
  Tree(std::int64_t minChildren, std::int64_t maxChildren);

  // Files each space (none is skipped). A space added twice is filed twice.
  void Add(std::span<const SpacePtr> spaces);
  template <class... S>
  requires(std::convertible_to<const S&, const SpacePtr&>&&...) void Add(const S&... spaces) {
    Add(std::initializer_list<SpacePtr>{spaces...});
  }
  void Add(std::initializer_list<SpacePtr> spaces) {
    Add(std::span(spaces.begin(), spaces.size()));
  }

  // Takes out each space; returns how many were filed and removed.
  std::int64_t Remove(std::span<const SpacePtr> spaces);
  template <class... S>
  requires(std::convertible_to<const S&, const SpacePtr&>&&...) std::int64_t
      Remove(const S&... spaces) {
    return Remove(std::initializer_list<SpacePtr>{spaces...});
  }
  std::int64_t Remove(std::initializer_list<SpacePtr> spaces) {
    return Remove(std::span(spaces.begin(), spaces.size()));
  }

  // Gives s the box (x, y, w, h) and files it again (files it if it was not
  // filed). "Input space was nil" when s is none. A retired space is left as
  // it is, unfiled.
  Result<void> UpdateSpace(double x, double y, double w, double h, const SpacePtr& s);
  // A space's new box for UpdateSpaces.
  struct Placement {
    double X, Y, W, H;
    SpacePtr S;
  };
  // UpdateSpace of each placement, all in one change: a character's body and
  // foot move together and take the lock once. "Input space was nil", and
  // nothing changes, when a placement has no space.
  Result<void> UpdateSpaces(std::span<const Placement> placements);

  // Takes s out for good (its entity was destroyed): marks it retired and
  // removes it; from then on UpdateSpace of s, in any tree, does nothing, so
  // a frame handler still running for the entity cannot file it again.
  // Returns how many entries of s were removed.
  std::int64_t Retire(const SpacePtr& s);

  // The filed spaces whose boxes intersect s's box, s itself excluded; search
  // order, except that s's last place is taken by the final result.
  std::vector<SpacePtr> Hits(const SpacePtr& s) const;
  // Hits(s) into out, which is emptied first: a caller that queries every
  // frame keeps one vector and allocates only when a query finds more
  // spaces than any before it.
  void HitsInto(const SpacePtr& s, std::vector<SpacePtr>& out) const;

  // The first intersecting space (s excluded, search order) whose label is
  // one of labels; none when there is no such space or no label.
  SpacePtr HitLabel(const SpacePtr& s, std::span<const Label> labels) const;
  template <class... L>
  requires(std::convertible_to<L, Label>&&...) SpacePtr HitLabel(const SpacePtr& s, L... labels)
  const {
    const Label ls[] = {static_cast<Label>(labels)..., 0};
    return HitLabel(s, std::span<const Label>(ls, sizeof...(L)));
  }

  // Empties the tree: a new R-tree with this tree's limits. The Tree record
  // and its lock stay.
  void Clear();

  // The spaces intersecting box, in search order.
  std::vector<SpacePtr> Search(const kestrum::Rect& box) const;

  std::int64_t Size() const;

  // The ray and cone casts on this tree (ray.h).
  std::vector<Point> RayCast(double x, double y, double degrees, double length) const;
  Point RayCastSingleLabels(double x, double y, double degrees, double length,
                            std::span<const Label> labels) const;
  Point RayCastSingleIgnore(double x, double y, double degrees, double length,
                            std::span<const event::CID> ids, std::span<const Label> labels) const;
  std::vector<Point> ConeCastSingleLabels(double x, double y, double angle, double width,
                                          double rays, double length,
                                          std::span<const Label> labels) const;
  // The hits of each cone in turn, as ConeCastSingleLabels gives them, all
  // cast on one state of the tree.
  std::vector<Point> ConeCastsSingleLabels(std::span<const Cone> cones,
                                           std::span<const Label> labels) const;

 private:
  // Calls fn(space) for each filed space intersecting box, in search order,
  // until fn returns true, under the shared lock.
  template <class Fn>
  void visit(const kestrum::Rect& box, Fn&& fn) const {
    std::shared_lock lock(mu_);
    rt_.VisitIntersect(box, fn);
  }

  // Runs fn(rtree) under the shared lock.
  template <class Fn>
  void read(Fn&& fn) const {
    std::shared_lock lock(mu_);
    fn(rt_);
  }

  // True when no space is filed. A search of an empty tree finds nothing, so
  // the searches ask this first and skip the lock: the count is stored by
  // every change before it lets go of the lock, so a search that sees 0 runs
  // as if just before the change that files a space.
  bool nothingFiled() const { return filed_.load(std::memory_order_acquire) == 0; }
  // Stores rt_'s size in filed_; called by every change, under the lock.
  void countFiled() { filed_.store(rt_.Size(), std::memory_order_release); }

  mutable task::RWLock mu_;
  kestrum::Rtree<SpacePtr> rt_;
  std::atomic<std::int64_t> filed_{0};
  const std::int64_t minChildren_;
  const std::int64_t maxChildren_;
};

using TreePtr = std::shared_ptr<Tree>;

// A tree with the given limits; "MaxChildren must exceed MinChildren" when
// the maximum is below the minimum (equal limits are accepted).
Result<TreePtr> NewTree(std::int64_t minChildren = DefaultMinChildren,
                        std::int64_t maxChildren = DefaultMaxChildren);

// The world tree of the running scene, made with the default limits.
const TreePtr& DefTree();

// The same operations on DefTree().
template <class... S>
void Add(const S&... spaces) {
  DefTree()->Add(spaces...);
}
template <class... S>
void Remove(const S&... spaces) {
  DefTree()->Remove(spaces...);
}
Result<void> UpdateSpace(double x, double y, double w, double h, const SpacePtr& s);
Result<void> UpdateSpaces(std::span<const Tree::Placement> placements);
std::int64_t Retire(const SpacePtr& s);
std::vector<SpacePtr> Hits(const SpacePtr& s);
void HitsInto(const SpacePtr& s, std::vector<SpacePtr>& out);
template <class... L>
SpacePtr HitLabel(const SpacePtr& s, L... labels) {
  return DefTree()->HitLabel(s, labels...);
}

}  // namespace vorn::collision
