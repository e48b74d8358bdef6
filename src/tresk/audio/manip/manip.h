// Sample helpers for little-endian PCM bytes. Indexes are byte offsets; the
// caller keeps every byte that a helper touches within the list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "vorn/alg/numeric.h"

namespace tresk::audio::manip {

// The signed 16-bit sample whose low byte is at i.
inline std::int16_t GetInt16(std::span<const std::uint8_t> b, std::size_t i) {
  return static_cast<std::int16_t>(b[i] | (b[i + 1] << 8));
}
// Writes the low 16 bits of v at i (low byte first).
inline void SetInt16(std::span<std::uint8_t> b, std::size_t i, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  b[i] = static_cast<std::uint8_t>(u & 0xFF);
  b[i + 1] = static_cast<std::uint8_t>((u >> 8) & 0xFF);
}
// The sample at i as a float in [-1, 1): signed 8-bit over 128, 16-bit over
// 32768; 0 for any other byte depth.
double GetFloat64(std::span<const std::uint8_t> b, std::size_t i, int byteDepth);
// SetInt16 of f × 32768 truncated toward zero (NaN writes 0, values beyond
// the 64-bit range saturate before the low bits are taken).
void SetInt16_f64(std::span<std::uint8_t> b, std::size_t i, double f);
// One channel of interleaved data as floats: one element per frame plus a
// trailing 0. A sample cut off by the end of the data stays 0. With no
// channels or fewer than 8 bits the result is the single trailing 0.
std::vector<double> BytesToF64(std::span<const std::uint8_t> b, std::uint16_t channels,
                               std::uint16_t bitRate, std::uint16_t channel);

// Half away from zero as the filters round: a negative value less 0.5, any
// other plus 0.5, then truncated (saturating; NaN gives 0).
inline std::int64_t RoundHalfAway(double f) {
  return vorn::alg::TruncToInt64(f < 0 ? f - 0.5 : f + 0.5);
}

}  // namespace tresk::audio::manip
