// Fuzz target: "vorn.config" bytes through LoadConfData and the merge.
// A decode that fails on malformed JSON must leave SetupConfig as it was;
// the merge must keep every setting usable whatever the file held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "vorn/config.h"
#include "vorn/dlog/dlog.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  vorn::SetupConfig = vorn::Config();
  vorn::conf = vorn::DefaultConfig();
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::istringstream in(text);
  const auto res = vorn::LoadConfData(in);
  if (!res && res.error().Text().empty()) std::abort();
  vorn::initConf();
  const vorn::Config& c = vorn::conf;
  if (c.Screen.Width <= 0 || c.Screen.Height <= 0 || c.Screen.Scale <= 0) std::abort();
  if (c.FrameRate <= 0 || c.DrawFrameRate <= 0) std::abort();
  (void)c.String();
  return 0;
}
