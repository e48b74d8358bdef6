#include "tresk/audio/manip/manip.h"

#include <cmath>
#include <limits>

namespace tresk::audio::manip {

std::int16_t GetInt16(std::span<const std::uint8_t> b, std::size_t i) {
  return static_cast<std::int16_t>(b[i] | (b[i + 1] << 8));
}

void SetInt16(std::span<std::uint8_t> b, std::size_t i, std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  b[i] = static_cast<std::uint8_t>(u & 0xFF);
  b[i + 1] = static_cast<std::uint8_t>((u >> 8) & 0xFF);
}

double GetFloat64(std::span<const std::uint8_t> b, std::size_t i, int byteDepth) {
  switch (byteDepth) {
    case 1:
      return static_cast<std::int8_t>(b[i]) / 128.0;
    case 2:
      return GetInt16(b, i) / 32768.0;
    default:
      return 0;
  }
}

void SetInt16_f64(std::span<std::uint8_t> b, std::size_t i, double f) {
  SetInt16(b, i, TruncInt64(f * 32768));
}

std::vector<double> BytesToF64(std::span<const std::uint8_t> b, std::uint16_t channels,
                               std::uint16_t bitRate, std::uint16_t channel) {
  const std::size_t depth = bitRate / 8;
  const auto frameSize = static_cast<std::uint16_t>(channels * depth);
  if (frameSize == 0) return {0.0};
  std::vector<double> out(b.size() / frameSize + 1, 0.0);
  for (std::size_t pos = channel * depth; pos + depth <= b.size(); pos += frameSize) {
    out[pos / frameSize] = GetFloat64(b, pos, static_cast<int>(depth));
  }
  return out;
}

std::int64_t TruncInt64(double f) {
  if (std::isnan(f)) return 0;
  if (f >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (f <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(f);
}

std::int64_t RoundHalfAway(double f) {
  return TruncInt64(f < 0 ? f - 0.5 : f + 0.5);
}

}  // namespace tresk::audio::manip
