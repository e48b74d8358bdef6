// Fuzz target: WAV file bytes through Read and Load. Read never keeps more
// data than the stream held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tresk/wav/wav.h"

// Load makes a playable sound, which starts the sound device: never a real one here.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::istringstream in(bytes);
    const auto d = tresk::wav::Read(in);
    if (d && d->Data.size() + 44 > size) std::abort();
  }
  std::istringstream in(bytes);
  (void)tresk::wav::Load(in);
  return 0;
}
