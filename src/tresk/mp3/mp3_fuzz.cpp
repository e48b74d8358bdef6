// Fuzz target: MP3 bytes decoded from memory. The result is whole stereo
// 16-bit frames.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tresk/mp3/mp3.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const auto e = tresk::mp3::Decode(in);
  if (e && e->Data.size() % 4 != 0) std::abort();
  return 0;
}
