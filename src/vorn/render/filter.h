// Image filters: whole-image operations that the modifications of mods.h
// chain. Each filter takes an image and returns a new one with its bounds at
// the origin; the input is never written.
#pragma once

#include <cstdint>
#include <functional>

#include "vorn/render/image.h"

namespace vorn::render {

using Filter = std::function<Image(const Image&)>;

enum class Interpolation { NearestNeighbor, Linear, Cubic };

// Shifts every colour channel (taken without alpha) by percent of its range;
// percent is clamped to [-100, 100]. Alpha is kept.
Filter BrightnessFilter(float percent);
// Multiplies red, green and blue (taken without alpha) by 1 + percent / 100;
// each percentage is clamped to [-100, 500]. Alpha is kept.
Filter ColorBalanceFilter(float red, float green, float blue);
// Turns the image counter-clockwise by degrees. The result is large enough to
// hold the whole turned picture; uncovered pixels get background. Quarter
// turns are exact.
Filter RotateFilter(float degrees, Color background, Interpolation interpolation);
// Resamples to w by h pixels with a cubic (Catmull-Rom) filter; sizes are
// clamped to [0, kMaxImageSide].
Filter ResizeFilter(std::int64_t w, std::int64_t h);
Filter FlipHorizontalFilter();
Filter FlipVerticalFilter();

}  // namespace vorn::render
