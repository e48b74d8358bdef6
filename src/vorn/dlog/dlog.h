// dlog: the levelled logger every package writes through.
//
//   vorn::dlog::Error("Binding ", id, " with name ", name);
//
// prints "[bind:12]  Binding  5  with name  EnterFrame \n": the caller's file
// name without folder and extension, its line, two blanks, then each value
// followed by one blank. Error and Warn print whenever the level allows;
// Info and Verb only when the filter text occurs in the text of one value or
// in the file name. A failed write to the log file prints "Logging error"
// and the failure's text.
// Every line goes to standard output and, once CreateLogFile succeeded, to the
// log file (flushed at once). FileWrite writes to the file only, at any level.
//
// Values print in their plain form: texts as they are, numbers in decimal,
// bools as true/false, anything with a String() method through it, anything
// fmt can format through fmt.
#pragma once

#include <fmt/format.h>

#include <array>
#include <atomic>
#include <concepts>
#include <cstdint>
#include <ctime>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace vorn::dlog {

enum LogLevel : std::int64_t { NONE = 0, ERROR = 1, WARN = 2, INFO = 3, VERBOSE = 4 };

namespace detail {

extern std::atomic<std::int64_t> level;

template <class T>
concept HasString = requires(const T& t) {
  { t.String() } -> std::convertible_to<std::string>;
};

template <class T>
void append(std::string& out, const T& v) {
  using D = std::decay_t<T>;
  if constexpr (std::is_same_v<D, bool>) {
    out += v ? "true" : "false";
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    out += std::string_view(v);
  } else if constexpr (HasString<D>) {
    out += v.String();
  } else if constexpr (std::is_pointer_v<D>) {
    out += v ? fmt::format("{}", static_cast<const void*>(v)) : std::string("<nil>");
  } else {
    out += fmt::format("{}", v);
  }
}

// Writes one line. toStdout: also print it; override: skip the filter.
// values holds each value's text followed by a blank; ends[i] is where the
// text of value i ends, so the filter can search each value on its own.
void emit(const std::source_location& loc, bool toStdout, bool override, std::string values,
          std::span<const std::size_t> ends);

template <class... Ts>
void log(const std::source_location& loc, bool toStdout, bool override, const Ts&... vs) {
  std::string values;
  std::array<std::size_t, sizeof...(Ts)> ends{};
  [[maybe_unused]] std::size_t i = 0;
  ((append(values, vs), ends[i++] = values.size(), values += ' '), ...);
  emit(loc, toStdout, override, std::move(values), ends);
}

}  // namespace detail

// Each entry point is a class so that a defaulted source_location can follow
// a variadic argument list; use it like a function.
template <class... Ts>
struct Error {
  Error(const Ts&... vs, std::source_location loc = std::source_location::current()) {
    if (detail::level.load(std::memory_order_relaxed) >= ERROR) detail::log(loc, true, true, vs...);
  }
};
template <class... Ts>
Error(const Ts&...) -> Error<Ts...>;

template <class... Ts>
struct Warn {
  Warn(const Ts&... vs, std::source_location loc = std::source_location::current()) {
    if (detail::level.load(std::memory_order_relaxed) >= WARN) detail::log(loc, true, true, vs...);
  }
};
template <class... Ts>
Warn(const Ts&...) -> Warn<Ts...>;

template <class... Ts>
struct Info {
  Info(const Ts&... vs, std::source_location loc = std::source_location::current()) {
    if (detail::level.load(std::memory_order_relaxed) >= INFO) detail::log(loc, true, false, vs...);
  }
};
template <class... Ts>
Info(const Ts&...) -> Info<Ts...>;

template <class... Ts>
struct Verb {
  Verb(const Ts&... vs, std::source_location loc = std::source_location::current()) {
    if (detail::level.load(std::memory_order_relaxed) >= VERBOSE) {
      detail::log(loc, true, false, vs...);
    }
  }
};
template <class... Ts>
Verb(const Ts&...) -> Verb<Ts...>;

template <class... Ts>
struct FileWrite {
  FileWrite(const Ts&... vs, std::source_location loc = std::source_location::current()) {
    detail::log(loc, false, true, vs...);
  }
};
template <class... Ts>
FileWrite(const Ts&...) -> FileWrite<Ts...>;

// Sets the level; a value outside 0..4 warns "Unknown debug level: " and sets NONE.
void SetDebugLevel(std::int64_t level);
// "NONE", "ERROR", "WARN", "INFO", "VERBOSE" exactly; anything else prints a
// notice and sets ERROR.
void SetStringDebugLevel(std::string_view level);
LogLevel CurrentLevel();
void SetFilter(std::string filter);
// Creates logs/dlog_<Mon>_<d>_<HH>-<MM>-<SS>_<YYYY>.txt; without a logs folder
// prints a notice and logs to standard output only.
void CreateLogFile();
// The name CreateLogFile uses for a given local time.
std::string LogFileName(const std::tm& t);
// Closes the log file (tests; the engine keeps it open for the process).
void CloseLogFile();
// File name without folder and extension: "a/b/bind.cpp" -> "bind".
std::string_view TruncateFileName(std::string_view path);

}  // namespace vorn::dlog
