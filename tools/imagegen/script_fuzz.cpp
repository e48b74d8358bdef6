// Fuzz target: an image script through the interpreter, with the game's
// palette. A first line "palette" feeds the rest to the palette reader
// instead. Bad text throws std::runtime_error naming the file and line;
// nothing else may escape.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "script.h"

namespace {

std::string palette;

bool namesLine(const std::string& what, const std::string& file) {
  if (!what.starts_with(file + ":")) return false;
  const std::size_t digit = file.size() + 1;
  return digit < what.size() && what[digit] >= '0' && what[digit] <= '9';
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::ifstream in(IMAGEGEN_ASSETS "/palette.pal");
  std::ostringstream text;
  text << in.rdbuf();
  palette = text.str();
  return palette.empty() ? 1 : 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (palette.empty()) LLVMFuzzerInitialize(nullptr, nullptr);
  const std::string text(reinterpret_cast<const char*>(data), size);
  imagegen::Script script(std::map<std::string, std::string>{{"tiles", "16"}});
  if (text.starts_with("palette\n")) {
    try {
      script.LoadPalette(text.substr(8), "fuzz.pal");
    } catch (const std::runtime_error& e) {
      if (!namesLine(e.what(), "fuzz.pal")) std::abort();
    }
    return 0;
  }
  script.LoadPalette(palette, "palette.pal");
  try {
    script.Run(text, "fuzz.pix");
  } catch (const std::runtime_error& e) {
    if (!namesLine(e.what(), "fuzz.pix")) std::abort();
  }
  return 0;
}
