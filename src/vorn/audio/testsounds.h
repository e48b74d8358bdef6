// Test helpers: WAV files in a temporary folder.
#pragma once

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vorn::audio::testing {

// A fresh folder for this process.
inline std::filesystem::path TempFolder(const std::string& name) {
  auto p = std::filesystem::temp_directory_path() /
           ("vorn_audio_" + name + "_" + std::to_string(::getpid()));
  std::filesystem::remove_all(p);
  std::filesystem::create_directories(p);
  return p;
}

// Writes a canonical 44.1 kHz 16-bit WAV file of the given samples.
inline void WriteWav(const std::filesystem::path& file, std::uint16_t channels,
                     const std::vector<std::int16_t>& samples) {
  auto put = [](std::string& s, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  const auto size = static_cast<std::uint32_t>(samples.size() * 2);
  std::string s = "RIFF";
  put(s, 36 + size, 4);
  s += "WAVEfmt ";
  put(s, 16, 4);
  put(s, 1, 2);
  put(s, channels, 2);
  put(s, 44100, 4);
  put(s, 44100u * channels * 2, 4);
  put(s, channels * 2, 2);
  put(s, 16, 2);
  s += "data";
  put(s, size, 4);
  std::string data(size, '\0');
  std::memcpy(data.data(), samples.data(), size);
  std::ofstream(file, std::ios::binary) << s << data;
}

}  // namespace vorn::audio::testing
