/*
 * Serves asset reads from an optional archive reached through the BindataFn and BindataDir hooks,
 * falling back to the disk. Each public call first makes its path relative to the start-up working
 * folder with Rel, which compares the two paths element by element after cleanElements tidies
 * them. Open returns either a nopCloser over the archive's bytes or a diskFile over a filebuf;
 * ReadFile and ReadDir fall back to POSIX reads and std::filesystem listing.
 */
#include "vorn/fileutil/fileutil.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <spanstream>
#include <system_error>

#include "vorn/dlog/dlog.h"

namespace vorn::fileutil {

std::function<Result<Bytes>(const std::string&)> BindataFn;
std::function<Result<std::vector<std::string>>(const std::string&)> BindataDir;

namespace {

namespace fs = std::filesystem;

// The working folder at start; empty when it cannot be read. Never
// destroyed: tasks may still open files while the process exits.
const std::string& wd = *new std::string([] {
  // If the working folder cannot be read, wd stays empty; Rel then fails for any absolute path, so
  // the path goes to the archive unchanged (Open, ReadDir) or to the disk (ReadFile).
  std::error_code ec;
  auto p = fs::current_path(ec);
  return ec ? std::string() : p.string();
}());

Error osError(const char* op, const std::string& path, int err) {
  return Error(std::string(op) + " " + path + ": " + std::generic_category().message(err));
}

// An archive file: a reader over bytes in memory; closing does nothing.
class nopCloser : public File {
 public:
  // data_ is declared before buf_, so the bytes are moved in before buf_ is built over their
  // storage; reordering the members would leave the span pointing at an empty vector.
  explicit nopCloser(Bytes data)
      : data_(std::move(data)),
        buf_(std::span<char>(reinterpret_cast<char*>(data_.data()), data_.size()), std::ios::in) {
    rdbuf(&buf_);
  }
  Result<void> Close() override { return {}; }

 private:
  Bytes data_;
  std::spanbuf buf_;
};

class diskFile : public File {
 public:
  static Result<std::unique_ptr<File>> open(const std::string& path) {
    auto f = std::unique_ptr<diskFile>(new diskFile(path));
    // errno is cleared first: when the filebuf open fails without setting errno, the error is
    // reported as ENOENT instead of a stale code.
    errno = 0;
    if (!f->buf_.open(path, std::ios::in | std::ios::binary)) {
      return std::unexpected(osError("open", path, errno ? errno : ENOENT));
    }
    f->rdbuf(&f->buf_);
    return f;
  }
  Result<void> Close() override {
    // filebuf::close fails when the file is not open, so a second Close returns this error.
    if (!buf_.close()) return Fail("close " + path_ + ": file already closed");
    return {};
  }

 private:
  explicit diskFile(std::string path) : path_(std::move(path)) {}
  std::string path_;
  std::filebuf buf_;
};

Result<Bytes> readDisk(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(osError("open", path, errno));
  Bytes out;
  std::uint8_t chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      // errno is saved before ::close, which may overwrite it.
      const int err = errno;
      ::close(fd);
      return std::unexpected(osError("read", path, err));
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  return out;
}

Result<std::vector<FileInfo>> readDiskDir(const std::string& path) {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return std::unexpected(osError("open", path, ec.value()));
  std::vector<FileInfo> out;
  // ec is cleared after each entry, so a failed type or size query only gives that entry size 0
  // instead of ending the listing.
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    const bool dir = it->is_directory(ec);
    const bool regular = !dir && it->is_regular_file(ec);
    const std::int64_t size = regular ? static_cast<std::int64_t>(it->file_size(ec)) : 0;
    out.emplace_back(it->path().filename().string(), dir, ec ? 0 : size);
    ec.clear();
  }
  if (ec) return std::unexpected(osError("readdir", path, ec.value()));
  std::sort(out.begin(), out.end(),
            [](const FileInfo& a, const FileInfo& b) { return a.Name() < b.Name(); });
  return out;
}

// The path's elements with "." dropped and ".." applied where it can be.
std::vector<std::string> cleanElements(const std::string& p, bool absolute) {
  std::vector<std::string> out;
  std::size_t i = 0;
  // The loop runs to i == p.size() so the element after the last slash is kept; for example
  // "a/./b/../c" gives [a, c].
  while (i <= p.size()) {
    const std::size_t j = std::min(p.find('/', i), p.size());
    const std::string e = p.substr(i, j - i);
    i = j + 1;
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      // A leading ".." in a relative path is kept and stacks up: "../../x" gives ["..", "..",
      // "x"], while "/../a" gives [a].
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
        continue;
      }
      if (absolute) continue;  // nothing lies above the root
    }
    out.push_back(e);
  }
  return out;
}

}  // namespace

std::string FileInfo::String() const {
  return "{" + name_ + " " + (isDir_ ? "true" : "false") + "}";
}

Result<std::string> Rel(const std::string& base, const std::string& target) {
  const bool baseAbs = !base.empty() && base[0] == '/';
  const bool targAbs = !target.empty() && target[0] == '/';
  const auto cantRel = [&] { return Fail("Rel: can't make " + target + " relative to " + base); };
  if (baseAbs != targAbs) return cantRel();
  const auto b = cleanElements(base, baseAbs);
  const auto t = cleanElements(target, targAbs);
  // Example: Rel("/a/b", "/a/c/d") shares one element, climbs once for "b" and appends "c/d",
  // giving "../c/d"; equal paths give ".".
  std::size_t common = 0;
  while (common < b.size() && common < t.size() && b[common] == t[common]) ++common;
  std::string out;
  for (std::size_t i = common; i < b.size(); ++i) {
    if (b[i] == "..") return cantRel();  // the way back down is unknown
    out += out.empty() ? ".." : "/..";
  }
  for (std::size_t i = common; i < t.size(); ++i) {
    if (!out.empty()) out += '/';
    out += t[i];
  }
  return out.empty() ? "." : out;
}

Result<std::unique_ptr<File>> Open(const std::string& path) {
  if (BindataFn) {
    std::string rel = path;
    if (auto r = Rel(wd, path)) {
      rel = *r;
    } else {
      dlog::Warn(r.error());
    }
    // An archive miss, or a path Rel could not convert, is logged and then read from the disk.
    if (auto data = BindataFn(rel)) {
      dlog::Verb("Found file in binary,", rel);
      return std::make_unique<nopCloser>(std::move(*data));
    }
    dlog::Warn("File not found in binary", rel);
  }
  return diskFile::open(path);
}

Result<Bytes> ReadFile(const std::string& path) {
  if (BindataFn) {
    auto rel = Rel(wd, path);
    // The archive's answer is returned even when it is an error; only a failed Rel reaches
    // readDisk.
    if (rel) return BindataFn(*rel);
    dlog::Warn("Error in rel", rel.error());
  }
  return readDisk(path);
}

Result<std::vector<FileInfo>> ReadDir(const std::string& path) {
  if (BindataDir) {
    dlog::Verb("Bindata not nil, reading directory", path);
    std::string rel = path;
    if (auto r = Rel(wd, path)) {
      rel = *r;
    } else {
      dlog::Warn(r.error());
    }
    auto names = BindataDir(rel);
    if (names) {
      std::vector<FileInfo> out;
      out.reserve(names->size());
      for (auto& name : *names) {
        // A name without a dot counts as a folder: "sprites" is a folder and "a.png" a file, so a
        // file with no extension is listed as a folder.
        const bool isDir = name.find('.') == std::string::npos;
        out.emplace_back(std::move(name), isDir);
        dlog::Verb("Creating dummy file into for", out.back().Name(), out.back());
      }
      return out;
    }
    dlog::Warn(names.error());
  }
  return readDiskDir(path);
}

}  // namespace vorn::fileutil
