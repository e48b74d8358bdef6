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
// and the kit carried. Then whole campaigns: three levels, the results
// screen and the menu; a death, the death panel's "Continue", the results,
// the menu and a new campaign's kit. Levels chosen at trucks that promise
// rounds and an upgrade: the hub's player holds each reward afterwards. And
// campaigns played one after another keep the process's heap within bounds.
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <any>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "scene_harness.h"
#include "task/spawn.h"
#include "trelo/characters/player/player.h"
#include "trelo/class/labels.h"
#include "trelo/core/core.h"
#include "trelo/effects/reactions.h"
#include "trelo/hud/hud.h"
#include "trelo/scenes/countdown.h"
#include "trelo/scenes/level.h"
#include "trelo/scenes/levelscenes.h"
#include "trelo/scenes/results.h"
#include "trelo/scenes/scenes.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/upgrade.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/init.h"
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
  return framesRun(name, [] { return true; });
}

// A hub or level scene entered after a scene whose heads-up display was
// before: its start has built a display of its own (after the player and
// its slots) and returned, and its logic runs.
bool enteredLevelScene(const std::string& name, const std::shared_ptr<trelo::ui::UI>& before) {
  return framesRun(name, [&] {
    const auto now = trelo::hud::Current().healthUI;
    return now && now != before;
  });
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

// A shot at the middle truck of a hub that runs (its start has returned). The
// trucks bound their hit handlers during the start, but the bus applies
// bindings later, on its worker: a hit before then would find no handler
// and be lost, and the hub would never end.
void shootMiddleTruck() {
  vorn::event::Settle();
  truckAt(90, 306).Trigger("onHit", trelo::effects::OnHitPayload{24, 10});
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

// Clicks (x, y) until the scene is no longer `scene`: the scene's name shows
// a moment before its buttons are bound.
void clickUntilLeft(pw::headless::HeadlessWindow& win, const std::string& scene, float x, float y) {
  Eventually(
      [&] {
        if (vorn::CurrentScene.Load() != scene) return true;
        click(win, x, y);
        std::this_thread::sleep_for(100ms);
        return false;
      },
      120s);
}

void drive(const Child& child) {
  auto win = child.screen->WaitWindow(std::chrono::steady_clock::now() + 60s);
  if (!win) std::_Exit(5);
  yesNo("menu", inScene("menu"));
  clickUntilLeft(*win, "menu", 320, 316);  // "Start Game"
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
  shootMiddleTruck();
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

// The results screen's start, run by the real one after the campaign's
// count is noted: the level's end has counted its zone and nothing has reset
// the count yet.
void gameCompleteNoted(const std::string& prev, const std::any& input) {
  say("results after " + std::to_string(scenes::zonesCleared));
  scenes::gameCompleteStart(prev, input);
}

// Clicks the death panel's "Continue" (the panel shows a while after the
// player's health is gone) until the results screen runs.
bool continueAfterDeath(pw::headless::HeadlessWindow& win) {
  return Eventually(
      [&] {
        if (vorn::CurrentScene.Load() == "gameComplete") return true;
        click(win, 300, 324);
        std::this_thread::sleep_for(50ms);
        return false;
      },
      120s);
}

// From the hub: a shot at the middle truck, then the generated level.
bool toLevel(pw::headless::HeadlessWindow&) {
  const auto hudBefore = trelo::hud::Current().healthUI;
  shootMiddleTruck();
  return enteredLevelScene("gameLevel", hudBefore) &&
         Eventually([] { return scenes::currentLevel.load() != nullptr; });
}

// Two campaigns: three levels completed from the console, the results and
// the menu; then a death in the first level, "Continue", the results, the
// menu and a third campaign's hub.
void driveCampaigns(const Child& child) {
  auto win = child.screen->WaitWindow(std::chrono::steady_clock::now() + 60s);
  if (!win) std::_Exit(5);
  yesNo("menu", inScene("menu"));
  clickUntilLeft(*win, "menu", 320, 316);  // "Start Game"
  yesNo("hub", enteredLevelScene("levelSelect", nullptr));
  say("zonesCleared " + std::to_string(scenes::zonesCleared));
  const std::string handedOut = kit();
  say("kit " + handedOut);

  for (int level = 1; level <= 3; ++level) {
    yesNo("level " + std::to_string(level), toLevel(*win));
    const auto hudBefore = trelo::hud::Current().healthUI;
    child.type("c completeLevel");
    if (level < 3) {
      yesNo("hub after level " + std::to_string(level),
            enteredLevelScene("levelSelect", hudBefore));
      say("zonesCleared " + std::to_string(scenes::zonesCleared));
    }
  }
  yesNo("results", inScene("gameComplete"));
  clickUntilLeft(*win, "gameComplete", 540, 446);  // "Main Menu"
  yesNo("menu again", inScene("menu"));
  say("zonesCleared " + std::to_string(scenes::zonesCleared));
  yesNo("campaign over", scenes::firstZone);

  // The second campaign ends in its first level.
  const auto lastLevelHud = trelo::hud::Current().healthUI;
  clickUntilLeft(*win, "menu", 320, 316);
  yesNo("second hub", enteredLevelScene("levelSelect", lastLevelHud));
  yesNo("second kit", kit() == handedOut);
  yesNo("second level", toLevel(*win));
  const auto dying = scenes::player.load();
  child.type("c die");
  // Typed once the death is announced (the panel follows): refused, so the
  // level still ends as a death. The console runs its lines in order: the
  // level time cut short shows that the first line has run.
  Eventually([&] { return dying && dying->deathAnnounced.load(); }, 60s);
  child.type("c completeLevel");
  child.type("c letthemcome");
  yesNo("completion typed under the death panel",
        Eventually([] { return scenes::levelTime.load() <= 1; }, 60s));
  yesNo("continue to results", continueAfterDeath(*win));
  yesNo("results again", inScene("gameComplete"));
  clickUntilLeft(*win, "gameComplete", 540, 446);
  yesNo("menu after death", inScene("menu"));

  // A new campaign hands out the kit again.
  const auto before = trelo::hud::Current().healthUI;
  clickUntilLeft(*win, "menu", 320, 316);
  yesNo("third hub", enteredLevelScene("levelSelect", before));
  const auto p = scenes::player.load();
  std::string grenades;
  for (const auto& g : scenes::Grenades) grenades += std::to_string(g.AmmoType) + ",";
  say("grenade kinds " + grenades);
  yesNo("new kit", p && !scenes::firstZone && scenes::zonesCleared == 0 && kit() == handedOut &&
                       scenes::storedAmmos == scenes::startAmmos &&
                       scenes::Devices[0].Name == "NV Goggles" &&
                       p->Firearms[0].Name == scenes::Firearms[0].Name);
  say("kit " + kit());
  // The dead player's health ended with his campaign.
  say("health " + (p ? std::to_string(p->GetHealth()) + " of " + std::to_string(p->GetMaxHealth())
                     : std::string("none")));
  yesNo("new campaign at full health", p && p->GetMaxHealth() > 0 &&
                                           p->GetHealth() == p->GetMaxHealth() &&
                                           !p->dyingStarted.load() && !p->deathAnnounced.load());
  child.closeWindow();
}

// The hub's choice of a cellar for six rooms and three roombas, at a truck
// that promises `reward` for its completion: the handler a truck's hit runs,
// run for the middle truck.
void chooseCellarPromising(std::int64_t reward) {
  scenes::SetLevelSelect(6, reward, 3, 3, {0, 0, 1, 0})(truckAt(90, 306), {});
}

// The stats an upgrade changes, of a player's active firearm.
std::string activeFirearmStats(const trelo::characters::player::Player& p) {
  std::lock_guard g(*p.Lock());
  const auto& f = p.Firearms[0];
  return f.Name + " damage " + std::to_string(f.Damage.Load()) + " spread " +
         std::to_string(f.Spread.Load()) + " delay " + std::to_string(f.Delay.Load()) + " volume " +
         std::to_string(f.Volume.Load()) + " upgrades " +
         std::to_string(f.Upgrades ? f.Upgrades->Len() : 0);
}

// Two levels completed from the console, each chosen at a truck promising
// its reward: 50 normal rounds, then the upgrade, which fits the active
// firearm. The hub's player holds each reward: what the level's player held
// at the level's end, reward included.
void driveRewards(const Child& child) {
  auto win = child.screen->WaitWindow(std::chrono::steady_clock::now() + 60s);
  if (!win) std::_Exit(5);
  yesNo("menu", inScene("menu"));
  clickUntilLeft(*win, "menu", 320, 316);  // "Start Game"
  yesNo("hub", enteredLevelScene("levelSelect", nullptr));

  // Normal rounds go to ammunition slot 5.
  constexpr std::size_t normal = 5;
  auto hudBefore = trelo::hud::Current().healthUI;
  chooseCellarPromising(trelo::tools::firearms::NormalAmmoBonus);
  yesNo("rounds level", enteredLevelScene("gameLevel", hudBefore) &&
                            Eventually([] { return scenes::currentLevel.load() != nullptr; }));
  const auto roundsPlayer = scenes::player.load();
  const std::int64_t rounds = roundsPlayer ? roundsPlayer->Ammos[normal].Load() : -1;
  hudBefore = trelo::hud::Current().healthUI;
  child.type("c completeLevel");
  yesNo("hub after the rounds level", enteredLevelScene("levelSelect", hudBefore));
  auto hub = scenes::player.load();
  const std::int64_t carried = hub ? hub->Ammos[normal].Load() : -1;
  say("normal rounds " + std::to_string(rounds) + " then " + std::to_string(carried));
  yesNo("rounds rewarded", rounds >= 0 && hub != roundsPlayer && carried == rounds + 50 &&
                               scenes::storedAmmos[normal] == rounds + 50);

  hudBefore = trelo::hud::Current().healthUI;
  chooseCellarPromising(trelo::tools::firearms::UpgradeBonus);
  yesNo("upgrade level", enteredLevelScene("gameLevel", hudBefore) &&
                             Eventually([] { return scenes::currentLevel.load() != nullptr; }));
  const auto upgradePlayer = scenes::player.load();
  const std::string before = upgradePlayer ? activeFirearmStats(*upgradePlayer) : "";
  hudBefore = trelo::hud::Current().healthUI;
  child.type("c completeLevel");
  yesNo("hub after the upgrade level", enteredLevelScene("levelSelect", hudBefore));
  hub = scenes::player.load();
  const std::string rewarded = upgradePlayer ? activeFirearmStats(*upgradePlayer) : "";
  const std::string held = hub ? activeFirearmStats(*hub) : "";
  say("firearm " + before);
  say("rewarded " + rewarded);
  say("held " + held);
  yesNo("upgrade fitted", !before.empty() && rewarded != before && held == rewarded);
  child.closeWindow();
}

// The heap as glibc's allocator holds it once freed pages have gone back:
// how many arenas it has made and the bytes they hold (in use or free).
struct heapState {
  std::int64_t arenas = 0;
  std::int64_t heldMB = 0;
};

heapState heapNow() {
  malloc_trim(0);
  heapState h;
  h.heldMB = static_cast<std::int64_t>(mallinfo2().arena >> 20);
  char* text = nullptr;
  std::size_t size = 0;
  if (std::FILE* f = open_memstream(&text, &size)) {
    malloc_info(0, f);
    std::fclose(f);
    for (std::string_view v(text, size); v.find("<heap nr=") != std::string_view::npos;) {
      v.remove_prefix(v.find("<heap nr=") + 1);
      ++h.arenas;
    }
    std::free(text);
  }
  return h;
}

// Whole campaigns, one after another, as a long session plays them: the
// most arenas and held bytes seen at the hubs once the first campaign (the
// warm-up) is over.
void driveRepeatedCampaigns(const Child& child, int campaigns) {
  auto win = child.screen->WaitWindow(std::chrono::steady_clock::now() + 60s);
  if (!win) std::_Exit(5);
  inScene("menu");
  heapState most;
  bool played = true;
  for (int c = 0; c < campaigns && played; ++c) {
    const auto lastHud = trelo::hud::Current().healthUI;
    clickUntilLeft(*win, "menu", 320, 316);
    played = enteredLevelScene("levelSelect", lastHud);
    for (int level = 1; level <= 3 && played; ++level) {
      played = toLevel(*win);
      const auto hudBefore = trelo::hud::Current().healthUI;
      child.type("c completeLevel");
      if (level < 3) {
        played = played && enteredLevelScene("levelSelect", hudBefore);
        if (c == 0) continue;
        const heapState h = heapNow();
        most.arenas = std::max(most.arenas, h.arenas);
        most.heldMB = std::max(most.heldMB, h.heldMB);
      }
    }
    played = played && inScene("gameComplete");
    clickUntilLeft(*win, "gameComplete", 540, 446);
    played = played && inScene("menu");
  }
  yesNo("campaigns played", played);
  say("arenas " + std::to_string(most.arenas));
  say("held MB " + std::to_string(most.heldMB));
  child.closeWindow();
}

[[noreturn]] void runGame(const std::string& which) {
  Child child(which);
  if (which == "heap") {
    task::Spawn([&child] { driveRepeatedCampaigns(child, 4); });
  } else if (which == "reward") {
    task::Spawn([&child] { driveRewards(child); });
  } else if (which == "campaign") {
    (void)vorn::AddScene("gameComplete", gameCompleteNoted, scenes::gameCompleteLoop,
                         scenes::gameCompleteEnd);
    task::Spawn([&child] { driveCampaigns(child); });
  } else {
    task::Spawn([&child] { drive(child); });
  }
  char name[] = "trelo";
  char* argv[] = {name, nullptr};
  const int rc = trelo::core::Main(1, argv);
  say("Main returned " + std::to_string(rc));
  std::exit(rc);
}

// Runs the game in a child process in a fresh working folder; returns the
// child's transcript.
std::string runChild(const std::string& which, const std::string& filter) {
  runProgramAgain("trelo_levels", filter, "TRELO_LEVEL_SCENES_CHILD", which);
  return readTranscript(which);
}

bool isChild(const char* which) {
  const char* c = std::getenv("TRELO_LEVEL_SCENES_CHILD");
  return c != nullptr && std::string(c) == which;
}

TEST(LevelScenes, MenuHubLevelAndBack) {
  if (isChild("level_scenes")) runGame("level_scenes");
  const std::string t = runChild("level_scenes", "LevelScenes.MenuHubLevelAndBack");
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

// Whole campaigns: three levels to the results and the menu, the zone count
// 0, 1, 2, 3 and then 0; a death in the next campaign's first level, the
// death panel's "Continue", the results, the menu and a new campaign with the
// kit handed out again.
TEST(LevelScenes, WholeCampaignsAndADeath) {
  if (isChild("campaign")) runGame("campaign");
  const std::string t = runChild("campaign", "LevelScenes.WholeCampaignsAndADeath");
  std::size_t at = 0;
  // In this order.
  for (const char* want : {
           "OBS menu: yes\n",
           "OBS hub: yes\n",
           "OBS zonesCleared 0\n",
           "OBS level 1: yes\n",
           "OBS hub after level 1: yes\n",
           "OBS zonesCleared 1\n",
           "OBS level 2: yes\n",
           "OBS hub after level 2: yes\n",
           "OBS zonesCleared 2\n",
           "OBS level 3: yes\n",
           "OBS results after 3\n",
           "OBS menu again: yes\n",
           "OBS zonesCleared 0\n",
           "OBS campaign over: yes\n",
           "OBS second hub: yes\n",
           "OBS second kit: yes\n",
           "OBS second level: yes\n",
           "OBS completion typed under the death panel: yes\n",
           "OBS results after 0\n",
           "OBS menu after death: yes\n",
           "OBS third hub: yes\n",
           "OBS new kit: yes\n",
           "OBS new campaign at full health: yes\n",
           "OBS Main returned 0\n",
       }) {
    const auto found = t.find(want, at);
    EXPECT_NE(found, std::string::npos) << want << "\n--- transcript:\n" << t;
    if (found != std::string::npos) at = found + 1;
  }
  // The results screen's start and the driver's look at it race.
  for (const char* want :
       {"OBS results: yes\n", "OBS continue to results: yes\n", "OBS results again: yes\n"}) {
    EXPECT_NE(t.find(want), std::string::npos) << want << "\n--- transcript:\n" << t;
  }
}

// A completed level's reward reaches the hub: the rounds a truck promised,
// and the upgrade, fitted to the active firearm with its stat changed.
TEST(LevelScenes, CompletedLevelsCarryTheirRewardToTheHub) {
  if (isChild("reward")) runGame("reward");
  const std::string t = runChild("reward", "LevelScenes.CompletedLevelsCarryTheirRewardToTheHub");
  std::size_t at = 0;
  for (const char* want : {
           "OBS menu: yes\n",
           "OBS hub: yes\n",
           "OBS rounds level: yes\n",
           "OBS hub after the rounds level: yes\n",
           "OBS rounds rewarded: yes\n",
           "OBS upgrade level: yes\n",
           "OBS hub after the upgrade level: yes\n",
           "OBS upgrade fitted: yes\n",
           "OBS Main returned 0\n",
       }) {
    const auto found = t.find(want, at);
    EXPECT_NE(found, std::string::npos) << want << "\n--- transcript:\n" << t;
    if (found != std::string::npos) at = found + 1;
  }
}

// Campaigns played one after another leave the heap as they found it: the
// allocator keeps to its few arenas, and what a scene frees serves the next
// ones. With an arena per busy thread the process grew by the free memory
// left in dozens of arenas, scene after scene (about 260 MB held with 25 MB
// in use after three campaigns; about 90 MB with the limit).
TEST(LevelScenes, RepeatedCampaignsKeepTheHeapBounded) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator replaces glibc's";
#endif
  if (isChild("heap")) runGame("heap");
  const std::string t = runChild("heap", "LevelScenes.RepeatedCampaignsKeepTheHeapBounded");
  EXPECT_NE(t.find("OBS campaigns played: yes\n"), std::string::npos) << t;
  const auto number = [&t](const std::string& key) {
    const auto at = t.find("OBS " + key + " ");
    return at == std::string::npos ? -1 : std::atoll(t.c_str() + at + 5 + key.size());
  };
  const auto arenas = number("arenas");
  const auto held = number("held MB");
  std::printf("after the first campaign: at most %lld arenas, %lld MB held\n",
              static_cast<long long>(arenas), static_cast<long long>(held));
  EXPECT_GE(arenas, 1) << t;
  EXPECT_LE(arenas, vorn::HeapArenas) << t;
  EXPECT_GE(held, 1) << t;
  EXPECT_LE(held, 160) << t;
}

}  // namespace
