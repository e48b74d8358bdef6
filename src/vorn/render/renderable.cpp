#include "vorn/render/renderable.h"

#include <fmt/format.h>

namespace vorn::render {

LayeredPoint::LayeredPoint() : LayeredPoint(physics::Vector(), 0) {}

LayeredPoint::LayeredPoint(double x, double y, std::int64_t layer)
    : LayeredPoint(physics::NewVector(x, y), layer) {}

LayeredPoint::LayeredPoint(physics::Vector v, std::int64_t layer)
    : vec_(std::make_shared<physics::Vector>(std::move(v))), layer_(layer) {}

LayeredPoint::LayeredPoint(const LayeredPoint& o)
    : Renderable(o), vec_(o.vec()), layer_(o.GetLayer()) {}

physics::Vector LayeredPoint::Attach(const physics::Attachable& a, double offX, double offY) const {
  return vec()->Attach(a, offX, offY);
}

physics::Vector LayeredPoint::AttachX(const physics::Attachable& a, double offX) const {
  return vec()->AttachX(a, offX);
}

physics::Vector LayeredPoint::AttachY(const physics::Attachable& a, double offY) const {
  return vec()->AttachY(a, offY);
}

physics::Vector LayeredPoint::Detach() const {
  return vec()->Detach();
}

physics::Vector LayeredPoint::Vec() const {
  return *vec();
}

void LayeredPoint::SetVec(physics::Vector v) {
  vec_.store(std::make_shared<physics::Vector>(std::move(v)));
}

double LayeredPoint::GetX() const {
  return vec_.With([](const physics::Vector& v) { return v.X(); });
}

double LayeredPoint::GetY() const {
  return vec_.With([](const physics::Vector& v) { return v.Y(); });
}

void LayeredPoint::SetPos(double x, double y) {
  vec()->SetPos(x, y);
}

void LayeredPoint::ShiftX(double dx) {
  vec()->ShiftX(dx);
}

void LayeredPoint::ShiftY(double dy) {
  vec()->ShiftY(dy);
}

std::string LayeredPoint::String() const {
  return fmt::format("X(): {:.2f}, Y(): {:.2f}, L: {}", static_cast<float>(GetX()),
                     static_cast<float>(GetY()), GetLayer());
}

}  // namespace vorn::render
