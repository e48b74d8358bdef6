// test-label: concurrency
#include "vorn/fileutil/fileutil.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <set>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/dlog/dlog.h"

namespace vorn::fileutil {
namespace {

namespace fs = std::filesystem;

// Copies the bytes one by one into a string, so results can be compared with EXPECT_EQ as text.
std::string text(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
// Reads the stream to its end through a streambuf iterator, which keeps the whitespace that
// operator>> would skip.
std::string readAll(std::istream& in) {
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A scratch folder on disk (made the current folder, so relative paths reach
// it), an in-memory archive behind the hooks, and verbose logging captured.
class FileutilTest : public testing::Test {
 protected:
  // The starting folder is saved before the switch because underWd builds archive paths against it
  // and TearDown goes back to it. The process id in the folder name keeps test processes running
  // at the same time apart.
  void SetUp() override {
    startWd_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("fileutil_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_ / "sub");
    // These four entries are what the disk listing in the tests expects, name by name and size by
    // size: three files of 9, 2 and 5 bytes, and the folder sub.
    write("disk.txt", "from disk");
    write("vorn.config", "{}");
    write("b.bin", "12345");
    fs::current_path(dir_);
    // The verbose level is what makes the archive lookups print the lines the tests search
    // captured stdout for.
    dlog::SetDebugLevel(dlog::VERBOSE);
  }
  void TearDown() override {
    // Clearing the hooks matters because a test that never calls setHooks expects the disk-only
    // path.
    BindataFn = nullptr;
    BindataDir = nullptr;
    dlog::SetDebugLevel(dlog::ERROR);
    // The scratch folder is left before it is removed, so remove_all never deletes the current
    // working folder.
    fs::current_path(startWd_);
    fs::remove_all(dir_);
  }
  void write(const std::string& name, const std::string& content) {
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before anything reads it.
    std::ofstream(dir_ / name) << content;
  }
  // Archive files keyed by the path the hook is asked for.
  void setHooks(std::map<std::string, std::string> files,
                std::map<std::string, std::vector<std::string>> dirs = {}) {
    // files is captured by value, so the map outlives setHooks. The "Asset ... not found" text is
    // the one ReadFile is expected to pass through unchanged.
    BindataFn = [this, files](const std::string& p) -> Result<Bytes> {
      record(p);
      auto it = files.find(p);
      if (it == files.end()) return Fail("Asset " + p + " not found");
      return Bytes(it->second.begin(), it->second.end());
    };
    // An unknown folder fails with a text starting "Dir ", which the disk-fallback listing looks
    // for in its warning.
    BindataDir = [this, dirs](const std::string& p) -> Result<std::vector<std::string>> {
      record(p);
      auto it = dirs.find(p);
      if (it == dirs.end()) return Fail("Dir " + p + " not found");
      return it->second;
    };
  }
  void record(const std::string& p) {
    // The lock is needed because ConcurrentReaders calls the hooks from several tasks at once.
    std::lock_guard lock(mu_);
    asked_.push_back(p);
  }
  std::vector<std::string> asked() {
    // Returns a copy taken under the lock, so callers compare a stable snapshot.
    std::lock_guard lock(mu_);
    return asked_;
  }
  // Absolute path of a file under the working folder the process started in.
  std::string underWd(const std::string& rel) { return (startWd_ / rel).string(); }
  std::string disk(const std::string& name) { return (dir_ / name).string(); }

  fs::path startWd_;
  fs::path dir_;
  std::mutex mu_;
  // Holds every path the hooks were asked for, in call order, including failed lookups; it is
  // guarded by mu_.
  std::vector<std::string> asked_;
};

// Without hooks all three operations use the disk and print nothing. ReadDir lists entries in name
// order, printing each as "{name isDir}", and a folder's size is 0.
TEST_F(FileutilTest, NoHooksReadTheDiskAndLogNothing) {
  testing::internal::CaptureStdout();
  auto f = Open(disk("disk.txt"));
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(readAll(**f), "from disk");
  EXPECT_TRUE((*f)->Close().has_value());
  EXPECT_EQ(text(ReadFile("disk.txt").value()), "from disk");
  auto entries = ReadDir(dir_.string());
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> names;
  for (const auto& e : *entries) names.push_back(e.String() + ":" + std::to_string(e.Size()));
  EXPECT_EQ(names, (std::vector<std::string>{"{b.bin false}:5", "{disk.txt false}:9",
                                             "{sub true}:0", "{vorn.config false}:2"}));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  // A missing file fails the same way for a relative and an absolute path, and the error quotes
  // the path exactly as it was given.
  for (const std::string& missing : {std::string("nope.txt"), disk("nope.txt")}) {
    EXPECT_EQ(Open(missing).error().Text(), "open " + missing + ": No such file or directory");
    EXPECT_EQ(ReadFile(missing).error().Text(), "open " + missing + ": No such file or directory");
  }
  EXPECT_EQ(ReadDir("nodir").error().Text(), "open nodir: No such file or directory");
  // A folder opens but fails at the read, so the error says "read", not "open".
  EXPECT_EQ(ReadFile("sub").error().Text(), "read sub: Is a directory");
}

// The archive key is the path relative to the folder the process started in, not to the current
// folder dir_; that is why underWd is used here.
TEST_F(FileutilTest, ArchiveComesFirst) {
  setHooks({{"assets/audio/a.wav", "RIFF"}});
  testing::internal::CaptureStdout();
  auto f = Open(underWd("assets/audio/a.wav"));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(readAll(**f), "RIFF");
  EXPECT_TRUE((*f)->Close().has_value());
  EXPECT_TRUE((*f)->Close().has_value());  // closing an archive file does nothing
  EXPECT_NE(out.find("Found file in binary, assets/audio/a.wav"), std::string::npos) << out;
  // The "./" and "//" are cleaned away before the lookup, so both calls ask for the same key, as
  // asked() shows.
  EXPECT_EQ(text(ReadFile(underWd("assets/./audio//a.wav")).value()), "RIFF");
  EXPECT_EQ(asked(), (std::vector<std::string>{"assets/audio/a.wav", "assets/audio/a.wav"}));
}

// A file only on the disk: Open falls back to it, ReadFile reports the
// archive's error.
TEST_F(FileutilTest, DiskFallbackOfOpenButNotReadFile) {
  setHooks({});
  const std::string path = disk("disk.txt");
  // rel is the key that Open and ReadFile compute for themselves, so the expected log line and
  // error text are built from it.
  const std::string rel = Rel(startWd_.string(), path).value();
  testing::internal::CaptureStdout();
  auto f = Open(path);
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(readAll(**f), "from disk");
  EXPECT_NE(out.find("File not found in binary " + rel), std::string::npos) << out;

  const auto r = ReadFile(path);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().Text(), "Asset " + rel + " not found");
  // Each of the two operations asked the archive once before deciding what to do.
  EXPECT_EQ(asked(), (std::vector<std::string>{rel, rel}));
}

// A relative path cannot be made relative to the absolute working folder: the
// archive is asked for it unchanged (Open), or the disk is read (ReadFile).
TEST_F(FileutilTest, RelativePathsAgainstTheWorkingFolder) {
  // Open asks the archive with the relative path unchanged and gets "archived". ReadFile reads the
  // disk copy "{}" without asking the archive, so asked() holds one entry.
  setHooks({{"vorn.config", "archived"}});
  testing::internal::CaptureStdout();
  auto f = Open("vorn.config");
  auto r = ReadFile("vorn.config");
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(f.has_value());
  EXPECT_EQ(readAll(**f), "archived");
  EXPECT_EQ(text(r.value()), "{}");
  const std::string reason = "Rel: can't make vorn.config relative to " + startWd_.string();
  // The Rel error is logged twice: once on its own, and once after "Error in rel".
  EXPECT_NE(out.find("]  " + reason + " \n"), std::string::npos) << out;
  EXPECT_NE(out.find("Error in rel " + reason), std::string::npos) << out;
  EXPECT_EQ(asked(), (std::vector<std::string>{"vorn.config"}));
}

TEST_F(FileutilTest, ReadDirFromArchive) {
  // In this listing "raw", "32x32" and "README" have no dot and become folders, while "a.png" and
  // "v1.2" become files.
  setHooks({}, {{"assets/images", {"raw", "32x32", "a.png", "v1.2", "README"}}});
  testing::internal::CaptureStdout();
  auto entries = ReadDir(underWd("assets/images"));
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(entries.has_value());
  std::vector<std::string> got;
  for (const auto& e : *entries) got.push_back(e.String());
  // Names without a dot count as folders, whatever they are.
  EXPECT_EQ(got, (std::vector<std::string>{"{raw true}", "{32x32 true}", "{a.png false}",
                                           "{v1.2 false}", "{README true}"}));
  // Entries that come from the archive carry no size.
  EXPECT_EQ((*entries)[2].Size(), 0);
  EXPECT_NE(out.find("Bindata not nil, reading directory " + underWd("assets/images")),
            std::string::npos);
  EXPECT_NE(out.find("Creating dummy file into for a.png {a.png false}"), std::string::npos);

  // What the archive lacks comes from the disk, after a warning.
  testing::internal::CaptureStdout();
  // dir_ is not in the archive's folder map, so the hook fails, a warning with its "Dir " text is
  // printed, and the four disk entries are returned.
  auto diskEntries = ReadDir(dir_.string());
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Dir "), std::string::npos);
  ASSERT_TRUE(diskEntries.has_value());
  EXPECT_EQ(diskEntries->size(), 4u);
}

TEST(RelTest, Cases) {
  // For base "a" and target "../b", one ".." climbs from "a" to "." and another climbs above it,
  // giving "../../b". A base starting with ".." can't be walked back from, so it fails. "/.."
  // cleans to "/", so "/../x" acts as "/x". An empty base acts as ".".
  const struct {
    std::string base, target, want;  // want "" means an error
  } cases[] = {
      {"/game", "/game/assets/audio/a.wav", "assets/audio/a.wav"},
      {"/game", "/game", "."},
      {"/game/", "/game/./x/../y", "y"},
      {"/game/sub", "/game/other/f", "../other/f"},
      {"/game", "/", ".."},
      {"/", "/a", "a"},
      {"/game", "vorn.config", ""},
      {"game", "/game", ""},
      {"", "a/b", "a/b"},
      {"a", "../b", "../../b"},
      {"../a", "b", ""},
      {"/../x", "/x/y", "y"},
  };
  for (const auto& c : cases) {
    const auto r = Rel(c.base, c.target);
    if (c.want.empty()) {
      ASSERT_FALSE(r.has_value()) << c.base << " " << c.target;
      EXPECT_EQ(r.error().Text(), "Rel: can't make " + c.target + " relative to " + c.base);
    } else {
      // value_or turns an unexpected error into a readable mismatch instead of the exception that
      // value() would throw.
      EXPECT_EQ(r.value_or("<error>"), c.want) << c.base << " " << c.target;
    }
  }
}

// The operations keep no state: many tasks read through the hooks at once.
TEST_F(FileutilTest, ConcurrentReaders) {
  setHooks({{"assets/x.txt", "x"}});
  // Logging is lowered so the 800 lookups print no verbose lines.
  dlog::SetDebugLevel(dlog::ERROR);
  std::atomic<int> good{0};
  task::WaitGroup wg;
  constexpr int tasks = 8;
  wg.Add(tasks);
  for (int i = 0; i < tasks; ++i) {
    // The lambda captures good, wg and the fixture by reference. They stay alive because wg.Wait
    // below returns only after every task's Done.
    task::Spawn([&] {
      for (int k = 0; k < 50; ++k) {
        auto f = Open(underWd("assets/x.txt"));
        auto r = ReadFile(underWd("assets/x.txt"));
        // good counts only iterations where both reads returned "x", so any failure shows up as a
        // total under 400.
        if (f && readAll(**f) == "x" && r && text(*r) == "x") ++good;
      }
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(good, tasks * 50);
}

}  // namespace
}  // namespace vorn::fileutil
