/*
 * Parses and prints version text. Parse first cuts the build part at the first '+', then the
 * pre-release part at the first '-' before it. It splits what remains at the dots into exactly
 * three parts, reads each with parseNumber, and checks each dotted identifier with checkPre or
 * checkBuild. Validate runs the same identifier checks on a Version built by hand, and String
 * joins the fields back together. Errors come back as vorn::Fail results, and the first failing
 * check decides the message.
 */
#include "trelo/semver/semver.h"

#include <algorithm>
#include <limits>

namespace trelo::semver {
namespace {

bool isDigits(std::string_view s) {
  // An empty view does not count as digits; callers report an empty part with their own check
  // first.
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool isIdentChar(char c) {
  // ASCII only. Since '.' and '+' are excluded, a dot inside a hand-built identifier or a second
  // '+' in the build part fails here.
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::string quoted(std::string_view s) {
  return "\"" + std::string(s) + "\"";
}

// Splits at every '.', keeping empty parts so that they can be refused.
std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    // For example, "a..b" gives "a", "" and "b"; "" gives a single empty part; "1." gives "1" and
    // "".
    std::size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

vorn::Result<std::uint64_t> parseNumber(std::string_view part, std::string_view what) {
  if (part.empty()) return vorn::Fail(std::string(what) + " number is empty");
  if (!isDigits(part)) {
    return vorn::Fail("Invalid character(s) found in " + std::string(what) + " number " +
                      quoted(part));
  }
  // "0" on its own is accepted, while "01" is refused.
  if (part.size() > 1 && part[0] == '0') {
    return vorn::Fail(std::string(what) + " number must not contain leading zeroes " +
                      quoted(part));
  }
  std::uint64_t n = 0;
  constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  for (char c : part) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // The test is made before multiplying: n * 10 + d fits exactly when n <= (max - d) / 10. For n
    // = 1844674407370955161, a digit 5 still fits (the limit is ...161), but a digit 6 fails (the
    // limit is ...160).
    if (n > (max - d) / 10) {
      return vorn::Fail(std::string(what) + " number is too large " + quoted(part));
    }
    n = n * 10 + d;
  }
  return n;
}

vorn::Result<void> checkPre(std::string_view id) {
  if (id.empty()) return vorn::Fail("Prerelease identifier is empty");
  if (!std::all_of(id.begin(), id.end(), isIdentChar)) {
    return vorn::Fail("Invalid character(s) found in prerelease " + quoted(id));
  }
  // Only all-digit identifiers are checked for leading zeroes, so "0" and "0a" pass and "01"
  // fails.
  if (isDigits(id) && id.size() > 1 && id[0] == '0') {
    return vorn::Fail("Prerelease number must not contain leading zeroes " + quoted(id));
  }
  return {};
}

// Unlike checkPre, leading zeroes are allowed here, so "001" passes.
vorn::Result<void> checkBuild(std::string_view id) {
  if (id.empty()) return vorn::Fail("Build meta data is empty");
  if (!std::all_of(id.begin(), id.end(), isIdentChar)) {
    return vorn::Fail("Invalid character(s) found in build meta data " + quoted(id));
  }
  return {};
}

std::string joinDots(const std::vector<std::string>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += '.';
    out += ids[i];
  }
  return out;
}

}  // namespace

std::string Version::String() const {
  std::string out =
      std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
  // Each separator is printed only when its list is non-empty, so a version with no identifiers
  // prints as just "MAJOR.MINOR.PATCH".
  if (!Pre.empty()) out += "-" + joinDots(Pre);
  if (!Build.empty()) out += "+" + joinDots(Build);
  return out;
}

vorn::Result<void> Version::Validate() const {
  for (const auto& id : Pre) {
    // Pre-release identifiers are checked before build identifiers, and the first failure is
    // returned.
    if (auto ok = checkPre(id); !ok) return ok;
  }
  for (const auto& id : Build) {
    if (auto ok = checkBuild(id); !ok) return ok;
  }
  return {};
}

vorn::Result<Version> Parse(std::string_view text) {
  if (text.empty()) return vorn::Fail("Version string empty");

  // The build part starts at the first '+'; the pre-release part at the first
  // '-' before it (a '-' inside build identifiers belongs to them).
  std::string_view core = text;
  std::string_view build;
  bool hasBuild = false;
  // Only the first '+' splits. In "1.2.3+abc+def" the build part is "abc+def", which checkBuild
  // refuses.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    build = core.substr(plus + 1);
    core = core.substr(0, plus);
    hasBuild = true;
  }
  std::string_view pre;
  bool hasPre = false;
  // The '-' is searched for only in the text before the '+'. In "1.0.0-rc-1+b-2" the first dash
  // gives the pre-release "rc-1", and the dash in "b-2" is never seen.
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    pre = core.substr(dash + 1);
    core = core.substr(0, dash);
    hasPre = true;
  }

  auto nums = splitDots(core);
  if (nums.size() != 3) return vorn::Fail("No Major.Minor.Patch elements found");
  Version v;
  auto major = parseNumber(nums[0], "Major");
  // The numbers are checked in order, Major, then Minor, then Patch, and the first error is passed
  // on unchanged.
  if (!major) return std::unexpected(major.error());
  auto minor = parseNumber(nums[1], "Minor");
  if (!minor) return std::unexpected(minor.error());
  auto patch = parseNumber(nums[2], "Patch");
  if (!patch) return std::unexpected(patch.error());
  v.Major = *major;
  v.Minor = *minor;
  v.Patch = *patch;

  // hasPre separates "1.2.3-", which yields one empty identifier and is refused, from a text that
  // has no '-' at all.
  if (hasPre) {
    for (auto id : splitDots(pre)) {
      if (auto ok = checkPre(id); !ok) return std::unexpected(ok.error());
      v.Pre.emplace_back(id);
    }
  }
  if (hasBuild) {
    for (auto id : splitDots(build)) {
      if (auto ok = checkBuild(id); !ok) return std::unexpected(ok.error());
      v.Build.emplace_back(id);
    }
  }
  return v;
}

}  // namespace trelo::semver
