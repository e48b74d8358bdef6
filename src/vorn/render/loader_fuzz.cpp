// Fuzz target: image file bytes through the loader's PNG, JPEG and GIF
// decoders (each gets every input; the signature check turns the wrong ones
// away). A decoded image has pixels.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "vorn/dlog/dlog.h"
#include "vorn/render/loader.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (const char* name : {"fuzz.png", "fuzz.jpg", "fuzz.gif"}) {
    const auto img = vorn::render::decodeImage(name, std::span(data, size));
    if (img && ((*img)->Bounds().Empty() || (*img)->Pix() == nullptr)) std::abort();
  }
  return 0;
}
