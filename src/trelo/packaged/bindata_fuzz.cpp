// Fuzz target: a stored archive member (gzip members) through bindataRead.
// A failure names the file it was asked for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "trelo/packaged/packaged.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto out = trelo::packaged::bindataRead(std::span(data, size), "fuzz/member.png");
  if (!out && out.error().Text().find("fuzz/member.png") == std::string::npos) std::abort();
  return 0;
}
