/*
 * Tests the dlog line format, the level and filter rules, the level setters, log-file naming and
 * writing, and how a failed file write is reported. Each test captures standard output around one
 * or more calls. The fixture puts the shared level and filter back to ERROR and "" afterwards, so
 * one test's settings never leak into the next.
 */
#include "vorn/dlog/dlog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace vorn::dlog {
namespace {

// The String() method makes append print "{1}" in place of the field.
struct Rec {
  int a = 1;
  std::string String() const { return "{1}"; }
};

class DlogTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The level and filter are process-wide, so they are reset after every test.
    SetDebugLevel(ERROR);
    SetFilter("");
  }
};

TEST_F(DlogTest, LineFormat) {
  SetDebugLevel(ERROR);
  testing::internal::CaptureStdout();
  // Set one line above the Error call, so it equals the source_location line that emit prints.
  const int line = __LINE__ + 1;
  // "Binding " plus its separator gives the two blanks before 5. The double prints as 2.5 and the
  // bool as true.
  Error("Binding ", 5, 2.5, true, Rec{});
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[dlog_test:" + std::to_string(line) + "]  Binding  5 2.5 true {1} \n");
}

TEST_F(DlogTest, LevelsAndFilter) {
  struct Case {
    LogLevel level;
    std::string filter;
    std::function<void()> log;
    bool printed;
  };
  // Each row sets the level and the filter, makes one call, and states whether anything reached
  // standard output.
  const Case cases[] = {
      {ERROR, "", [] { Warn("w"); }, false},
      {WARN, "zzz", [] { Warn("w"); }, true},  // warnings ignore the filter
      {NONE, "", [] { Error("e"); }, false},
      {INFO, "Scene", [] { Info("Loading Scene"); }, true},
      {INFO, "Scene", [] { Info("Loading"); }, false},
      {INFO, "dlog_te", [] { Info("Loading"); }, true},  // matches the file name
      {INFO, "5 6", [] { Info(5, 6); }, false},          // within one value only
      {INFO, "Scene 1", [] { Info("Scene", 1); }, false},
      {INFO, "Scene 1", [] { Info("Loading Scene 1"); }, true},
      {INFO, "1", [] { Info("Scene", 12); }, true},  // any one value
      {INFO, " ", [] { Info("a", "b"); }, false},    // the blanks between values are not searched
      {INFO, "true", [] { Info(false, true); }, true},
      {INFO, "", [] { Verb("v"); }, false},
      {VERBOSE, "", [] { Verb("v"); }, true},
      {NONE, "", [] { FileWrite("f"); }, false},  // file only
  };
  for (const auto& c : cases) {
    SetDebugLevel(c.level);
    SetFilter(c.filter);
    testing::internal::CaptureStdout();
    c.log();
    // Only whether output appeared is checked. The text is checked in LineFormat.
    EXPECT_EQ(!testing::internal::GetCapturedStdout().empty(), c.printed)
        << "level " << c.level << " filter " << c.filter;
  }
}

TEST_F(DlogTest, SetLevelByNumberAndText) {
  SetDebugLevel(WARN);
  testing::internal::CaptureStdout();
  // The level is WARN, so the warning prints. The value prints as "7" after the message's own
  // trailing blank, which makes two blanks.
  SetDebugLevel(7);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Unknown debug level:  7"),
            std::string::npos);
  EXPECT_EQ(CurrentLevel(), NONE);

  SetDebugLevel(ERROR);
  testing::internal::CaptureStdout();
  // At ERROR the warning is suppressed, but the level still drops to NONE.
  SetDebugLevel(7);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(CurrentLevel(), NONE);

  testing::internal::CaptureStdout();
  // Lowercase does not match, so the notice prints and the level becomes ERROR.
  SetStringDebugLevel("verbose");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "setting dlog level to \" verbose \" failed, it is now set to ERROR\n");
  EXPECT_EQ(CurrentLevel(), ERROR);
  SetStringDebugLevel("VERBOSE");
  EXPECT_EQ(CurrentLevel(), VERBOSE);
}

TEST_F(DlogTest, LogFileNameAndFileWrite) {
  std::tm t{};
  t.tm_year = 2017 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  t.tm_sec = 3;
  EXPECT_EQ(LogFileName(t), "logs/dlog_Mar_7_09-05-03_2017.txt");

  // The directory name carries the process id, so parallel runs do not share a logs folder.
  auto dir = std::filesystem::temp_directory_path() / ("dlog_test_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  auto old = std::filesystem::current_path();
  // The log name is relative, so the test changes into the temporary directory.
  std::filesystem::current_path(dir);

  testing::internal::CaptureStdout();
  // No logs folder exists yet, so the open fails and only the notice prints.
  CreateLogFile();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[vorn]-------- No logs directory found. No logs will be written to file.\n");

  std::filesystem::create_directory("logs");
  CreateLogFile();
  // FileWrite ignores the level, so the line still reaches the file at NONE.
  SetDebugLevel(NONE);
  FileWrite("into", "file");
  // Closing lets the file be read whole and keeps later tests from writing into it.
  CloseLogFile();
  auto it = std::filesystem::directory_iterator("logs");
  // Stops here if no file was made, rather than dereferencing an end iterator.
  ASSERT_NE(it, std::filesystem::directory_iterator());
  std::ifstream in(it->path());
  std::stringstream ss;
  ss << in.rdbuf();
  EXPECT_NE(ss.str().find("]  into file \n"), std::string::npos);

  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}

// A log file on a full device: each failed line prints "Logging error", a
// blank and the failure's own text, and the next line is written all the same.
TEST_F(DlogTest, FailedFileWritesNameTheFailure) {
  // /dev/full accepts opens but fails every write with "No space left on device".
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no full device";
  auto dir = std::filesystem::temp_directory_path() / ("dlog_full_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir / "logs");
  auto old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  // Every name the file may get in the next minute leads to the full device.
  const std::time_t now = std::time(nullptr);
  // CreateLogFile reads the clock itself, so every name from two seconds before to a minute after
  // points to /dev/full. ec ignores links that cannot be made.
  for (std::time_t t = now - 2; t < now + 60; ++t) {
    std::tm local{};
    localtime_r(&t, &local);
    std::error_code ec;
    std::filesystem::create_symlink("/dev/full", LogFileName(local), ec);
  }
  CreateLogFile();
  SetDebugLevel(ERROR);
  testing::internal::CaptureStdout();
  const int line = __LINE__ + 1;
  Error("first");
  // FileWrite prints no line of its own, but its failed write still prints the error.
  FileWrite("second");
  const std::string out = testing::internal::GetCapturedStdout();
  // Closed before the directory holding the symlink is removed.
  CloseLogFile();
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
  EXPECT_EQ(out, "[dlog_test:" + std::to_string(line) +
                     "]  first \nLogging error No space left on device\n"
                     "Logging error No space left on device\n");
}

}  // namespace
}  // namespace vorn::dlog
