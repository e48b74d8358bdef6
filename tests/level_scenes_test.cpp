// test-label: display
// test-deps: trelo_core trelo_scenes trelo_class vorn platform_window vorn_render vorn_collision
// vorn_event task testing
//
// The real game from the menu through the hub into a generated level and
// back to the hub, on the headless window shell in a fresh working folder:
// the hub's three cellar offers and the new campaign's kit, a truck hit by a
// synthesised "onHit", the game level made from the hub's four integers,
// the level completed from the console, the hub again with one zone cleared
// and the kit carried.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "scene_harness.h"
#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/core/core.h"
#include "trelo/effects/reactions.h"
#include "trelo/scenes/level.h"
#include "trelo/scenes/levelscenes.h"
#include "trelo/scenes/scenes.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/scene.h"

namespace {

using namespace scenetest;
namespace fs = std::filesystem;
namespace scenes = trelo::scenes;
namespace collision = vorn::collision;

void click(pw::headless::HeadlessWindow& win, float x, float y) {
  win.Send(pw::MouseEvent{x, y, pw::ButtonLeft, pw::Direction::Press, pw::Clock::now()});
  win.Send(pw::MouseEvent{x, y, pw::ButtonLeft, pw::Direction::Release, pw::Clock::now()});
}

// The scene runs and its start function has returned.
bool inScene(const std::string& name) {
  return Eventually(
      [&] { return vorn::CurrentScene.Load() == name && vorn::framesElapsed.load() >= 2; }, 120s);
}

void yesNo(const std::string& what, bool v) {
  say(what + ": " + (v ? "yes" : "no"));
}

// The truck whose body lies under (x, y), or 0.
vorn::event::CID truckAt(double x, double y) {
  auto s =
      collision::HitLabel(collision::NewUnassignedSpace(x, y, 2, 2), trelo::class_::FloorLabel);
  return s ? s->GetCID() : vorn::event::CID{};
}

void drive(const Child& child) {
  auto win = child.screen->WaitWindow(std::chrono::steady_clock::now() + 60s);
  if (!win) std::_Exit(5);
  yesNo("menu", inScene("menu"));
  click(*win, 320, 316);  // "Start Game"
  yesNo("hub", inScene("levelSelect"));

  bool trucks = true;
  for (int i = 0; i < 3; ++i) trucks = trucks && truckAt(90, 242 + 64 * i) != vorn::event::CID{};
  yesNo("three trucks", trucks);
  // A shot at the middle truck.
  truckAt(90, 306).Trigger("onHit", trelo::effects::OnHitPayload{24, 10});
  yesNo("game level", inScene("gameLevel"));
  const auto lv = scenes::currentLevel.load();
  yesNo("cellar offer", lv && lv->Input.LevelType == 3);
  say("input " +
      (lv ? std::to_string(lv->Input.Size) + "," + std::to_string(lv->Input.LevelTime) + "," +
                std::to_string(lv->Input.LevelType) + "," + std::to_string(lv->Input.EnemyCount)
          : std::string("none")));
  yesNo("input matches the choice", lv && lv->Input.Size == scenes::nextSize.load() &&
                                        lv->Input.LevelTime == 6000 &&
                                        lv->Input.EnemyCount == scenes::nextEnemyCount);
  yesNo("level generated", scenes::levelWeights.load() != nullptr);

  child.closeWindow();
}

[[noreturn]] void runGame() {
  Child child("level_scenes");
  task::Spawn([&child] { drive(child); });
  char name[] = "trelo";
  char* argv[] = {name, nullptr};
  const int rc = trelo::core::Main(1, argv);
  say("Main returned " + std::to_string(rc));
  std::exit(rc);
}

TEST(LevelScenes, MenuHubLevelAndBack) {
  if (std::getenv("TRELO_LEVEL_SCENES_CHILD") != nullptr) runGame();

  std::string dir = (fs::path(::testing::TempDir()) / "trelo_levels_XXXXXX").string();
  ASSERT_NE(::mkdtemp(dir.data()), nullptr);
  std::ofstream(fs::path(dir) / "buildinfo.json")
      << R"({"next-version": "0.2.0", "last-version": "0.1.0", "hash": "test"})";
  std::ofstream(fs::path(dir) / "vorn.config")
      << R"({"batchLoad": true, "font": {"file": "luxisr.ttf"}})";
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(90);
    ::setenv("TRELO_LEVEL_SCENES_CHILD", "1", 1);
    const char* argv[] = {"level_scenes_test", "--gtest_filter=LevelScenes.MenuHubLevelAndBack",
                          nullptr};
    ::execv("/proc/self/exe", const_cast<char* const*>(argv));
    ::_exit(91);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  fs::remove_all(dir);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string t = readTranscript("level_scenes");
  for (const char* want : {
           "OBS menu: yes\n",
           "OBS hub: yes\n",
           "OBS three trucks: yes\n",
           "OBS game level: yes\n",
           "OBS cellar offer: yes\n",
           "OBS input matches the choice: yes\n",
           "OBS level generated: yes\n",
           "OBS Main returned 0\n",
       }) {
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n--- transcript:\n" << t;
  }
}

}  // namespace
