/*
 * Formats, filters and writes dlog lines, and holds the logger's shared state: the level, the
 * filter text and the open log file. The header's entry points check the level and build the value
 * text. emit then takes the one mutex, applies the filter unless told to skip it, and writes to
 * standard output and the file. SetFilter, CreateLogFile and CloseLogFile take the same mutex, so
 * a line never sees the filter or the file change halfway through.
 */
#include "vorn/dlog/dlog.h"

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string_view>
#include <system_error>

namespace vorn::dlog {
namespace detail {

// Starts at ERROR, so Error prints before any SetDebugLevel call and Warn does not.
std::atomic<std::int64_t> level{ERROR};

namespace {

std::mutex mu;  // one line at a time: build, print, write
// Never destroyed: tasks may still log while the process exits.
std::string& filter = *new std::string;
std::FILE* file = nullptr;
// Static storage for the log file's stream buffer, so the buffer lasts as long as the stream that
// uses it.
char fileBuf[4096];

// An empty filter passes everything. Otherwise each value is searched on its own. For values
// "Scene 12 " with ends {5, 8}, the slices searched are "Scene" and "12", so filter "1" passes and
// "e 1" does not.
bool passes(std::string_view fileName, std::string_view values, std::span<const std::size_t> ends) {
  if (filter.empty() || fileName.find(filter) != std::string_view::npos) return true;
  std::size_t start = 0;
  for (const std::size_t end : ends) {
    if (values.substr(start, end - start).find(filter) != std::string_view::npos) return true;
    start = end + 1;  // past the blank that follows each value
  }
  return false;
}

// The text of a failed write: the error the C library left, if any.
std::string failureText(int err) {
  // errno 0 after a failed write means the C library set no error code, as with a short fwrite.
  if (err == 0) return "short write";
  return std::error_code(err, std::generic_category()).message();
}

}  // namespace

void emit(const std::source_location& loc, bool toStdout, bool override, std::string values,
          std::span<const std::size_t> ends) {
  const std::string_view fileName = TruncateFileName(loc.file_name());
  std::lock_guard lock(mu);
  if (!override && !passes(fileName, values, ends)) return;
  // values already ends with a blank, so Error("a") gives "[file:line]  a \n".
  std::string line = fmt::format("[{}:{}]  {}\n", fileName, loc.line(), values);
  if (toStdout) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  if (file) {
    // Cleared first so that any earlier errno is not reported as this write's failure.
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), file) != line.size() || std::fflush(file) != 0) {
      const std::string why = failureText(errno);
      std::printf("Logging error %s\n", why.c_str());
      std::fflush(stdout);
      // Resets the stream's error flag, so the next line is tried afresh instead of failing at
      // once.
      std::clearerr(file);
    }
  }
}

}  // namespace detail

std::string_view TruncateFileName(std::string_view path) {
  // Cuts at the last slash and the last dot: "x.tar.gz" gives "x.tar", and a name with neither is
  // returned whole.
  if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (auto dot = path.rfind('.'); dot != std::string_view::npos) path = path.substr(0, dot);
  return path;
}

void SetDebugLevel(std::int64_t l) {
  if (l < NONE || l > VERBOSE) {
    // Warn runs before the level changes, so it prints only if the old level is WARN or higher.
    Warn("Unknown debug level: ", l);
    l = NONE;
  }
  detail::level.store(l, std::memory_order_relaxed);
}

void SetStringDebugLevel(std::string_view text) {
  static constexpr std::string_view names[] = {"NONE", "ERROR", "WARN", "INFO", "VERBOSE"};
  for (std::int64_t i = 0; i < 5; ++i) {
    // Exact and case-sensitive. The array index equals the LogLevel value, so i can be stored as
    // it is.
    if (text == names[i]) {
      detail::level.store(i, std::memory_order_relaxed);
      return;
    }
  }
  std::printf("setting dlog level to \" %.*s \" failed, it is now set to ERROR\n",
              static_cast<int>(text.size()), text.data());
  std::fflush(stdout);
  detail::level.store(ERROR, std::memory_order_relaxed);
}

LogLevel CurrentLevel() {
  return static_cast<LogLevel>(detail::level.load());
}

void SetFilter(std::string f) {
  // Holding the mutex keeps the filter from changing while emit is searching with it.
  std::lock_guard lock(detail::mu);
  detail::filter = std::move(f);
}

std::string LogFileName(const std::tm& t) {
  static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Only the time fields are zero-padded. tm_mon 2, tm_mday 7 and 9:05:03 give
  // "logs/dlog_Mar_7_09-05-03_" and then the year.
  return fmt::format("logs/dlog_{}_{}_{:02}-{:02}-{:02}_{:04}.txt", months[t.tm_mon % 12],
                     t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, t.tm_year + 1900);
}

void CreateLogFile() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string name = LogFileName(local);
  std::lock_guard lock(detail::mu);
  // The path is relative, so the file is created in a logs folder under the current directory.
  std::FILE* f = std::fopen(name.c_str(), "w");
  if (!f) {
    std::printf("[vorn]-------- No logs directory found. No logs will be written to file.\n");
    std::fflush(stdout);
    return;
  }
  // setvbuf must come before any I/O on the stream. With 4096-byte full buffering, a write error
  // usually shows only at the flush.
  std::setvbuf(f, detail::fileBuf, _IOFBF, sizeof detail::fileBuf);
  // The old file is closed only after the new one opens, so a failed open leaves the current file
  // in use.
  if (detail::file) std::fclose(detail::file);
  detail::file = f;
}

void CloseLogFile() {
  std::lock_guard lock(detail::mu);
  if (detail::file) std::fclose(detail::file);
  // Reset so that emit stops writing to a closed stream.
  detail::file = nullptr;
}

}  // namespace vorn::dlog
