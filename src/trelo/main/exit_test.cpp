// test-label: display
// The `trelo` executable started in a fresh working folder on SDL's dummy
// drivers: its fatal start-up failures, the CPU profile and the console
// command "stopProf", and a normal end. SDL turns SIGTERM into a quit
// request, which ends the window's life as closing the window does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "testing/poll.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::Eventually;

std::string readFile(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream(p) << text;
}

// A running game: its working folder, its standard input and its output files.
class Game {
 public:
  Game(const fs::path& dir, const std::vector<std::string>& args) : dir_(dir) {
    int p[2];
    if (::pipe(p) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(p[0], 0);
      ::close(p[1]);
      const int out = ::open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open((dir / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      if (::chdir(dir.c_str()) != 0) ::_exit(90);
      std::vector<char*> argv{const_cast<char*>(TRELO_EXE)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(TRELO_EXE, argv.data());
      ::_exit(91);
    }
    ::close(p[0]);
    in_ = p[1];
  }
  ~Game() {
    if (in_ >= 0) ::close(in_);
    if (pid_ > 0 && !done_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  void type(const std::string& line) const {
    const std::string l = line + "\n";
    ASSERT_EQ(::write(in_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }
  std::string out() const { return readFile(dir_ / "stdout.txt"); }
  std::string err() const { return readFile(dir_ / "stderr.txt"); }
  bool running() {
    if (done_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      done_ = true;
      status_ = status;
    }
    return !done_;
  }
  // The exit status, or -1 when the process did not exit normally in time.
  int exitStatus() {
    if (!Eventually([this] { return !running(); }, 120s)) return -1;
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  void quit() const { ::kill(pid_, SIGTERM); }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  int in_ = -1;
  bool done_ = false;
  int status_ = 0;
};

class TreloExit : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "trelo_exit_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    writeFile(dir_ / "buildinfo.json",
              R"({"next-version": "0.2.0", "last-version": "0.1.0", "hash": "test"})");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // At level INFO the engine reports each start-up step.
  void writeConfig() const {
    writeFile(dir_ / "vorn.config", R"({"batchLoad": true, "font": {"file": "luxisr.ttf"},
                                        "debug": {"level": "INFO"}})");
  }
  // Waits until the window shell runs the engine: from then on SIGTERM is a
  // quit request, not the end of the process.
  static bool windowUp(const Game& g) {
    return Eventually([&] { return g.out().find("Init Lifecycle") != std::string::npos; }, 120s);
  }
  // The folder's entries other than the test's own files.
  std::vector<std::string> gameFiles() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const auto name = e.path().filename().string();
      if (name != "stdout.txt" && name != "stderr.txt" && name != "buildinfo.json" &&
          name != "vorn.config") {
        out.push_back(name);
      }
    }
    return out;
  }

  fs::path dir_;
};

// One line: the local date and time, then the failure's text.
const std::regex datedLine(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2} .+\n)");

TEST_F(TreloExit, WithoutConfigurationEndsWithOneDatedLineAndNoWindow) {
  Game g(dir_, {});
  EXPECT_EQ(g.exitStatus(), 1);
  const std::string err = g.err();
  EXPECT_TRUE(std::regex_match(err, datedLine)) << err;
  EXPECT_NE(err.find("vorn.config"), std::string::npos) << err;
  // The engine never started: Init prints the seed before any window.
  EXPECT_EQ(g.out().find("Vorn Seed"), std::string::npos) << g.out();
}

TEST_F(TreloExit, ProfileInAMissingFolderEndsBeforeTheConfigurationIsRead) {
  // Without a configuration either: reading it first would fail on that.
  Game g(dir_, {"--cpuprofile", "missing/cpu.prof"});
  EXPECT_EQ(g.exitStatus(), 1);
  const std::string err = g.err();
  EXPECT_TRUE(std::regex_match(err, datedLine)) << err;
  EXPECT_NE(err.find("open missing/cpu.prof: "), std::string::npos) << err;
  EXPECT_EQ(err.find("vorn.config"), std::string::npos) << err;
}

// Every spelling of the option reaches the profile step: its failure on the
// missing folder shows the file name was read.
TEST_F(TreloExit, ProfileOptionTakesOneOrTwoDashes) {
  const std::vector<std::vector<std::string>> spellings = {
      {"--cpuprofile", "missing/cpu.prof"},
      {"-cpuprofile", "missing/cpu.prof"},
      {"--cpuprofile=missing/cpu.prof"},
      {"-cpuprofile=missing/cpu.prof"},
  };
  for (const auto& args : spellings) {
    Game g(dir_, args);
    EXPECT_EQ(g.exitStatus(), 1) << args[0];
    EXPECT_NE(g.err().find("open missing/cpu.prof: "), std::string::npos) << args[0] << g.err();
  }
  // Any other one-dash word is still refused by the parser.
  Game g(dir_, {"-cpuprofiles", "missing/cpu.prof"});
  EXPECT_NE(g.exitStatus(), 1);
  EXPECT_EQ(g.err().find("open missing/cpu.prof"), std::string::npos) << g.err();
}

TEST_F(TreloExit, StopProfCompletesTheProfileWhileTheGameRunsOn) {
  writeConfig();
  Game g(dir_, {"--cpuprofile", "cpu.prof"});
  ASSERT_TRUE(windowUp(g)) << g.out() << g.err();
  ASSERT_TRUE(fs::exists(dir_ / "cpu.prof"));
  g.type("c stopProf");
  EXPECT_TRUE(Eventually([&] { return fs::file_size(dir_ / "cpu.prof") > 0; }, 60s));
  // Still answering the console after the profile is complete.
  g.type("c notACommand");
  EXPECT_TRUE(
      Eventually([&] { return g.out().find("Unknown command notACommand") != std::string::npos; }));
  EXPECT_TRUE(g.running());
  g.quit();
  EXPECT_EQ(g.exitStatus(), 0) << g.err();
}

TEST_F(TreloExit, StopProfWithoutAProfileDoesNothing) {
  writeConfig();
  Game g(dir_, {});
  ASSERT_TRUE(windowUp(g)) << g.out() << g.err();
  g.type("c stopProf");
  g.type("c notACommand");
  ASSERT_TRUE(
      Eventually([&] { return g.out().find("Unknown command notACommand") != std::string::npos; }));
  EXPECT_EQ(g.out().find("Unknown command stopProf"), std::string::npos);
  EXPECT_TRUE(gameFiles().empty());
  g.quit();
  EXPECT_EQ(g.exitStatus(), 0) << g.err();
}

}  // namespace
