// Vector: a 2D vector whose x and y live in shared coordinate cells.
//
// An entity's position, its renderable's position and its collision space's
// anchor are vectors over the same two cells, so moving one moves them all;
// each sharer may add a fixed offset of its own:
//
//   physics::Vector pos = physics::NewVector(10, 20);
//   physics::Vector label = pos.Attach(pos, 0, -8);  // follows pos, 8 above
//   pos.ShiftX(5);                                   // label.X() is now 15
//
// A Vector is a small value: copies refer to the same cells. The "stored" x
// and y are the cells' values; X and Y add the offsets. Operations marked "in
// place" change the cells (and so every vector sharing them) and return the
// vector itself. Arithmetic works on stored values and snaps components whose
// magnitude is below 0.001 to 0.
//
// Cells are atomic: game tasks write positions while the draw task reads
// them. Each cell is read and written whole; an operation that changes both x
// and y may be seen half done by another task.
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <memory>
#include <span>
#include <utility>

namespace vorn::physics {

// One shared coordinate; it lives as long as any vector refers to it.
using Cell = std::shared_ptr<std::atomic<double>>;

Cell NewCell(double v);

class Vector;
class ForceVector;

// Anything that exposes its Vector; Vector and every type built on one.
class Attachable {
 public:
  virtual ~Attachable() = default;
  // A new vector over a's cells (a's own offsets are not carried over) with
  // the given offsets; the receiver's cells and offsets play no part.
  virtual Vector Attach(const Attachable& a, double offX = 0, double offY = 0) const = 0;
  // A new vector over a's x cell and the receiver's y cell; offY is 0.
  virtual Vector AttachX(const Attachable& a, double offX) const = 0;
  // A new vector over the receiver's x cell and a's y cell; offX is 0.
  virtual Vector AttachY(const Attachable& a, double offY) const = 0;
  // A new vector over new cells holding X() and Y(), offsets 0.
  virtual Vector Detach() const = 0;
  virtual Vector Vec() const = 0;
};

// Something that can push: it yields a force vector.
class Pushes {
 public:
  virtual ~Pushes() = default;
  virtual ForceVector GetForce() const = 0;
};

class Vector : public Attachable, public Pushes {
 public:
  // A vector over new cells at (0, 0).
  Vector();
  // A vector over the given cells with the given offsets.
  Vector(Cell x, Cell y, double offX = 0, double offY = 0);

  Vector Attach(const Attachable& a, double offX = 0, double offY = 0) const override;
  Vector AttachX(const Attachable& a, double offX) const override;
  Vector AttachY(const Attachable& a, double offY) const override;
  Vector Detach() const override;
  Vector Vec() const override { return *this; }
  ForceVector GetForce() const override;

  // Stored value plus offset.
  double X() const { return x->load(std::memory_order_relaxed) + offX; }
  double Y() const { return y->load(std::memory_order_relaxed) + offY; }
  double GetX() const { return X(); }
  double GetY() const { return Y(); }
  // Stored x and y, offsets not added.
  std::pair<double, double> GetPos() const {
    return {x->load(std::memory_order_relaxed), y->load(std::memory_order_relaxed)};
  }
  // The cells themselves, for a caller that follows them.
  const Cell& Xp() const { return x; }
  const Cell& Yp() const { return y; }

  // Sets the stored values; offsets unchanged.
  void SetPos(double nx, double ny);
  // In place: adds to the stored value.
  Vector& ShiftX(double dx);
  Vector& ShiftY(double dy);

  // A new vector over new cells holding the stored x and y, offsets 0.
  Vector Copy() const;
  // The same with the cells in the kept pool (alg::MakeKept): for the
  // position of a copy that lives as long as a level, such as a renderable's.
  Vector KeptCopy() const;
  // A vector over the same cells and offsets that holds no reference to the
  // cells, so copying it updates no reference count. Its user keeps the
  // cells alive through a vector that does hold them for as long as it uses it.
  Vector Unowned() const;

  double Magnitude() const;
  // In place: snaps, then divides by the magnitude unless it is 0.
  Vector& Normalize();
  // In place: adds each vector's stored x and y, then snaps; each cell
  // changes in one atomic step, with the addends read beforehand.
  template <std::convertible_to<const Vector&>... Vs>
  Vector& Add(const Vs&... vs) {
    const std::array<std::pair<double, double>, sizeof...(Vs)> addends{
        static_cast<const Vector&>(vs).GetPos()...};
    addAll(addends);
    return *this;
  }
  // In place: multiplies by the product of the factors, then snaps.
  template <std::convertible_to<double>... Fs>
  Vector& Scale(Fs... fs) {
    return scaleBy((1.0 * ... * static_cast<double>(fs)));
  }
  // In place: turns by the sum of the angles (degrees), keeping the
  // magnitude; no snapping.
  template <std::convertible_to<double>... Fs>
  Vector& Rotate(Fs... degrees) {
    return rotateBy((0.0 + ... + static_cast<double>(degrees)));
  }
  // Direction in degrees, atan2(y, x).
  double Angle() const;
  // Length of the difference of the stored values (with snapping).
  double Distance(const Vector& w) const;

 private:
  void addAll(std::span<const std::pair<double, double>> addends);
  Vector& scaleBy(double f);
  Vector& rotateBy(double degrees);
  void snap();

  Cell x;
  Cell y;
  double offX = 0;
  double offY = 0;
};

// A vector over new cells at (x, y).
Vector NewVector(double x, double y);
// A vector over new cells holding cos and sin of the angle (degrees).
Vector AngleVector(double degrees);
// a when its magnitude is greater than b's, else b.
Vector MaxVector(const Vector& a, const Vector& b);

// A vector with a force magnitude, kept in a cell of its own.
class ForceVector : public Vector {
 public:
  // The vector's cells are shared; the force gets a new cell.
  ForceVector(const Vector& v, double force);
  ForceVector GetForce() const override { return *this; }

  Cell Force;
};

// A force vector over delta's cells whose force is mass times delta's magnitude.
ForceVector DefaultForceVector(const Vector& delta, double mass);

}  // namespace vorn::physics
