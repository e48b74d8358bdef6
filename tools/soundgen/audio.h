// A rendered sound: one sample vector per channel at 44100 Hz, and its
// encoding as a 16-bit PCM WAVE file.
#pragma once

#include <string>
#include <vector>

#include "vorn/vornerr/error.h"

namespace soundgen {

struct Audio {
  std::vector<std::vector<double>> channels;

  size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }
  // Scales every channel so that the largest magnitude equals `peak`.
  void Normalize(double peak);
};

// The bytes of a canonical WAVE file: the 44-byte header (RIFF, a 16-byte
// "fmt " chunk for PCM, the "data" chunk header) then interleaved 16-bit
// little-endian samples. Samples beyond [-1, 1] are clipped.
std::string EncodeWav(const Audio& audio);

// Writes bytes to a file, replacing it.
vorn::Result<void> WriteFile(const std::string& path, const std::string& bytes);

// Reads a whole file.
vorn::Result<std::string> ReadFile(const std::string& path);

}  // namespace soundgen
