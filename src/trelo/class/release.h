// The game's release version, read from "buildinfo.json" in the working
// folder when the program starts.
//
// The file holds the string keys "next-version", "last-version" and "hash";
// "last-version" + "+" + "hash" is the release's semantic version, which the
// start menu shows with Release.String(). "next-version" plays no part.
//
// The package's namespace is `class_` because `class` is a C++ keyword.
#pragma once

#include <istream>
#include <string>

#include "trelo/semver/semver.h"
#include "vorn/vornerr/error.h"

namespace trelo::class_ {

// The content of "buildinfo.json".
struct VersionHashJson {
  std::string NextVersion;  // "next-version"
  std::string LastVersion;  // "last-version"
  std::string Hash;         // "hash"
};

// A semantic version with the build hash it was made from. String() prints
// the version, build identifiers (the hash) included.
struct VersionHash : semver::Version {
  std::string Hash;
};

// Parses LastVersion + "+" + Hash as one semantic version; the failure is
// the parser's.
vorn::Result<VersionHash> NewVersionHash(const VersionHashJson& rvj);

// The content of "buildinfo.json" from one JSON value of in. Content that is
// not valid JSON, keys that are not strings and other keys are ignored: what
// cannot be decoded stays empty.
VersionHashJson decodeBuildInfo(std::istream& in);

// Set once by Init, read-only afterwards (from any task).
extern VersionHashJson& ReleaseJson;
extern VersionHash& Release;

// Reads "buildinfo.json" from the working folder (from disk, never from the
// asset archive) into ReleaseJson and Release. The game's main calls it
// first, before its own start-up. A file that cannot be opened prints
// "Unable to open buildinfo.json" followed by the reason on standard error,
// and a version that does not parse prints the parse failure; both end the
// process with exit status 1. Content that is not valid JSON, keys that are
// not strings and other keys are ignored: the fields left empty then make
// the version fail to parse.
void Init();

}  // namespace trelo::class_
