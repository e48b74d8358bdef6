// Ray and cone casts: what lies along a line, probed one pixel at a time.
//
//   auto hit = collision::RayCastSingleIgnore(x, y, deg, 640, {shooterID}, {});
//   if (!hit.IsNil()) damage(hit.Zone, hit.X(), hit.Y());
//
// A ray starts at (x, y) and, while the length is greater than the distance
// travelled, searches the tree with a 0.1 by 0.1 probe at its position, then
// moves one pixel along its direction. Angles are in degrees, 0 along +x and
// 90 down the screen. A single cast that finds nothing returns a Point at
// (0, 0) with no space. Casts only read the tree and may run from many tasks.
#pragma once

#include <span>
#include <vector>

#include "vorn/collision/space.h"
#include "vorn/collision/tree.h"
#include "vorn/physics/vector.h"

namespace vorn::collision {

// Where a cast met a space: the position (a vector with cells of its own),
// and the space met there (none when nothing was found).
struct Point : physics::Vector {
  Point(double x, double y, SpacePtr zone);
  SpacePtr Zone;
  bool IsNil() const { return Zone == nullptr; }
};

// Every space met, each once, in the order met (several at one probe in search order).
std::vector<Point> RayCast(double x, double y, double degrees, double length);
// The first space met whose label is one of labels.
Point RayCastSingleLabels(double x, double y, double degrees, double length,
                          std::span<const Label> labels);
// The first space met whose label is not among labels and whose entity id is not among ids.
Point RayCastSingleIgnore(double x, double y, double degrees, double length,
                          std::span<const event::CID> ids, std::span<const Label> labels);
// RayCastSingleLabels at angle, angle + width / rays, ... while below angle + width;
// the hits of the rays that hit, in fan order. Zero rays cast one ray at angle
// when the width is positive; a negative or NaN ray count is logged and casts none.
std::vector<Point> ConeCastSingleLabels(double x, double y, double angle, double width, double rays,
                                        double length, std::span<const Label> labels);

// One cone of ConeCastsSingleLabels.
struct Cone {
  double X, Y, Angle, Width, Rays, Length;
};
// ConeCastSingleLabels of each cone in turn, the hits one after another, all
// cast on one state of the tree (a guard's two cones see the same world).
std::vector<Point> ConeCastsSingleLabels(std::span<const Cone> cones,
                                         std::span<const Label> labels);

}  // namespace vorn::collision
