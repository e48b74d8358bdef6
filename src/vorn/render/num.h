// Float-to-integer conversion for pixel coordinates and sizes.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace vorn::render::detail {

// Truncates toward zero, saturating at the int64 range; NaN gives 0.
inline std::int64_t TruncInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

}  // namespace vorn::render::detail
