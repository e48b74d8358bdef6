// What a sound must offer to a filter, and the error for one that does not.
//
// Filters reach a sound's bytes and format through these getters, which give
// the address of the field so that the filter can change it in place.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "vorn/vornerr/error.h"

namespace tresk::audio::filter::supports {

// A sound whose PCM data and format can be changed in place.
class Encoding {
 public:
  virtual ~Encoding() = default;
  virtual std::uint16_t* GetBitDepth() = 0;
  virtual std::uint16_t* GetChannels() = 0;
  virtual std::vector<std::uint8_t>* GetData() = 0;
  virtual std::uint32_t* GetSampleRate() = 0;
};

// A sound whose loop flag can be changed in place.
class Loop {
 public:
  virtual ~Loop() = default;
  virtual bool* GetLoop() = 0;
};

// Names the filter kinds that a sound did not support.
class Unsupported {
 public:
  explicit Unsupported(std::vector<std::string> filters) : filters_(std::move(filters)) {}

  // "Unsupported filters: " then each name followed by one blank.
  std::string Text() const {
    std::string t = "Unsupported filters: ";
    for (const auto& f : filters_) t += f + " ";
    return t;
  }
  vorn::Error Error() const { return vorn::Error(Text()); }

 private:
  std::vector<std::string> filters_;
};

}  // namespace tresk::audio::filter::supports
