// Masses and pushes.
//
// Push turns a force into a change of a body's movement delta: the delta
// grows by force / mass in the direction of the force vector, so a heavier
// body moves less. A mass of exactly ImmovableMass marks a body that pushes
// do not move.
#pragma once

#include <atomic>

#include "vorn/physics/vector.h"
#include "vorn/vornerr/error.h"

namespace vorn::physics {

inline constexpr double ImmovableMass = -64;

// A body's mass; handlers may read it while its owner sets it.
class Mass {
 public:
  explicit Mass(double m = 0) : mass(m) {}
  Mass(const Mass& o) : mass(o.GetMass()) {}
  Mass& operator=(const Mass& o) {
    mass.store(o.GetMass(), std::memory_order_relaxed);
    return *this;
  }

  double GetMass() const { return mass.load(std::memory_order_relaxed); }
  // A mass above 0 replaces the old one; otherwise the old one stays and the
  // error "Tried to set mass 0 or below" is returned.
  Result<void> SetMass(double m);

 private:
  std::atomic<double> mass;
};

// A body that pushes move: its movement delta (over the body's own delta
// cells) and its mass.
class Pushable {
 public:
  virtual ~Pushable() = default;
  virtual Vector GetDelta() = 0;
  virtual double GetMass() const = 0;
};

// Adds (force / mass) along a's force vector to b's delta. A body of mass
// ImmovableMass is left alone; any other mass of 0 or below gives the error
// "Pushed an object with invalid mass".
Result<void> Push(const Pushes& a, Pushable& b);

}  // namespace vorn::physics
