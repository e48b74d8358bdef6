/*
 * Loads the release version at start-up: Init opens buildinfo.json, decodeBuildInfo reads its
 * three string keys, and NewVersionHash parses last-version plus the hash as one semantic version.
 * Both results go into process-wide objects that each Init call overwrites, and either failure
 * ends the process.
 */
#include "trelo/class/release.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

namespace trelo::class_ {

// Never destroyed: scenes may still read them while the process exits.
VersionHashJson& ReleaseJson = *new VersionHashJson;
VersionHash& Release = *new VersionHash;

namespace {

constexpr const char* buildInfoFile = "buildinfo.json";

}  // namespace

VersionHashJson decodeBuildInfo(std::istream& in) {
  VersionHashJson out;
  nlohmann::json j;
  try {
    in >> j;
  } catch (const nlohmann::json::exception&) {
    // On invalid JSON every field stays empty, so the later version parse fails.
    return out;
  }
  if (!j.is_object()) return out;
  auto take = [&j](const char* key, std::string& field) {
    if (auto it = j.find(key); it != j.end() && it->is_string()) field = it->get<std::string>();
  };
  take("next-version", out.NextVersion);
  take("last-version", out.LastVersion);
  take("hash", out.Hash);
  return out;
}

vorn::Result<VersionHash> NewVersionHash(const VersionHashJson& rvj) {
  // Example: LastVersion "1.2.3" and Hash "abc123" parse as 1.2.3+abc123; an empty Hash fails as
  // empty build metadata.
  auto v = semver::Parse(rvj.LastVersion + "+" + rvj.Hash);
  if (!v) return std::unexpected(v.error());
  VersionHash out;
  // Only the base part is assigned here, so Hash must be copied separately.
  static_cast<semver::Version&>(out) = std::move(*v);
  out.Hash = rvj.Hash;
  return out;
}

void Init() {
  {
    // The block closes the file before the version is parsed.
    std::ifstream in(buildInfoFile);
    if (!in) {
      std::cerr << "Unable to open buildinfo.json"
                << "open " << buildInfoFile << ": " << std::strerror(errno) << std::endl;
      std::exit(1);
    }
    ReleaseJson = decodeBuildInfo(in);
  }
  auto release = NewVersionHash(ReleaseJson);
  if (!release) {
    std::cerr << release.error().Text() << std::endl;
    std::exit(1);
  }
  Release = std::move(*release);
}

}  // namespace trelo::class_
