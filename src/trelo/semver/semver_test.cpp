/*
 * Table tests for Parse, String and Validate. Each good text must parse to the expected Version,
 * print back to the same text and pass Validate. Each bad text must fail with an exact message,
 * which shows which check runs first. A few hand-built versions go through Validate alone.
 */
#include "trelo/semver/semver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trelo::semver {
namespace {

struct GoodCase {
  std::string text;
  Version want;
};

TEST(SemverTest, ParsesAndPrintsBack) {
  // The last good case is the largest unsigned 64-bit value; the bad table checks the value one
  // above it.
  const std::vector<GoodCase> cases = {
      {"0.0.0", {0, 0, 0, {}, {}}},
      {"1.2.3", {1, 2, 3, {}, {}}},
      {"10.20.30", {10, 20, 30, {}, {}}},
      {"1.2.3+abc123", {1, 2, 3, {}, {"abc123"}}},
      {"0.4.0-beta+f00d", {0, 4, 0, {"beta"}, {"f00d"}}},
      {"1.0.0-alpha.1", {1, 0, 0, {"alpha", "1"}, {}}},
      {"1.0.0-0.3.7", {1, 0, 0, {"0", "3", "7"}, {}}},
      {"1.0.0-x.7.z.92", {1, 0, 0, {"x", "7", "z", "92"}, {}}},
      {"1.0.0-x-y-z.--", {1, 0, 0, {"x-y-z", "--"}, {}}},
      {"1.0.0-alpha+001", {1, 0, 0, {"alpha"}, {"001"}}},
      {"1.0.0-beta+exp.sha.5114f85", {1, 0, 0, {"beta"}, {"exp", "sha", "5114f85"}}},
      {"1.0.0+21AF26D3----117B344092BD", {1, 0, 0, {}, {"21AF26D3----117B344092BD"}}},
      // A '-' after the '+' belongs to the build identifiers.
      {"1.0.0+build-1", {1, 0, 0, {}, {"build-1"}}},
      {"1.0.0-rc-1+b-2", {1, 0, 0, {"rc-1"}, {"b-2"}}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, {}, {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = Parse(c.text);
    // ASSERT stops the case before a failed result is dereferenced, and prints its error text.
    ASSERT_TRUE(v.has_value()) << v.error().Text();
    EXPECT_EQ(*v, c.want);
    // Printing must reproduce the input exactly, including the order of the identifiers.
    EXPECT_EQ(v->String(), c.text);
    EXPECT_TRUE(v->Validate().has_value());
  }
}

struct BadCase {
  std::string text;
  std::string error;
};

TEST(SemverTest, RefusesMalformedVersions) {
  // Each message comes from the earliest failing step. For example, "1.2+abc" fails on the part
  // count before the build part is looked at.
  const std::vector<BadCase> cases = {
      {"", "Version string empty"},
      {"1.2", "No Major.Minor.Patch elements found"},
      {"1.2+abc", "No Major.Minor.Patch elements found"},
      {"1.2.3.4", "No Major.Minor.Patch elements found"},
      {"+", "No Major.Minor.Patch elements found"},
      {"v1.2.3", "Invalid character(s) found in Major number \"v1\""},
      {" 1.2.3", "Invalid character(s) found in Major number \" 1\""},
      {"1.2.3 ", "Invalid character(s) found in Patch number \"3 \""},
      {"1..3", "Minor number is empty"},
      {"01.2.3", "Major number must not contain leading zeroes \"01\""},
      {"1.02.3", "Minor number must not contain leading zeroes \"02\""},
      {"1.2.03", "Patch number must not contain leading zeroes \"03\""},
      {"18446744073709551616.0.0", "Major number is too large \"18446744073709551616\""},
      {"1.2.3-", "Prerelease identifier is empty"},
      {"1.2.3-a..b", "Prerelease identifier is empty"},
      {"1.2.3-01", "Prerelease number must not contain leading zeroes \"01\""},
      {"1.2.3-a$b", "Invalid character(s) found in prerelease \"a$b\""},
      {"1.2.3+", "Build meta data is empty"},
      {"1.2.3-beta+", "Build meta data is empty"},
      {"1.2.3+a..b", "Build meta data is empty"},
      {"1.2.3+abc+def", "Invalid character(s) found in build meta data \"abc+def\""},
      {"1.2.3+ab_c", "Invalid character(s) found in build meta data \"ab_c\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto v = Parse(c.text);
    // On an unexpected success, the message shows what was parsed.
    ASSERT_FALSE(v.has_value()) << v->String();
    EXPECT_EQ(v.error().Text(), c.error);
  }
}

TEST(SemverTest, ValidatesHandBuiltVersions) {
  // "007" is allowed because build identifiers may have leading zeroes, and a lone "0" is a valid
  // pre-release number.
  EXPECT_TRUE((Version{1, 0, 0, {"alpha", "0"}, {"007"}}.Validate().has_value()));
  EXPECT_EQ((Version{1, 0, 0, {"00"}, {}}.Validate().error().Text()),
            "Prerelease number must not contain leading zeroes \"00\"");
  // A single empty build identifier fails the whole version, even after a valid one.
  EXPECT_EQ((Version{1, 0, 0, {}, {"ok", ""}}.Validate().error().Text()),
            "Build meta data is empty");
  // Validate never splits identifiers, so a dot inside one is reported as an invalid character
  // rather than as two identifiers.
  EXPECT_EQ((Version{1, 0, 0, {"a.b"}, {}}.Validate().error().Text()),
            "Invalid character(s) found in prerelease \"a.b\"");
}

}  // namespace
}  // namespace trelo::semver
