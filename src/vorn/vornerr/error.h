// vorn::Error: the engine's failure value. Failures are returned as
// std::expected<T, vorn::Error> and carry the system's exact message text.
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace vorn {

class Error {
 public:
  Error() = default;
  explicit Error(std::string text) : text_(std::move(text)) {}

  const std::string& Text() const { return text_; }
  std::string String() const { return text_; }
  bool operator==(const Error& o) const { return text_ == o.text_; }

 private:
  std::string text_;
};

template <class T>
using Result = std::expected<T, Error>;

// Shorthand for returning a failure: `return vorn::Fail("...");`
inline std::unexpected<Error> Fail(std::string text) {
  return std::unexpected<Error>(Error(std::move(text)));
}

namespace vornerr {

// A sound that is not in the sound cache.
inline Error NotLoadedError() { return Error("File not loaded"); }
// A font added under a name the font manager already holds.
inline Error ExistingFontError() { return Error("Font name already used, overwriting old font"); }

}  // namespace vornerr
}  // namespace vorn
