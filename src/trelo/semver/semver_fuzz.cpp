// Fuzz target: version text through Parse. A version that parses must pass
// Validate and print back to exactly the text it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "trelo/semver/semver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto v = trelo::semver::Parse(text);
  if (!v) return 0;
  if (!v->Validate() || v->String() != text) std::abort();
  return 0;
}
