// test-label: display
// test-deps: trelo_core trelo_scenes trelo_class trelo_characters_player trelo_tools_firearms
// trelo_tools_grenades trelo_tools_devices trelo_hud trelo_ui vorn platform_window vorn_render
// vorn_collision vorn_event task testing
//
// The real game from the menu through the hub into a generated level and
// back to the hub, on the headless window shell in a fresh working folder:
// the hub's three cellar offers and the new campaign's kit, a truck hit by a
// synthesised "onHit", the game level made from the hub's four integers,
// the level time cut short from the console and the sweep's first guard,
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
#include "trelo/characters/player/player.h"
#include "trelo/class/labels.h"
#include "trelo/core/core.h"
#include "trelo/effects/reactions.h"
#include "trelo/hud/hud.h"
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

// A hub or level scene entered after a scene whose heads-up display was
// before: its start has built a display of its own (after the player and
// its slots) and its logic runs.
bool enteredLevelScene(const std::string& name, const std::shared_ptr<trelo::ui::UI>& before) {
  return Eventually(
      [&] {
        const auto now = trelo::hud::Current().healthUI;
        return vorn::CurrentScene.Load() == name && now && now != before &&
               vorn::framesElapsed.load() >= 2;
      },
      120s);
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

std::string kit() {
  std::string k;
  for (const auto& f : scenes::Firearms) k += f.Name + ",";
  for (const auto& g : scenes::Grenades) k += std::to_string(g.Ammo) + ",";
  for (const auto& d : scenes::Devices) k += d.Name + ",";
  for (auto a : scenes::storedAmmos) k += std::to_string(a) + ",";
  return k;
}

// The names of the carried firearms and devices.
std::string tools() {
  std::string t;
  for (const auto& f : scenes::Firearms) t += f.Name + ",";
  for (const auto& d : scenes::Devices) t += d.Name + ",";
  return t;
}

void drive(const Child& child) {
  auto win = child.screen->WaitWindow(std::chrono::steady_clock::now() + 60s);
  if (!win) std::_Exit(5);
  yesNo("menu", inScene("menu"));
  click(*win, 320, 316);  // "Start Game"
  yesNo("hub", enteredLevelScene("levelSelect", nullptr));

  bool trucks = true;
  for (int i = 0; i < 3; ++i) trucks = trucks && truckAt(90, 242 + 64 * i) != vorn::event::CID{};
  yesNo("three trucks", trucks);
  const auto hubPlayer = scenes::player.load();
  yesNo("kit handed out",
        hubPlayer && !scenes::firstZone && scenes::storedAmmos == scenes::startAmmos &&
            hubPlayer->Firearms[0].Name == scenes::Firearms[0].Name &&
            !scenes::Firearms[0].Name.empty() && !scenes::Firearms[1].Name.empty() &&
            scenes::Devices[0].Name == "NV Goggles");
  const std::string handedOut = kit();
  const std::string handedOutTools = tools();
  say("kit " + handedOut);

  // A shot at the middle truck.
  auto hudBefore = trelo::hud::Current().healthUI;
  truckAt(90, 306).Trigger("onHit", trelo::effects::OnHitPayload{24, 10});
  yesNo("game level", enteredLevelScene("gameLevel", hudBefore));
  Eventually([] { return scenes::currentLevel.load() != nullptr; });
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

  // The level time cut short: the sweep's first guard comes 5 s later.
  const auto placed = scenes::enemies.Snapshot().size();
  say("enemies " + std::to_string(placed));
  child.type("c letthemcome");
  yesNo("sweep guard placed",
        Eventually([&] { return scenes::enemies.Snapshot().size() == placed + 1; }, 60s));

  hudBefore = trelo::hud::Current().healthUI;
  child.type("c completeLevel");
  yesNo("hub again", enteredLevelScene("levelSelect", hudBefore));
  say("zonesCleared " + std::to_string(scenes::zonesCleared));
  say("kit " + kit());
  const auto again = scenes::player.load();
  // A reward may add charges or rounds; the tools themselves stay.
  yesNo("kit carried", tools() == handedOutTools && !scenes::firstZone);
  yesNo("knife new", again && again != hubPlayer && again->Knife.Name == "Knife");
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
           "OBS kit handed out: yes\n",
           "OBS game level: yes\n",
           "OBS cellar offer: yes\n",
           "OBS input matches the choice: yes\n",
           "OBS level generated: yes\n",
           "OBS sweep guard placed: yes\n",
           "OBS hub again: yes\n",
           "OBS zonesCleared 1\n",
           "OBS kit carried: yes\n",
           "OBS knife new: yes\n",
           "OBS Main returned 0\n",
       }) {
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n--- transcript:\n" << t;
  }
}

}  // namespace
