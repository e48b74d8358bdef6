/*
 * Converts between little-endian PCM bytes and floats scaled to [−1, 1), the path by which
 * channels are read out and 16-bit samples written back.
 */
#include "tresk/audio/manip/manip.h"

namespace tresk::audio::manip {

double GetFloat64(std::span<const std::uint8_t> b, std::size_t i, int byteDepth) {
  switch (byteDepth) {
    case 1:
      // The byte is read as signed, so 0x80 gives −1.0.
      return static_cast<std::int8_t>(b[i]) / 128.0;
    case 2:
      return GetInt16(b, i) / 32768.0;
    default:
      return 0;
  }
}

void SetInt16_f64(std::span<std::uint8_t> b, std::size_t i, double f) {
  SetInt16(b, i, vorn::alg::TruncToInt64(f * 32768));
}

std::vector<double> BytesToF64(std::span<const std::uint8_t> b, std::uint16_t channels,
                               std::uint16_t bitRate, std::uint16_t channel) {
  const std::size_t depth = bitRate / 8;
  const auto frameSize = static_cast<std::uint16_t>(channels * depth);
  if (frameSize == 0) return {0.0};
  std::vector<double> out(b.size() / frameSize + 1, 0.0);
  // Stereo 16-bit, channel 1: frameSize 4, positions 2, 6 and 10 fill elements 0, 1 and 2.
  for (std::size_t pos = channel * depth; pos + depth <= b.size(); pos += frameSize) {
    out[pos / frameSize] = GetFloat64(b, pos, static_cast<int>(depth));
  }
  return out;
}

}  // namespace tresk::audio::manip
