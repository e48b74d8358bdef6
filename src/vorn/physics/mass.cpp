/*
 * Checks masses and applies pushes. SetMass keeps the stored value unless the new one is above
 * zero. Push divides the pusher's force by the pushed body's mass and adds that amount, along the
 * force's direction, to the body's delta. A body with mass exactly ImmovableMass is skipped
 * without an error.
 */
#include "vorn/physics/mass.h"

#include "vorn/dlog/dlog.h"

namespace vorn::physics {

Result<void> Mass::SetMass(double m) {
  // Written as !(m > 0) so that NaN is also rejected; m <= 0 would let NaN through.
  if (!(m > 0)) return Fail("Tried to set mass 0 or below");
  mass.store(m, std::memory_order_relaxed);
  return {};
}

Result<void> Push(const Pushes& a, Pushable& b) {
  const double m = b.GetMass();
  dlog::Verb("Pushing", m);
  if (!(m > 0)) {
    // ImmovableMass is itself below zero, so it must be checked before the invalid-mass error.
    if (m == ImmovableMass) return {};
    return Fail("Pushed an object with invalid mass");
  }
  const ForceVector f = a.GetForce();
  // Normalize and Scale work in place, so they act on this copy rather than on the force's own
  // vector.
  Vector dir = f.Copy();
  const double total = f.Force->load(std::memory_order_relaxed) / m;
  // For example, force 10 on mass 2 gives 5. Direction (3,4) normalizes to (0.6,0.8) and scales to
  // (3,4).
  dir.Normalize().Scale(total);
  // The test's Body returns its delta by value and still sees this Add, because the returned
  // Vector works over the body's own delta cells.
  b.GetDelta().Add(dir);
  dlog::Verb("Total Force was ", total, " fdirection ", dir.X(), dir.Y());
  return {};
}

}  // namespace vorn::physics
