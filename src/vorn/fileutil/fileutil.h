// fileutil: the engine's one way to read asset files.
//
// Two hooks let the game put an archive of files compiled into the program in
// front of the disk. With a hook set, a path is first made relative to the
// process's working folder (as it was at start) and looked up in the archive;
// what the archive lacks comes from the disk for Open and ReadDir, but not for
// ReadFile, which then reports the archive's error. Without hooks every
// operation is a plain disk read.
//
// The hooks are set once at start-up, before the tasks that read files run,
// and never changed; they must be safe to call from several tasks at once.
#pragma once

#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "vorn/vornerr/error.h"

namespace vorn::fileutil {

using Bytes = std::vector<std::uint8_t>;

// The file hook: a path to the file's bytes, or an error.
extern std::function<Result<Bytes>(const std::string& path)> BindataFn;
// The folder hook: a folder path to the names of its direct children (files
// and folders), or an error.
extern std::function<Result<std::vector<std::string>>(const std::string& path)> BindataDir;

// An open file: read it as a std::istream, then Close it (or just drop it).
class File : public std::istream {
 public:
  // Closing a file served from the archive does nothing and never fails.
  virtual Result<void> Close() = 0;

 protected:
  File() : std::istream(nullptr) {}
};

// A directory entry. Entries made from archive names have size 0.
class FileInfo {
 public:
  FileInfo(std::string name, bool isDir, std::int64_t size = 0)
      : name_(std::move(name)), isDir_(isDir), size_(size) {}
  const std::string& Name() const { return name_; }
  bool IsDir() const { return isDir_; }
  std::int64_t Size() const { return size_; }
  std::string String() const;

 private:
  std::string name_;
  bool isDir_;
  std::int64_t size_;
};

// Opens a file for reading: from the archive when the file hook has it,
// otherwise from the disk.
Result<std::unique_ptr<File>> Open(const std::string& path);

// The whole file. With the file hook set, the archive's answer is final
// (unless the path cannot be made relative, when the disk is read).
Result<Bytes> ReadFile(const std::string& path);

// A folder's direct children. From the archive, a name without a "." counts
// as a folder and any other name as a file, in the archive's order; from the
// disk, the real entries sorted by name.
Result<std::vector<FileInfo>> ReadDir(const std::string& path);

// target expressed relative to base, both taken lexically ("/" separators,
// "." and ".." resolved). Fails when one is absolute and the other is not,
// or when base climbs above a point target cannot reach.
Result<std::string> Rel(const std::string& base, const std::string& target);

}  // namespace vorn::fileutil
