// Tests' reader of little-endian header fields of a WAV file held as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace soundgen {

inline std::uint32_t U32At(const std::string& w, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, w.data() + at, 4);
  return v;
}

inline std::uint16_t U16At(const std::string& w, std::size_t at) {
  std::uint16_t v = 0;
  std::memcpy(&v, w.data() + at, 2);
  return v;
}

}  // namespace soundgen
