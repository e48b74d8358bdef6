/*
 * Each vector holds two shared atomic cells plus its own offsets, so copies and attached vectors
 * read and write the same coordinates. New cells are made in pairs in one allocation, each cell
 * aliasing into the pair. Arithmetic changes each cell through a compare-exchange loop and snaps
 * results below 0.001 in magnitude to 0.
 */
#include "vorn/physics/vector.h"

#include <cmath>
#include <numbers>

#include "vorn/alg/pool.h"

namespace vorn::physics {

namespace {

// Used only by AngleVector.
constexpr double degToRad = 0.017453292519943295;

double snapValue(double v) {
  // 0.001 itself is kept; 0.0009 becomes 0.
  return std::abs(v) < 0.001 ? 0 : v;
}

// Read-modify-write of one cell without losing a concurrent update.
template <class F>
void update(const Cell& c, F f) {
  double old = c->load(std::memory_order_relaxed);
  // A failed exchange reloads old and calls f again, so f may run several times and must depend
  // only on its argument.
  while (!c->compare_exchange_weak(old, f(old), std::memory_order_relaxed)) {
  }
}

// The two cells of a new vector, made in one allocation: either cell keeps
// the pair alive. Positions are made by the ten thousand (every tile and
// particle has one), so one allocation instead of two counts.
struct cellPair {
  std::atomic<double> x, y;
  cellPair(double x0, double y0) : x(x0), y(y0) {}
};

// Both cells share ownership of the pair through the aliasing constructor.
std::pair<Cell, Cell> cellsOf(std::shared_ptr<cellPair> p) {
  Cell cx(p, &p->x);
  Cell cy(std::move(p), &p->y);
  return {std::move(cx), std::move(cy)};
}

std::pair<Cell, Cell> newCells(double x, double y) {
  return cellsOf(std::make_shared<cellPair>(x, y));
}

}  // namespace

Cell NewCell(double v) {
  return std::make_shared<std::atomic<double>>(v);
}

Vector::Vector() : Vector(NewVector(0, 0)) {}

Vector::Vector(Cell cx, Cell cy, double ox, double oy)
    : x(cx ? std::move(cx) : NewCell(0)), y(cy ? std::move(cy) : NewCell(0)), offX(ox), offY(oy) {}

Vector Vector::Unowned() const {
  return Vector(Cell(Cell(), x.get()), Cell(Cell(), y.get()), offX, offY);
}

Vector NewVector(double x, double y) {
  auto [cx, cy] = newCells(x, y);
  return Vector(std::move(cx), std::move(cy));
}

Vector Vector::Attach(const Attachable& a, double ox, double oy) const {
  const Vector v = a.Vec();
  return Vector(v.x, v.y, ox, oy);
}

Vector Vector::AttachX(const Attachable& a, double ox) const {
  return Vector(a.Vec().x, y, ox, 0);
}

Vector Vector::AttachY(const Attachable& a, double oy) const {
  return Vector(x, a.Vec().y, 0, oy);
}

Vector Vector::Detach() const {
  // X() and Y() include the offsets; Copy takes the stored values.
  return NewVector(X(), Y());
}

ForceVector Vector::GetForce() const {
  return ForceVector(*this, 0);
}

void Vector::SetPos(double nx, double ny) {
  x->store(nx, std::memory_order_relaxed);
  y->store(ny, std::memory_order_relaxed);
}

Vector& Vector::ShiftX(double dx) {
  x->fetch_add(dx, std::memory_order_relaxed);
  return *this;
}

Vector& Vector::ShiftY(double dy) {
  y->fetch_add(dy, std::memory_order_relaxed);
  return *this;
}

Vector Vector::Copy() const {
  const auto [sx, sy] = GetPos();
  return NewVector(sx, sy);
}

Vector Vector::KeptCopy() const {
  const auto [sx, sy] = GetPos();
  auto [cx, cy] = cellsOf(alg::MakeKept<cellPair>(sx, sy));
  return Vector(std::move(cx), std::move(cy));
}

double Vector::Magnitude() const {
  const auto [sx, sy] = GetPos();
  return std::sqrt(sx * sx + sy * sy);
}

Vector& Vector::Normalize() {
  snap();
  const double m = Magnitude();
  if (m != 0) {
    // m is taken once, after snapping: (3, 4) gives m 5 and (0.6, 0.8).
    update(x, [m](double v) { return v / m; });
    update(y, [m](double v) { return v / m; });
  }
  return *this;
}

void Vector::addAll(std::span<const std::pair<double, double>> addends) {
  // The addends were read beforehand, so Add(v) on itself turns (1.5, -0.0004) into (3, -0.0008),
  // snapped to (3, 0).
  update(x, [addends](double c) {
    for (const auto& a : addends) c += a.first;
    return snapValue(c);
  });
  update(y, [addends](double c) {
    for (const auto& a : addends) c += a.second;
    return snapValue(c);
  });
}

Vector& Vector::scaleBy(double f) {
  update(x, [f](double v) { return snapValue(v * f); });
  update(y, [f](double v) { return snapValue(v * f); });
  return *this;
}

Vector& Vector::rotateBy(double degrees) {
  // (1, 0) by 90 degrees gives m 1 and angle pi/2; the cosine is about 6e-17 and stays unsnapped.
  const auto [sx, sy] = GetPos();
  const double m = std::sqrt(sx * sx + sy * sy);
  const double a = std::atan2(sy, sx) + degrees * std::numbers::pi / 180;
  SetPos(m * std::cos(a), m * std::sin(a));
  return *this;
}

void Vector::snap() {
  update(x, snapValue);
  update(y, snapValue);
}

double Vector::Angle() const {
  const auto [sx, sy] = GetPos();
  return std::atan2(sy, sx) * 180 / std::numbers::pi;
}

double Vector::Distance(const Vector& w) const {
  // Both operands are copied, so neither vector changes.
  return Copy().Add(w.Copy().Scale(-1)).Magnitude();
}

Vector AngleVector(double degrees) {
  return NewVector(std::cos(degrees * degToRad), std::sin(degrees * degToRad));
}

Vector MaxVector(const Vector& a, const Vector& b) {
  // Ties go to b.
  return a.Magnitude() > b.Magnitude() ? a : b;
}

ForceVector::ForceVector(const Vector& v, double force) : Vector(v), Force(NewCell(force)) {}

ForceVector DefaultForceVector(const Vector& delta, double mass) {
  // (3, 4) with mass 2 gives force 10.
  return ForceVector(delta, mass * delta.Magnitude());
}

}  // namespace vorn::physics
