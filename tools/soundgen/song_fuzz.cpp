// Fuzz target: song text through ParseSong. A song that does not parse gets
// an error naming its line; one that parses reports a length.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "song.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto song =
      soundgen::ParseSong(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!song) {
    if (!song.error().Text().starts_with("line ")) std::abort();
    return 0;
  }
  (void)song->Frames();
  return 0;
}
