#include "vorn/collision/space.h"

#include <fmt/format.h>

#include <cstring>

#include "task/block_cache.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"

namespace vorn::collision {

namespace {

// NewRect's box, by value.
kestrum::Rect box(double x, double y, double w, double h) {
  // The usual proper box without building an error record.
  if (w > 0 && h > 0) return {{x, y, 0}, {x + w, y + h, 1}};
  auto made = kestrum::NewRect({x, y, 0}, w, h, 1);
  if (made.err) dlog::Error(made.err->Text());
  return made.rect;
}

// Bit for bit, so that a kept box is exactly the one a new box would be
// (signed zeros included).
static_assert(sizeof(kestrum::Rect) == 6 * sizeof(double), "a box has no padding");
bool sameBox(const kestrum::Rect& a, const kestrum::Rect& b) {
  return std::memcmp(&a, &b, sizeof(kestrum::Rect)) == 0;
}

}  // namespace

std::shared_ptr<const kestrum::Rect> NewRect(double x, double y, double w, double h) {
  // A space that follows something replaces its box every frame: boxes come
  // from the thread's cache of blocks.
  return task::MakeCached<const kestrum::Rect>(box(x, y, w, h));
}

void Space::Relocate(double x, double y, double w, double h) {
  const kestrum::Rect next = box(x, y, w, h);
  // Compared under the slot's lock, without taking a reference: collision
  // particles relocate their spaces every frame.
  if (location_.With([&](const kestrum::Rect& cur) { return sameBox(cur, next); })) return;
  SetLocation(task::MakeCached<const kestrum::Rect>(next));
}

Space::Space(std::shared_ptr<const kestrum::Rect> location, Label label, event::CID cid,
             std::int64_t type)
    : location_(std::move(location)), label_(label), cid_(cid), type_(type) {}

double Space::GetX() const {
  return Bounds().p.x;
}
double Space::GetY() const {
  return Bounds().p.y;
}
double Space::GetW() const {
  const kestrum::Rect r = Bounds();
  return r.q.x - r.p.x;
}
double Space::GetH() const {
  const kestrum::Rect r = Bounds();
  return r.q.y - r.p.y;
}
std::pair<double, double> Space::GetPos() const {
  const kestrum::Rect r = Bounds();
  return {r.p.x, r.p.y};
}

bool Space::Contains(const Space& other) const {
  auto a = Location();
  auto b = other.Location();
  return a->p.x <= b->p.x && b->q.x <= a->q.x && a->p.y <= b->p.y && b->q.y <= a->q.y;
}

namespace {

// One axis of Overlap: this space spans [a0, a1], the other [b0, b1].
double overlapAxis(double a0, double a1, double b0, double b1) {
  if (a0 > b0) return a0 < b1 ? a0 - b1 : 0;
  return b0 < a1 ? a1 - b0 : 0;
}

}  // namespace

std::pair<double, double> Space::Overlap(const Space& other) const {
  auto a = Location();
  auto b = other.Location();
  return {overlapAxis(a->p.x, a->q.x, b->p.x, b->q.x), overlapAxis(a->p.y, a->q.y, b->p.y, b->q.y)};
}

physics::Vector Space::OverlapVector(const Space& other) const {
  const auto [ox, oy] = Overlap(other);
  return physics::NewVector(-ox, -oy);
}

std::string Space::String() const {
  auto r = Location();
  auto f = [](double v) { return static_cast<float>(v); };
  return fmt::format("{:.2f},{:.2f},{:.2f},{:.2f}::{}::{}", f(r->p.x), f(r->p.y),
                     f(r->q.x - r->p.x), f(r->q.y - r->p.y), GetCID().id,
                     static_cast<const void*>(this));
}

bool Space::Retired() const {
  std::lock_guard lock(retireMu_);
  return retired_;
}

void Space::UpdateLabel(Label l) {
  auto self = shared_from_this();
  DefTree()->Remove(self);
  SetLabel(l);
  DefTree()->Add(self);
}

SpacePtr NewUnassignedSpace(double x, double y, double w, double h) {
  return task::MakeCached<Space>(NewRect(x, y, w, h), -1, 0, 0);
}
SpacePtr NewSpace(double x, double y, double w, double h, event::CID cid) {
  return task::MakeCached<Space>(NewRect(x, y, w, h), -1, cid, 1);
}
SpacePtr NewLabeledSpace(double x, double y, double w, double h, Label l) {
  return task::MakeCached<Space>(NewRect(x, y, w, h), l, 0, 0);
}
SpacePtr NewFullSpace(double x, double y, double w, double h, Label l, event::CID cid) {
  return task::MakeCached<Space>(NewRect(x, y, w, h), l, cid, 1);
}

}  // namespace vorn::collision
