// semver: versions as Semantic Versioning 2.0.0 defines them, parsed from and
// printed to text.
//
//   auto v = trelo::semver::Parse("0.4.0-beta+f00d");
//   if (v) fmt::print("{}\n", v->String());  // 0.4.0-beta+f00d
//
// A version is MAJOR.MINOR.PATCH (numbers without leading zeroes), then an
// optional "-" and dot-separated pre-release identifiers (ASCII letters,
// digits and "-"; numeric ones without leading zeroes), then an optional "+"
// and dot-separated build identifiers (same characters, leading zeroes
// allowed). No identifier may be empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vorn/vornerr/error.h"

namespace trelo::semver {

struct Version {
  std::uint64_t Major = 0;
  std::uint64_t Minor = 0;
  std::uint64_t Patch = 0;
  std::vector<std::string> Pre;    // pre-release identifiers, in order
  std::vector<std::string> Build;  // build identifiers, in order

  // "MAJOR.MINOR.PATCH", then "-" and the pre-release identifiers joined by
  // "." when there are any, then "+" and the build identifiers joined by "."
  // when there are any.
  std::string String() const;

  // Checks the identifiers of a version built by hand; Parse checks the same.
  vorn::Result<void> Validate() const;

  bool operator==(const Version&) const = default;
};

// Parses a whole text as one version; anything else in it is an error.
vorn::Result<Version> Parse(std::string_view text);

}  // namespace trelo::semver
