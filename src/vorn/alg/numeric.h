// Conversions from floating point to the engine's 64-bit integers.
#pragma once

#include <cstdint>

namespace vorn::alg {

// Truncates toward zero, saturating at the int64 limits; NaN gives 0.
constexpr std::int64_t TruncToInt64(double v) {
  if (v != v) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(v);
}

// The nearest integer, halves away from zero (2.5 -> 3, -2.5 -> -3),
// saturating like TruncToInt64.
std::int64_t RoundF64(double a);

}  // namespace vorn::alg
