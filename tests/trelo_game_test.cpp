// test-label: display
// test-deps: trelo_core trelo_scenes vorn platform_window vorn_render task testing PkgConfig::stb
//
// The real game's start-up on the headless window shell, in a fresh working
// folder: the loading spinner, the menu, the controls screen with its hover
// lines and the way back, checked against golden pictures in testdata/ (run
// with VORN_WRITE_GOLDEN=1 to write them anew after looking at them).
#include <stb_image.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scene_harness.h"
#include "task/spawn.h"
#include "trelo/core/core.h"
#include "trelo/scenes/scenes.h"
#include "vorn/render/image.h"
#include "vorn/scene.h"
#include "vorn/window.h"

namespace {

using namespace scenetest;
namespace fs = std::filesystem;

// The rate counters in the top left corner change from frame to frame.
bool masked(std::int64_t x, std::int64_t y) {
  return x < 80 && y < 40;
}

// The golden's pixels, or empty when it cannot be read.
std::vector<std::uint8_t> readGolden(const fs::path& path, pw::Size size) {
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  if (data == nullptr) return {};
  std::vector<std::uint8_t> px(data, data + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(data);
  if (w != size.W || h != size.H) return {};
  return px;
}

bool sameOutsideMask(const pw::Frame& f, const std::vector<std::uint8_t>& want) {
  if (want.size() != f.Pix.size()) return false;
  for (std::int64_t y = 0; y < f.Bounds.H; ++y) {
    for (std::int64_t x = 0; x < f.Bounds.W; ++x) {
      if (masked(x, y)) continue;
      const auto i = static_cast<std::size_t>((y * f.Bounds.W + x) * 4);
      if (!std::equal(want.begin() + i, want.begin() + i + 4, f.Pix.begin() + i)) return false;
    }
  }
  return true;
}

void writePNG(const fs::path& path, const pw::Frame& f) {
  stbi_write_png(path.c_str(), static_cast<int>(f.Bounds.W), static_cast<int>(f.Bounds.H), 4,
                 f.Pix.data(), static_cast<int>(f.Bounds.W * 4));
}

// Waits until the window shows the golden picture name (masked), then says
// so; on a timeout writes the last frame to the temporary folder.
void expectGolden(pw::headless::HeadlessWindow& win, const fs::path& goldens,
                  const std::string& name) {
  const fs::path path = goldens / (name + ".png");
  if (std::getenv("VORN_WRITE_GOLDEN") != nullptr) {
    std::this_thread::sleep_for(1s);  // let the picture settle before it is recorded
    auto f = win.LastFrame();
    if (f) writePNG(path, *f);
    say("golden " + name + " written");
    return;
  }
  vorn::Result<pw::Frame> last = vorn::Fail("no frame");
  bool same = false;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!same && std::chrono::steady_clock::now() < deadline) {
    last = win.LastFrame();
    if (last) same = sameOutsideMask(*last, readGolden(path, last->Bounds));
    if (!same) std::this_thread::sleep_for(5ms);
  }
  if (!same && last) writePNG(fs::path(::testing::TempDir()) / (name + ".actual.png"), *last);
  say("golden " + name + (same ? " same" : " differs"));
}

// Something is drawn inside the spinner's 32 by 32 cell at (590, 400) and
// nothing anywhere else.
bool spinnerAlone(const vorn::render::Image& img) {
  bool inside = false;
  for (std::int64_t y = 0; y < 480; ++y) {
    for (std::int64_t x = 0; x < 640; ++x) {
      const auto p = img.RGBAAt(x, y);
      const bool lit = p[0] != 0 || p[1] != 0 || p[2] != 0;
      const bool cell = x >= 590 && x < 622 && y >= 400 && y < 432;
      if (lit && !cell) return false;
      inside = inside || (lit && cell);
    }
  }
  return inside;
}

// Set once a published frame showed the spinner alone. The loading
// animation shows while a scene's start function runs, at least one frame.
std::atomic<bool> spinnerSeen{false};

void click(pw::headless::HeadlessWindow& win, float x, float y) {
  win.Send(pw::MouseEvent{x, y, pw::ButtonLeft, pw::Direction::Press, pw::Clock::now()});
  win.Send(pw::MouseEvent{x, y, pw::ButtonLeft, pw::Direction::Release, pw::Clock::now()});
}

void pointAt(pw::headless::HeadlessWindow& win, float x, float y) {
  win.Send(pw::MouseEvent{x, y, pw::ButtonNone, pw::Direction::None, pw::Clock::now()});
}

// The scene runs and its start function has returned.
bool inScene(const std::string& name) {
  return framesRun(name, [] { return true; });
}

void drive(const Child& child, const fs::path& goldens) {
  auto win = child.screen->WaitWindow(std::chrono::steady_clock::now() + 60s);
  if (!win) {
    say("no window");
    std::_Exit(5);
  }
  const bool spinner = Eventually([] { return spinnerSeen.load(); });
  say(std::string("spinner alone at 590,400: ") + (spinner ? "yes" : "no"));

  say(std::string("menu: ") + (inScene("menu") ? "yes" : "no"));
  expectGolden(*win, goldens, "menu");

  click(*win, 330, 366);  // "Keybindings"
  say(std::string("keybinds: ") + (inScene("keybinds") ? "yes" : "no"));
  pointAt(*win, 162, 150);  // "A"
  expectGolden(*win, goldens, "keybinds_a");
  pointAt(*win, 298, 218);  // the left mouse button
  expectGolden(*win, goldens, "keybinds_leftclick");
  pointAt(*win, 162, 150);  // "A" again: its line shows anew
  expectGolden(*win, goldens, "keybinds_a");

  click(*win, 470, 416);  // "Main Menu"
  // The menu's start sets where its start button leads back to the hub.
  const bool back = Eventually([] {
    return vorn::CurrentScene.Load() == "menu" &&
           trelo::scenes::menuNextScene.Load() == "levelSelect";
  });
  say(std::string("back at menu, start leads to levelSelect: ") + (back ? "yes" : "no"));
  child.closeWindow();
}

// The game's process: started by the test below in a fresh working folder
// (the engine takes the working folder at process start).
[[noreturn]] void runGame(const fs::path& goldens) {
  Child child("trelo_game");
  // Every frame the draw loop publishes passes here first.
  vorn::drawLoopPublish = [publish = vorn::drawLoopPublish](pw::Texture& t) {
    if (!spinnerSeen) {
      if (auto buf = vorn::winBuffer.load(); buf && spinnerAlone(*buf)) spinnerSeen = true;
    }
    publish(t);
  };
  task::Spawn([&child, goldens] { drive(child, goldens); });
  char name[] = "trelo";
  char* argv[] = {name, nullptr};
  const int rc = trelo::core::Main(1, argv);
  say("Main returned " + std::to_string(rc));
  std::exit(rc);
}

TEST(TreloGame, StartMenuControlsScreenAndBack) {
  if (const char* goldens = std::getenv("TRELO_GAME_GOLDENS")) runGame(goldens);

  const std::string goldens = (fs::current_path() / "testdata").string();
  runProgramAgain("trelo_game", "TreloGame.StartMenuControlsScreenAndBack", "TRELO_GAME_GOLDENS",
                  goldens);
  const std::string t = readTranscript("trelo_game");
  for (const char* want : {
           "OBS spinner alone at 590,400: yes\n",
           "OBS menu: yes\n",
           "OBS golden menu same\n",
           "OBS keybinds: yes\n",
           "OBS golden keybinds_a same\nOBS golden keybinds_leftclick same\n"
           "OBS golden keybinds_a same\n",
           "OBS back at menu, start leads to levelSelect: yes\n",
           "OBS Main returned 0\n",
       }) {
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n--- transcript:\n" << t;
  }
}

}  // namespace
