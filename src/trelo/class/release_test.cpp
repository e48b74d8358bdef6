/*
 * Tests Init and NewVersionHash against buildinfo.json files written into a fresh temporary
 * working folder for each test. Success cases check the printed version and the hash in both
 * globals; failure cases use death tests to check exit status 1 and the message on standard error.
 */
#include "trelo/class/release.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trelo::class_ {
namespace {

namespace fs = std::filesystem;

// Runs each test in a fresh, empty working folder.
class ReleaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The threadsafe style re-runs the test binary for the death statement, so Init's exit ends
    // only that child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    std::string tmpl = (fs::temp_directory_path() / "buildinfo-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so tmpl then names the created folder.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    old_ = fs::current_path();
    // Init opens buildinfo.json relative to the working folder, so this makes it read this test's
    // file.
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    // The old folder is restored first so the temporary one is not the working folder when
    // removed.
    fs::remove_all(dir_);
  }
  // The temporary stream is flushed and closed at the end of the statement, before Init opens the
  // file.
  static void write(const std::string& content) { std::ofstream("buildinfo.json") << content; }

  fs::path dir_, old_;
};

TEST_F(ReleaseTest, ReadsVersionAndHash) {
  struct Case {
    std::string file, printed, hash;
  };
  const std::vector<Case> cases = {
      {R"({"next-version":"9.9.9","last-version":"1.2.3","hash":"abc123"})", "1.2.3+abc123",
       "abc123"},
      {R"({"next-version":"","last-version":"0.4.0-beta","hash":"f00d"})", "0.4.0-beta+f00d",
       "f00d"},
      // Other keys are ignored, and so is anything after the first JSON value.
      {R"({"hash":"b1","extra":[1,2],"last-version":"2.0.0"} trailing)", "2.0.0+b1", "b1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write(c.file);
    // Each call overwrites both globals with the current case.
    Init();
    EXPECT_EQ(Release.String(), c.printed);
    EXPECT_EQ(Release.Hash, c.hash);
    EXPECT_EQ(ReleaseJson.Hash, c.hash);
  }
  // After the loop the globals hold the last case.
  EXPECT_EQ(ReleaseJson.LastVersion, "2.0.0");
}

TEST_F(ReleaseTest, NextVersionPlaysNoPart) {
  auto a = NewVersionHash({"9.9.9", "1.2.3", "abc123"});
  // NextVersion is never parsed, so an invalid one still succeeds.
  auto b = NewVersionHash({"not a version", "1.2.3", "abc123"});
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(a->String(), b->String());
  EXPECT_EQ(a->Major, 1u);
  EXPECT_EQ(a->Build, std::vector<std::string>{"abc123"});
}

TEST_F(ReleaseTest, MissingFileEndsTheProcess) {
  // The fresh folder has no buildinfo.json; the expected text has no space between its two parts,
  // as Init prints it.
  EXPECT_EXIT(Init(), ::testing::ExitedWithCode(1),
              "Unable to open buildinfo.jsonopen buildinfo.json: No such file or directory");
}

TEST_F(ReleaseTest, BadVersionEndsTheProcess) {
  struct Case {
    std::string file, error;
  };
  // A numeric hash is skipped like a missing one, and invalid or empty content leaves last-version
  // empty, so each fails at the version parse.
  const std::vector<Case> cases = {
      {R"({"last-version":"1.2","hash":"abc"})", "No Major.Minor.Patch elements found"},
      {R"({"last-version":"1.2.3","hash":""})", "Build meta data is empty"},
      {R"({"last-version":"1.2.3","hash":42})", "Build meta data is empty"},
      {"not json", "No Major.Minor.Patch elements found"},
      {"", "No Major.Minor.Patch elements found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write(c.file);
    EXPECT_EXIT(Init(), ::testing::ExitedWithCode(1), c.error);
  }
}

}  // namespace
}  // namespace trelo::class_
