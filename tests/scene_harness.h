// Runs a small game through vorn::Init on the headless window shell, inside
// a death-test child (Init ends the process). The child's standard output
// goes to a transcript file and its standard input comes from a pipe the
// game's own code types into; the parent reads the transcript afterwards.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/window/headless.h"
#include "testing/poll.h"
#include "vorn/config.h"
#include "vorn/event/bus.h"
#include "vorn/init.h"
#include "vorn/scene.h"

namespace scenetest {

namespace pw = platform::window;
using namespace std::chrono_literals;

// Named after the test process: the death-test child, which runs the game,
// is its direct child.
inline std::string transcriptPath(const std::string& name, pid_t testProcess) {
  return ::testing::TempDir() + "vorn_" + name + "_" + std::to_string(testProcess) + ".txt";
}

inline std::string readTranscript(const std::string& name) {
  std::ifstream in(transcriptPath(name, ::getpid()));
  std::stringstream s;
  s << in.rdbuf();
  std::remove(transcriptPath(name, ::getpid()).c_str());
  return s.str();
}

// Runs this test program again, restricted to the gtest `filter`, in a fresh
// folder holding the game's start-up files ("buildinfo.json" and
// "vorn.config"), with the environment variable `envName` set to `envValue`
// (the child's cue to run the game). The folder goes afterwards. True when
// the child exited with 0.
inline bool runProgramAgain(const std::string& folderTag, const std::string& filter,
                            const char* envName, const std::string& envValue) {
  namespace fs = std::filesystem;
  std::string dir = (fs::path(::testing::TempDir()) / (folderTag + "_XXXXXX")).string();
  if (::mkdtemp(dir.data()) == nullptr) {
    ADD_FAILURE() << "no temporary folder for " << folderTag;
    return false;
  }
  std::ofstream(fs::path(dir) / "buildinfo.json")
      << R"({"next-version": "0.2.0", "last-version": "0.1.0", "hash": "test"})";
  std::ofstream(fs::path(dir) / "vorn.config")
      << R"({"batchLoad": true, "font": {"file": "luxisr.ttf"}})";
  const std::string gtestFilter = "--gtest_filter=" + filter;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(90);
    ::setenv(envName, envValue.c_str(), 1);
    const char* argv[] = {folderTag.c_str(), gtestFilter.c_str(), nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(argv));
    ::_exit(91);
  }
  int status = 0;
  const bool waited = ::waitpid(pid, &status, 0) == pid;
  fs::remove_all(dir);
  EXPECT_TRUE(waited && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The child's side.
struct Child {
  int stdinWriter = -1;
  std::shared_ptr<pw::headless::HeadlessScreen> screen;

  // Redirects standard output to the transcript and standard input to a pipe.
  explicit Child(const std::string& name) {
    const int out =
        ::open(transcriptPath(name, ::getppid()).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(out, 1);
    int p[2];
    if (::pipe(p) != 0) std::_Exit(3);
    ::dup2(p[0], 0);
    stdinWriter = p[1];
    screen = pw::headless::NewScreen();
    vorn::shellMain = [s = screen](const pw::Entry& entry) { pw::headless::Main(*s, entry); };
  }

  // Types a console line.
  void type(const std::string& line) const {
    const std::string l = line + "\n";
    if (::write(stdinWriter, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::_Exit(4);
  }

  // Ends the window's life, which ends Init and the process.
  void closeWindow() const {
    auto w = screen->WaitWindow(std::chrono::steady_clock::now() + 30s);
    if (w) w->Send(pw::LifecycleEvent{pw::Stage::Alive, pw::Stage::Dead});
  }
};

// One observation line in the transcript.
inline void say(const std::string& s) {
  const std::string line = "OBS " + s + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

using testing_support::Eventually;

// Whether the scene `name` shows with `entered` holding and then runs two
// logic frames. The engine's frame count keeps an ended scene's value until
// the next scene's start has returned and its logic loop begins, so it cannot
// tell a start still running from a scene that runs. The frames are watched
// on the scene's own bus instead: the bus is replaced before the scene's
// name shows, and its "EnterFrame" comes only from the scene's logic loop,
// which starts once the start function has returned.
template <class Entered>
bool framesRun(const std::string& name, Entered entered) {
  if (!Eventually([&] { return vorn::CurrentScene.Load() == name && entered(); }, 120s)) {
    return false;
  }
  auto frame = std::make_shared<std::atomic<std::int64_t>>(-1);
  vorn::event::GlobalBind(
      [frame](vorn::event::CID, const std::any& payload) -> std::int64_t {
        if (const auto* f = std::any_cast<std::int64_t>(&payload)) frame->store(*f);
        return vorn::event::ResultKeep;
      },
      "EnterFrame");
  return Eventually([&] { return frame->load() >= 1; }, 120s) && vorn::CurrentScene.Load() == name;
}

}  // namespace scenetest
