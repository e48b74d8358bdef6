// Points and axis-aligned boxes in three dimensions, the geometry of the R-tree.
//
// A box is always made from a near corner and three side lengths (NewRect);
// `p` holds the least coordinate on every axis and `q` the greatest.
#pragma once

#include <optional>
#include <string>

namespace kestrum {

struct Point {
  double x = 0;
  double y = 0;
  double z = 0;
};

struct Rect {
  Point p;  // near corner
  Point q;  // far corner

  // "[x0, x1]x[y0, y1]x[z0, z1]", two decimals each.
  std::string String() const;
};

// A side length of zero or below handed to NewRect; Dist is the offending length.
struct DistError {
  double Dist = 0;
  std::string Text() const { return "kestrum: improper distance"; }
  std::string String() const { return Text(); }
};

// The box NewRect built, and the error of its first improper side length.
struct RectResult {
  Rect rect;
  std::optional<DistError> err;
};

// q = p + lengths, axis by axis. A length of zero or below reports a DistError
// (the first such length, x then y then z); the box still comes back, with its
// far coordinate equal to its near one on every improper axis.
RectResult NewRect(const Point& p, double lx, double ly, double lz);

// The volume: product over the axes of q - p.
inline double Volume(const Rect& r) {
  return (r.q.x - r.p.x) * (r.q.y - r.p.y) * (r.q.z - r.p.z);
}

// True when b lies wholly inside a; shared faces count as inside.
inline bool Contains(const Rect& a, const Rect& b) {
  return !(a.p.x > b.p.x || b.q.x > a.q.x || a.p.y > b.p.y || b.q.y > a.q.y || a.p.z > b.p.z ||
           b.q.z > a.q.z);
}

// True when the boxes share volume; boxes that only touch do not intersect.
inline bool Intersect(const Rect& a, const Rect& b) {
  // Bitwise ors: one well-predicted branch instead of six in the search loops.
  return !((b.q.x <= a.p.x) | (a.q.x <= b.p.x) | (b.q.y <= a.p.y) | (a.q.y <= b.p.y) |
           (b.q.z <= a.p.z) | (a.q.z <= b.p.z));
}

// Grows a to cover b.
inline void Enlarge(Rect& a, const Rect& b) {
  if (b.p.x < a.p.x) a.p.x = b.p.x;
  if (b.p.y < a.p.y) a.p.y = b.p.y;
  if (b.p.z < a.p.z) a.p.z = b.p.z;
  if (b.q.x > a.q.x) a.q.x = b.q.x;
  if (b.q.y > a.q.y) a.q.y = b.q.y;
  if (b.q.z > a.q.z) a.q.z = b.q.z;
}

// The box covering both: a copy of a, enlarged by b.
inline Rect BoundingBox(const Rect& a, const Rect& b) {
  Rect r = a;
  Enlarge(r, b);
  return r;
}

}  // namespace kestrum
