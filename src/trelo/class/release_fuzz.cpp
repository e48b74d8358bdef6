// Fuzz target: "buildinfo.json" bytes through its decode and the version it
// names. A version that parses must print back to text that parses to the
// same version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "trelo/class/release.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
  const trelo::class_::VersionHashJson j = trelo::class_::decodeBuildInfo(in);
  const auto v = trelo::class_::NewVersionHash(j);
  if (!v) return 0;
  const auto again = trelo::semver::Parse(v->String());
  if (!again || *again != static_cast<const trelo::semver::Version&>(*v)) std::abort();
  return 0;
}
