// Space: the axis-aligned box of a solid thing, with what it is (its Label)
// and whose it is (its entity id).
//
//   auto s = collision::NewFullSpace(x, y, 16, 32, kPlayerLabel, cid);
//   collision::Add(s);                        // files it in DefTree
//   collision::UpdateSpace(nx, ny, 16, 32, s); // moves it
//
// World coordinates are pixels, x to the right and y downward; a space's
// position is its top-left corner. Spaces are shared (std::shared_ptr) between
// their entity, the trees that file them and handler tables. The box is
// replaced whole, never edited in place, so readers on other tasks always see
// one complete box; label and entity id are atomic for the same reason.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "kestrum/rect.h"
#include "task/shared_slot.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"

namespace vorn::collision {

// What a space is; -1 means no label. The game gives the values their meaning.
using Label = std::int64_t;

// A box with near corner (x, y, 0) and side lengths (w, h, 1). A width or
// height of zero or below logs "kestrum: improper distance" at error level;
// the box is made all the same.
std::shared_ptr<const kestrum::Rect> NewRect(double x, double y, double w, double h);

class Space : public std::enable_shared_from_this<Space> {
 public:
  Space(std::shared_ptr<const kestrum::Rect> location, Label label, event::CID cid,
        std::int64_t type);

  // The current box (near corner (x, y, 0), far corner (x + w, y + h, 1)).
  std::shared_ptr<const kestrum::Rect> Location() const { return location_.load(); }
  // Replaces the box. On a filed space, use the tree's UpdateSpace instead.
  void SetLocation(std::shared_ptr<const kestrum::Rect> r) { location_.store(std::move(r)); }
  // SetLocation(NewRect(x, y, w, h)), except that a space whose box is
  // already exactly that one keeps it: a space that follows something every
  // frame allocates only when it moved. On a filed space, use the tree's
  // UpdateSpace instead.
  void Relocate(double x, double y, double w, double h);
  // The box the R-tree files the space under: the current box by value,
  // read without taking a reference.
  kestrum::Rect Bounds() const {
    return location_.With([](const kestrum::Rect& r) { return r; });
  }

  Label GetLabel() const { return label_.load(std::memory_order_relaxed); }
  // Sets the label in place (the tree does not index labels).
  void SetLabel(Label l) { label_.store(l, std::memory_order_relaxed); }
  // The owning entity's id; 0 means no entity.
  event::CID GetCID() const { return cid_.load(std::memory_order_relaxed); }
  void SetCID(event::CID id) { cid_.store(id, std::memory_order_relaxed); }
  // 0 for NewLabeledSpace / NewUnassignedSpace, 1 for NewFullSpace / NewSpace.
  std::int64_t Type() const { return type_; }

  double GetX() const;
  double GetY() const;
  double GetW() const;
  double GetH() const;
  // Near x and near y.
  std::pair<double, double> GetPos() const;

  // True when other lies wholly inside this space; shared edges allowed.
  bool Contains(const Space& other) const;
  // How far this space reaches into other on x and y: positive when other
  // lies toward +x (+y), negative toward -x (-y), 0 when they do not overlap.
  std::pair<double, double> Overlap(const Space& other) const;
  // The move that pushes this space out of other: the negated overlap, as a
  // vector with cells of its own.
  physics::Vector OverlapVector(const Space& other) const;

  // "x,y,w,h::cid::address", numbers with two decimals.
  std::string String() const;

  // Takes the space out of DefTree, sets its label and files it there again.
  void UpdateLabel(Label l);

  // True once Retire (tree.h) took the space out for good.
  bool Retired() const;

 private:
  friend class Tree;

  // Guards retired_. A tree's UpdateSpace holds it across its whole change,
  // and Retire while it marks and removes the space, so the two exclude each
  // other: an update that started before the removal has finished by then,
  // and one that comes later sees the mark. Taken before the tree's lock.
  mutable std::mutex retireMu_;
  bool retired_ = false;
  task::SharedSlot<const kestrum::Rect> location_;
  std::atomic<Label> label_;
  std::atomic<std::int64_t> cid_;
  const std::int64_t type_;
};

using SpacePtr = std::shared_ptr<Space>;

// Label -1, no entity, type 0.
SpacePtr NewUnassignedSpace(double x, double y, double w, double h);
// Label -1, the given entity, type 1.
SpacePtr NewSpace(double x, double y, double w, double h, event::CID cid);
// The given label, no entity, type 0.
SpacePtr NewLabeledSpace(double x, double y, double w, double h, Label l);
// The given label and entity, type 1.
SpacePtr NewFullSpace(double x, double y, double w, double h, Label l, event::CID cid);

}  // namespace vorn::collision
