/*
 * Keeps a renderable's position and layer. The position is first the vector given when made
 * (vec0_), which is read and moved in place. Once SetVec installs a shared replacement and raises
 * replaced_, every read and move goes to the installed vector instead. All accessors route through
 * withVec or moveVec, which check that flag first.
 */
#include "vorn/render/renderable.h"

#include <fmt/format.h>

namespace vorn::render {

LayeredPoint::LayeredPoint() : LayeredPoint(physics::Vector(), 0) {}

LayeredPoint::LayeredPoint(double x, double y, std::int64_t layer)
    : LayeredPoint(physics::NewVector(x, y), layer) {}

LayeredPoint::LayeredPoint(physics::Vector v, std::int64_t layer)
    : vec0_(std::move(v)), layer_(layer) {}

// Takes o's current vector into vec0_, which is the installed one if SetVec ran. replaced_ starts
// false, so the copy reads that vector as its own.
LayeredPoint::LayeredPoint(const LayeredPoint& o)
    : Renderable(o), vec0_(o.Vec()), layer_(o.GetLayer()) {}

// When o had an installed vector it is copied out of o's slot, which keeps its reference;
// otherwise o's vec0_ is moved.
LayeredPoint::LayeredPoint(LayeredPoint&& o) noexcept
    : Renderable(o),
      vec0_(o.replaced_.load(std::memory_order_acquire) ? *o.vec_.load() : std::move(o.vec0_)),
      layer_(o.GetLayer()) {}

physics::Vector LayeredPoint::Attach(const physics::Attachable& a, double offX, double offY) const {
  return withVec([&](const physics::Vector& v) { return v.Attach(a, offX, offY); });
}

physics::Vector LayeredPoint::AttachX(const physics::Attachable& a, double offX) const {
  return withVec([&](const physics::Vector& v) { return v.AttachX(a, offX); });
}

physics::Vector LayeredPoint::AttachY(const physics::Attachable& a, double offY) const {
  return withVec([&](const physics::Vector& v) { return v.AttachY(a, offY); });
}

physics::Vector LayeredPoint::Detach() const {
  return withVec([](const physics::Vector& v) { return v.Detach(); });
}

physics::Vector LayeredPoint::Vec() const {
  return withVec([](const physics::Vector& v) { return v; });
}

void LayeredPoint::SetVec(physics::Vector v) {
  // The slot is filled before the flag is released, so a reader whose acquire load sees replaced_
  // true finds the new vector there.
  vec_.store(std::make_shared<physics::Vector>(std::move(v)));
  replaced_.store(true, std::memory_order_release);
}

double LayeredPoint::GetX() const {
  return withVec([](const physics::Vector& v) { return v.X(); });
}

double LayeredPoint::GetY() const {
  return withVec([](const physics::Vector& v) { return v.Y(); });
}

void LayeredPoint::SetPos(double x, double y) {
  moveVec([&](physics::Vector& v) { v.SetPos(x, y); });
}

void LayeredPoint::ShiftX(double dx) {
  moveVec([&](physics::Vector& v) { v.ShiftX(dx); });
}

void LayeredPoint::ShiftY(double dy) {
  moveVec([&](physics::Vector& v) { v.ShiftY(dy); });
}

std::string LayeredPoint::String() const {
  return fmt::format("X(): {:.2f}, Y(): {:.2f}, L: {}", static_cast<float>(GetX()),
                     static_cast<float>(GetY()), GetLayer());
}

}  // namespace vorn::render
