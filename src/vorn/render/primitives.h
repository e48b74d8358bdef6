// Primitive renderables: colour boxes, gradient boxes, lines and polygons,
// each drawn once into a new sprite, plus the colour rules they share with
// the gradient particles.
//
//   auto panel = render::NewColorBox(100, 20, render::Color::RGBA(0, 0, 0, 200));
//   auto shade = render::NewGradientBox(640, 480, clear, dark, render::CircularProgress);
//   auto tracer = render::NewLine(x1, y1, x2, y2, render::Color::RGBA(255, 255, 0, 255));
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vorn/physics/vector.h"
#include "vorn/render/image.h"
#include "vorn/render/sprite.h"
#include "vorn/vornerr/error.h"

namespace vorn::render {

// A colour for a progress value.
using Colorer = std::function<Color(double progress)>;
// The progress of pixel (x, y) in a w by h box.
using progressFunction =
    std::function<double(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h)>;

// x / w.
extern const progressFunction HorizontalProgress;
// y / h.
extern const progressFunction VerticalProgress;
// min(1, ((x - w/2) / (w/2))^2 + ((y - h/2) / (h/2))^2): 0 at the centre, 1 on
// and beyond the ellipse touching the box's edges. A box of width or height 0
// gives an infinite or undefined progress, not an error.
extern const progressFunction CircularProgress;

// A w by h sprite at (0, 0) every pixel of which is c (replaced, not blended).
// The image spans 0 to w and 0 to h, so a negative w reaches to the left of
// the sprite's position (a negative h upwards); a size of 0 gives no pixels.
std::shared_ptr<Sprite> NewColorBox(std::int64_t w, std::int64_t h, Color c);
// A copy of a 1 by 1 transparent colour box made once: for places that need a
// renderable that shows nothing.
std::shared_ptr<Renderable> EmptyRenderable();
// Answers c whatever the progress.
Colorer IdentityColorer(Color c);
// Per channel, e - e*q + s*q with q = 1 - progress (s from c1, e from c2),
// truncated toward zero and held to 0..65535 (an undefined progress gives 0).
Color GradientColorAt(Color c1, Color c2, double progress);
// GradientColorAt between two colours, set up once for many runs of
// progress values.
class GradientStorer {
 public:
  GradientStorer(Color c1, Color c2);
  // Writes GradientColorAt(c1, c2, progress[i]).Store() for each of the n
  // progress values to out, 4 bytes each.
  void Store(const double* progress, std::int64_t n, std::uint8_t* out) const;

 private:
  // The channels R, G, B, A of c1 and of c2 as doubles.
  alignas(32) double s_[4];
  alignas(32) double e_[4];
};
// A w by h sprite at (0, 0) whose pixel (x, y) is GradientColorAt(startColor,
// endColor, pFunction(x, y, w, h)).
std::shared_ptr<Sprite> NewGradientBox(std::int64_t w, std::int64_t h, Color startColor,
                                       Color endColor, const progressFunction& pFunction);

// NewThickLine with thickness 0.
std::shared_ptr<Sprite> NewLine(double x1, double y1, double x2, double y2, Color c);
// NewLineColored with IdentityColorer(c).
std::shared_ptr<Sprite> NewThickLine(double x1, double y1, double x2, double y2, Color c,
                                     std::int64_t thickness);
// A line sprite at (min x - t, min y - t): Bresenham from the second end to the
// first, each point covered by a (2t + 1)-pixel square. The image is dx + 2t
// by dy + 2t + 1 pixels, so the end with the larger x loses its last column; a
// vertical line is one pixel wide whatever t is. Non-finite ends give a logged
// 1 by 1 transparent sprite; a line longer than kMaxImageSide on an axis is
// shortened to that length from its first end (logged).
std::shared_ptr<Sprite> NewLineColored(double x1, double y1, double x2, double y2,
                                       const Colorer& colorer, std::int64_t thickness);
// Draws a line of (2t + 1)-pixel squares onto img; points outside are
// skipped. The colorer gets the progress along the line's longer axis, 1 at
// (x1, y1) and 0 at (x2, y2).
void DrawLineColored(Image& img, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                     std::int64_t thickness, const Colorer& colorer);

// The picture of NewLine(x1, y1, x2, y2, c), drawn pixel for pixel the same,
// kept as the runs of pixels of its rows instead of a bounding-box image:
// making and drawing it cost in proportion to the line's length, not to its
// box. For lines shown for a moment and dropped, such as a sweeping laser; it
// has no image to modify. Its dims are those of NewLine's image.
class LineRuns : public LayeredPoint {
 public:
  LineRuns(double x, double y, Dims dims, std::vector<PixelRun> runs,
           std::array<std::uint8_t, 4> px);

  Dims GetDims() const override { return dims_; }
  // Composites the runs at (int(GetX()), int(GetY())) as ShinyDraw would
  // composite NewLine's image.
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // The line's pixels: runs in the picture's own coordinates, one colour.
  const std::vector<PixelRun>& Runs() const { return runs_; }

 private:
  const Dims dims_;
  const std::vector<PixelRun> runs_;
  const std::array<std::uint8_t, 4> px_;
};

std::shared_ptr<LineRuns> NewLineRuns(double x1, double y1, double x2, double y2, Color c);

// Extremes of points, in the order the polygon keeps them.
struct FloatRect {
  double MinX = 0, MaxX = 0, MinY = 0, MaxY = 0;
};

struct BoundingBox {
  double MinX, MinY, MaxX, MaxY;
  std::int64_t W, H;  // MaxX - MinX and MaxY - MinY truncated toward zero
};

// The extremes of the points' positions (offsets included).
BoundingBox BoundingRect(const std::vector<physics::Vector>& points);

// A polygon: a sprite holding a transparent image as large as the bounding
// rectangle (each side clamped to kMaxImageSide), at its top-left corner.
class Composite;

class Polygon : public Sprite {
 public:
  Polygon(double x, double y, ImagePtr img, FloatRect rect, std::vector<physics::Vector> points)
      : Sprite(x, y, std::move(img)), Rect(rect), points_(std::move(points)) {}

  // The corners the polygon was made from (sharing their position storage).
  const std::vector<physics::Vector>& Points() const { return points_; }

  // A composite at (0, 0) of one line per edge in colour c, each at the
  // place it belongs; the first edge is the closing one, last point to first.
  std::shared_ptr<Composite> GetOutline(Color c) const;

  const FloatRect Rect;

 private:
  std::vector<physics::Vector> points_;
};

// Fails with "Please give at least three points to NewPolygon calls" for
// fewer than three points.
Result<std::shared_ptr<Polygon>> NewPolygon(std::vector<physics::Vector> points);

}  // namespace vorn::render
