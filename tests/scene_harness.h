// Runs a small game through vorn::Init on the headless window shell, inside
// a death-test child (Init ends the process). The child's standard output
// goes to a transcript file and its standard input comes from a pipe the
// game's own code types into; the parent reads the transcript afterwards.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "platform/window/headless.h"
#include "testing/poll.h"
#include "vorn/config.h"
#include "vorn/init.h"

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

}  // namespace scenetest
