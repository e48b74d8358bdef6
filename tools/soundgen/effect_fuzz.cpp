// Fuzz target: effect library text through ParseLibrary. A library that does
// not parse gets an error naming its line; every parsed effect has a length.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "effect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lib =
      soundgen::ParseLibrary(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!lib) {
    if (!lib.error().Text().starts_with("line ")) std::abort();
    return 0;
  }
  for (const auto& fx : *lib) {
    for (const auto& layer : fx.layers) {
      if (!std::isfinite(layer.End())) std::abort();
    }
  }
  return 0;
}
