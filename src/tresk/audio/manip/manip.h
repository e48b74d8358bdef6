// Sample helpers for little-endian PCM bytes. Indexes are byte offsets; the
// caller keeps every byte that a helper touches within the list.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tresk::audio::manip {

// The signed 16-bit sample whose low byte is at i.
std::int16_t GetInt16(std::span<const std::uint8_t> b, std::size_t i);
// Writes the low 16 bits of v at i (low byte first).
void SetInt16(std::span<std::uint8_t> b, std::size_t i, std::int64_t v);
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

// f truncated toward zero, saturating at the 64-bit limits; NaN gives 0.
std::int64_t TruncInt64(double f);
// Half away from zero: a negative value less 0.5, any other plus 0.5, then
// truncated.
std::int64_t RoundHalfAway(double f);

}  // namespace tresk::audio::manip
