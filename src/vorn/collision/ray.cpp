#include "vorn/collision/ray.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_set>

#include "vorn/dlog/dlog.h"

namespace vorn::collision {
namespace {

kestrum::Rect probeBox(double x, double y) {
  return kestrum::Rect{{x, y, 0}, {x + 0.1, y + 0.1, 1}};
}

// Walks the ray over rt, calling hit(px, py, space) for each space each
// probe meets, in search order, until hit returns true.
//
// Probes go in chunks: one search with the box around a chunk's probes finds
// every space any of them can meet, in search order, and each probe then
// tests those few boxes. Filtering a search result keeps its order, so every
// probe sees exactly what a search of its own would give.
template <class Hit>
void walk(const kestrum::Rtree<SpacePtr>& rt, double x, double y, double degrees, double length,
          Hit&& hit) {
  // An infinite length would walk forever; a NaN one makes no sense.
  if (!std::isfinite(length)) {
    dlog::Error("Ray cast with improper length", length);
    return;
  }
  const double rad = degrees * std::numbers::pi / 180;
  const double sx = std::cos(rad), sy = std::sin(rad);
  constexpr int kChunk = 32;
  struct Candidate {
    kestrum::Rect bb;
    const SpacePtr* s;
  };
  std::vector<Candidate> cands;
  double px[kChunk], py[kChunk];
  double travelled = 0;
  while (length > travelled) {
    int n = 0;
    for (; n < kChunk && length > travelled; ++n, travelled += 1) {
      px[n] = x;
      py[n] = y;
      x += sx;
      y += sy;
    }
    kestrum::Rect box = probeBox(px[0], py[0]);
    for (int i = 1; i < n; ++i) kestrum::Enlarge(box, probeBox(px[i], py[i]));
    cands.clear();
    rt.VisitIntersect(box, [&cands](const SpacePtr& s, const kestrum::Rect& bb) {
      cands.push_back({bb, &s});
      return false;
    });
    for (int i = 0; i < n; ++i) {
      const kestrum::Rect probe = probeBox(px[i], py[i]);
      for (const auto& c : cands) {
        if (kestrum::Intersect(c.bb, probe) && hit(px[i], py[i], *c.s)) return;
      }
    }
  }
}

template <class T>
bool among(T v, std::span<const T> list) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// The first space a ray meets whose label is one of labels, and where.
struct labelHit {
  SpacePtr s;
  double x = 0, y = 0;
};

// RayCastSingleLabels on rt, which the caller holds for reading.
labelHit singleLabels(const kestrum::Rtree<SpacePtr>& rt, double x, double y, double degrees,
                      double length, std::span<const Label> labels) {
  labelHit h;
  walk(rt, x, y, degrees, length, [&](double px, double py, const SpacePtr& s) {
    if (!among(s->GetLabel(), labels)) return false;
    h = {s, px, py};
    return true;
  });
  return h;
}

}  // namespace

Point::Point(double x, double y, SpacePtr zone)
    : physics::Vector(physics::NewVector(x, y)), Zone(std::move(zone)) {}

// A cast reads the tree under one shared lock: its probes all see one tree.

std::vector<Point> Tree::RayCast(double x, double y, double degrees, double length) const {
  std::vector<Point> out;
  std::unordered_set<const Space*> met;
  read([&](const kestrum::Rtree<SpacePtr>& rt) {
    walk(rt, x, y, degrees, length, [&](double px, double py, const SpacePtr& s) {
      if (met.insert(s.get()).second) out.emplace_back(px, py, s);
      return false;
    });
  });
  return out;
}

Point Tree::RayCastSingleLabels(double x, double y, double degrees, double length,
                                std::span<const Label> labels) const {
  if (labels.empty()) return Point(0, 0, nullptr);
  labelHit h;
  read([&](const kestrum::Rtree<SpacePtr>& rt) {
    h = singleLabels(rt, x, y, degrees, length, labels);
  });
  return Point(h.x, h.y, std::move(h.s));
}

Point Tree::RayCastSingleIgnore(double x, double y, double degrees, double length,
                                std::span<const event::CID> ids,
                                std::span<const Label> labels) const {
  SpacePtr found;
  double fx = 0, fy = 0;
  read([&](const kestrum::Rtree<SpacePtr>& rt) {
    walk(rt, x, y, degrees, length, [&](double px, double py, const SpacePtr& s) {
      if (among(s->GetLabel(), labels) || among(s->GetCID(), ids)) return false;
      found = s;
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
  const Cone cone{x, y, angle, width, rays, length};
  return ConeCastsSingleLabels(std::span(&cone, 1), labels);
}

std::vector<Point> Tree::ConeCastsSingleLabels(std::span<const Cone> cones,
                                               std::span<const Label> labels) const {
  std::vector<Point> out;
  // A negative count steps backwards and NaN never compares: refused. Zero
  // rays make an infinite step, so a positive width casts one ray at the
  // start angle. A refused cone casts nothing; the others cast as usual.
  const auto proper = [](const Cone& c) {
    return !std::isnan(c.Rays) && c.Rays >= 0 && std::isfinite(c.Length);
  };
  for (const auto& c : cones) {
    if (std::isnan(c.Rays) || c.Rays < 0) {
      dlog::Error("Cone cast with improper ray count", c.Rays);
    } else if (!std::isfinite(c.Length)) {
      dlog::Error("Cone cast with improper length", c.Length);
    }
  }
  // Rays without labels meet nothing: the fan is not walked at all.
  if (labels.empty()) return out;
  // Every fan under one shared lock: one lock per ray let every moving
  // space's update (which takes the lock exclusively, and is preferred) put
  // the casting task to sleep between rays. The rays all see one tree.
  std::vector<labelHit> hits;
  read([&](const kestrum::Rtree<SpacePtr>& rt) {
    for (const auto& c : cones) {
      if (!proper(c)) continue;
      const double step = c.Width / c.Rays;
      const double end = c.Angle + c.Width;
      for (double a = c.Angle; a < end;) {
        auto h = singleLabels(rt, c.X, c.Y, a, c.Length, labels);
        if (h.s) hits.push_back(std::move(h));
        const double next = a + step;
        // Far from zero a small step can vanish in rounding; the fan ends there.
        if (!(next > a)) break;
        a = next;
      }
    }
  });
  out.reserve(hits.size());
  for (auto& h : hits) out.emplace_back(h.x, h.y, std::move(h.s));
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
std::vector<Point> ConeCastsSingleLabels(std::span<const Cone> cones,
                                         std::span<const Label> labels) {
  return DefTree()->ConeCastsSingleLabels(cones, labels);
}

}  // namespace vorn::collision
