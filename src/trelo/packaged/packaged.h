// packaged: every image, sound and the font of the game, carried inside the
// executable.
//
//   auto bytes = trelo::packaged::Asset("assets/audio/Bounce_1.wav");
//   auto names = trelo::packaged::AssetDir("assets/images");
//
// Files are keyed by their path relative to the working folder with forward
// slashes; backslashes in a name are read as forward slashes, nothing else is
// normalised. Each file is stored as one gzip member and inflated anew on every
// call (there is no cache: callers keep what they load). Both calls are
// read-only and may run on any number of tasks at once.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vorn/vornerr/error.h"

namespace trelo::packaged {

// The uncompressed contents of the file at name, a buffer of the caller's own.
// Fails with "Asset <name> not found" when the archive lacks the path and with
// "Asset <name> can't read by error: <reason>" when its member is damaged.
vorn::Result<std::vector<std::uint8_t>> Asset(std::string_view name);

// The names of the direct children (files and folders) of the folder at name;
// an empty name is the root, whose one child is "assets". Fails with
// "Asset <name> not found" when a path piece names no folder (an empty piece
// from a leading, doubled or trailing slash included) or the path is a file.
// The order of the names is not fixed.
vorn::Result<std::vector<std::string>> AssetDir(std::string_view name);

// Inflates one stored gzip member (or several concatenated ones). name is the
// file's path, for the message: failures read "Read \"<name>\": <reason>".
vorn::Result<std::vector<std::uint8_t>> bindataRead(std::span<const std::uint8_t> data,
                                                    std::string_view name);

// The file information of one stored file, as recorded when the archive was made.
class bindataFileInfo {
 public:
  bindataFileInfo(std::string name, std::int64_t size, std::filesystem::perms mode,
                  std::chrono::system_clock::time_point modTime)
      : name_(std::move(name)), size_(size), mode_(mode), modTime_(modTime) {}

  // The whole catalogue path, not only its last element.
  const std::string& Name() const { return name_; }
  // The uncompressed size in bytes.
  std::int64_t Size() const { return size_; }
  // 0666: read and write for everybody, no type bits.
  std::filesystem::perms Mode() const { return mode_; }
  std::chrono::system_clock::time_point ModTime() const { return modTime_; }
  bool IsDir() const { return false; }
  std::any Sys() const { return {}; }

 private:
  std::string name_;
  std::int64_t size_;
  std::filesystem::perms mode_;
  std::chrono::system_clock::time_point modTime_;
};

// One file handed out by the archive: its bytes and information.
struct asset {
  std::vector<std::uint8_t> bytes;
  bindataFileInfo info;
};

}  // namespace trelo::packaged
