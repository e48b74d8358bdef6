// Image modifications: functions from an image to a new RGBA image.
//
//   sprite->Modify({render::FlipX, render::Fade(100)});
//
// A modification captures its settings when it is made and holds no other
// state, so one value may be applied to many images from any task. The input
// image is never written (cached images stay intact).
//
// Unless said otherwise a result is W by H with its bounds at the origin, W
// and H being the input's maximum x and y, and reads input pixels (x, y) for
// 0 <= x < W, 0 <= y < H (points outside the input read as transparent).
// Pixel-by-pixel modifications read colours as 16-bit premultiplied channels
// and store the high byte of each.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "vorn/render/filter.h"
#include "vorn/render/image.h"

namespace vorn::render {

using Modification = std::function<Image(const Image&)>;

// Runs the filters in order as one chain; the result's bounds start at the
// origin.
Modification FilterModification(std::vector<Filter> filters);
// Brightness shift by brightenBy percent (negative darkens).
Modification Brighten(float brightenBy);
// Scales red, green and blue by the percentages.
Modification ColorBalance(float r, float g, float b);
// RotateInterpolated(degrees, Interpolation::Cubic).
Modification Rotate(std::int64_t degrees);
// Turns counter-clockwise into enlarged bounds, transparent where uncovered.
Modification RotateInterpolated(std::int64_t degrees, Interpolation interpolation);
// Resizes to floor(xRatio * W) by floor(yRatio * H) pixels (cubic). Sizes are
// clamped to [0, kMaxImageSide]; a non-finite ratio logs an error and gives a
// 1 by 1 transparent image.
Modification Scale(double xRatio, double yRatio);
// Mirror horizontally / vertically.
extern const Modification FlipX;
extern const Modification FlipY;
// Rounds the four corners off along quadratic curves reaching xOff of the
// width and yOff of the height into the image.
Modification CutRound(double xOff, double yOff);
// Keeps the top-left round(relWidth * W) by round(relHeight * H) pixels;
// fractions above 1 leave a transparent margin. Sizes are clamped like Scale's,
// and a non-finite fraction gives a logged 1 by 1 transparent image.
Modification CutRel(double relWidth, double relHeight);
// Lowers every alpha by 257 * alpha (not below 0) and weights the colour by
// the new alpha; alpha outside 0..255 clears every pixel.
Modification Fade(std::int64_t alpha);
// Tints every visible pixel towards c by the alpha-weighted mean of c and the
// pixel; transparent pixels stay transparent.
Modification ApplyColor(Color c);
// Fills the input's fully transparent pixels from img (whose pixels are
// shared, not copied).
Modification FillMask(const Image& img);

}  // namespace vorn::render
