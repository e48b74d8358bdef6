#include "vorn/collision/ray.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "vorn/dlog/dlog.h"

namespace vorn::collision {
namespace {

// Walks the ray, calling probe(x, y) at each step until it returns true.
template <class Probe>
void walk(double x, double y, double degrees, double length, Probe&& probe) {
  // An infinite or NaN length would walk forever (or make no sense at all).
  if (!std::isfinite(length)) {
    dlog::Error("Ray cast with improper length", length);
    return;
  }
  const double rad = degrees * std::numbers::pi / 180;
  const double sx = std::cos(rad), sy = std::sin(rad);
  for (double travelled = 0; length > travelled; travelled += 1) {
    if (probe(x, y)) return;
    x += sx;
    y += sy;
  }
}

kestrum::Rect probeBox(double x, double y) {
  return kestrum::Rect{{x, y, 0}, {x + 0.1, y + 0.1, 1}};
}

template <class T>
bool among(T v, std::span<const T> list) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

}  // namespace

Point::Point(double x, double y, SpacePtr zone)
    : physics::Vector(physics::NewVector(x, y)), Zone(std::move(zone)) {}

// A cast reads the tree under one shared lock: its probes all see one tree.

std::vector<Point> Tree::RayCast(double x, double y, double degrees, double length) const {
  std::vector<Point> out;
  std::unordered_set<const Space*> met;
  read([&](const kestrum::Rtree<SpacePtr>& rt) {
    walk(x, y, degrees, length, [&](double px, double py) {
      rt.VisitIntersect(probeBox(px, py), [&](const SpacePtr& s) {
        if (met.insert(s.get()).second) out.emplace_back(px, py, s);
        return false;
      });
      return false;
    });
  });
  return out;
}

Point Tree::RayCastSingleLabels(double x, double y, double degrees, double length,
                                std::span<const Label> labels) const {
  SpacePtr found;
  double fx = 0, fy = 0;
  if (labels.empty()) return Point(0, 0, nullptr);
  read([&](const kestrum::Rtree<SpacePtr>& rt) {
    walk(x, y, degrees, length, [&](double px, double py) {
      rt.VisitIntersect(probeBox(px, py), [&](const SpacePtr& s) {
        if (!among(s->GetLabel(), labels)) return false;
        found = s;
        return true;
      });
      if (!found) return false;
      fx = px;
      fy = py;
      return true;
    });
  });
  return Point(fx, fy, std::move(found));
}

Point Tree::RayCastSingleIgnore(double x, double y, double degrees, double length,
                                std::span<const event::CID> ids,
                                std::span<const Label> labels) const {
  SpacePtr found;
  double fx = 0, fy = 0;
  read([&](const kestrum::Rtree<SpacePtr>& rt) {
    walk(x, y, degrees, length, [&](double px, double py) {
      rt.VisitIntersect(probeBox(px, py), [&](const SpacePtr& s) {
        if (among(s->GetLabel(), labels) || among(s->GetCID(), ids)) return false;
        found = s;
        return true;
      });
      if (!found) return false;
      fx = px;
      fy = py;
      return true;
    });
  });
  return Point(fx, fy, std::move(found));
}

std::vector<Point> Tree::ConeCastSingleLabels(double x, double y, double angle, double width,
                                              double rays, double length,
                                              std::span<const Label> labels) const {
  std::vector<Point> out;
  // A ray count of zero or below (or NaN) gives a step that never ends the fan.
  if (!(rays > 0)) {
    dlog::Error("Cone cast with improper ray count", rays);
    return out;
  }
  if (!std::isfinite(length)) {
    dlog::Error("Cone cast with improper length", length);
    return out;
  }
  const double step = width / rays;
  const double end = angle + width;
  for (double a = angle; a < end;) {
    auto p = RayCastSingleLabels(x, y, a, length, labels);
    if (!p.IsNil()) out.push_back(std::move(p));
    const double next = a + step;
    // Far from zero a small step can vanish in rounding; the fan ends there.
    if (!(next > a)) break;
    a = next;
  }
  return out;
}

std::vector<Point> RayCast(double x, double y, double degrees, double length) {
  return DefTree()->RayCast(x, y, degrees, length);
}
Point RayCastSingleLabels(double x, double y, double degrees, double length,
                          std::span<const Label> labels) {
  return DefTree()->RayCastSingleLabels(x, y, degrees, length, labels);
}
Point RayCastSingleIgnore(double x, double y, double degrees, double length,
                          std::span<const event::CID> ids, std::span<const Label> labels) {
  return DefTree()->RayCastSingleIgnore(x, y, degrees, length, ids, labels);
}
std::vector<Point> ConeCastSingleLabels(double x, double y, double angle, double width, double rays,
                                        double length, std::span<const Label> labels) {
  return DefTree()->ConeCastSingleLabels(x, y, angle, width, rays, length, labels);
}

}  // namespace vorn::collision
