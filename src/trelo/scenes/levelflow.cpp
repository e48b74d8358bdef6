// The hub and the game level as scenes: their start, loop and end functions.
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "task/spawn.h"
#include "trelo/characters/inventory/inventory.h"
#include "trelo/characters/placement/placement.h"
#include "trelo/class/fonts.h"
#include "trelo/class/soundfonts.h"
#include "trelo/hud/hud.h"
#include "trelo/hud/player_view.h"
#include "trelo/scenes/countdown.h"
#include "trelo/scenes/level.h"
#include "trelo/scenes/levelscenes.h"
#include "trelo/scenes/modals.h"
#include "trelo/scenes/scenes.h"
#include "trelo/stat/stat.h"
#include "trelo/structure/doodad/spawners.h"
#include "trelo/structure/pipeline/pipeline.h"
#include "trelo/structure/structure.h"
#include "trelo/terminal/terminal.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/upgrade.h"
#include "trelo/tools/grenades/grenade.h"
#include "vorn/alg/random.h"
#include "vorn/audio/pos.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/scene.h"

namespace trelo::scenes {

namespace event = vorn::event;
namespace pipeline = structure::pipeline;
using characters::player::Player;
using Next = std::pair<std::string, std::shared_ptr<vorn::SceneResult>>;

namespace {

// How long the HUD icons stay in view at a level's start.
constexpr std::chrono::seconds hudSlideAway{5};

// The input becomes what the next scene's start function receives, played in with a fade.
std::shared_ptr<vorn::SceneResult> fade(std::any input) {
  return std::make_shared<vorn::SceneResult>(
      vorn::SceneResult{std::move(input), vorn::TransitionFade(0.05f, 100)});
}

// The level types of the three trucks: standard, one in five visits a large
// one, and only cellars in a campaign's first level.
std::array<std::int64_t, truckCount> truckTypes() {
  std::array<std::int64_t, truckCount> types;
  types.fill(pipeline::StandardLevelType);
  // At most one truck becomes large: the draw picks a truck by index only when it falls below
  // truckCount.
  const auto draw = vorn::alg::Below(15);
  if (draw < truckCount) types[static_cast<std::size_t>(draw)] = pipeline::LargeLevelType;
  // The rule for the first level overrides any large truck drawn above.
  if (zonesCleared == 0) types.fill(pipeline::CellarLevelType);
  return types;
}

// A new campaign's kit replaces the carried slots; the grenade selection
// stays.
void startCampaign(std::int64_t maxHealth) {
  // The whole carried kit is reset, health is set to the player's maximum, and firstZone is
  // cleared so the next hub visit keeps the kit.
  keycard = 0;
  Firearms = {tools::firearms::NewSpray(), tools::firearms::NewPistol()};
  Grenades = {tools::grenades::NewEMPGrenade(), tools::grenades::NewFlashGrenade(),
              tools::grenades::NewIncendiaryGrenade(), tools::grenades::NewSmokeGrenade()};
  Devices = {tools::devices::NewNVGoggles(), tools::devices::NewFakeDeathPill()};
  for (auto& slot : Pickups) slot = characters::player::EmptyPickup();
  storedAmmos = startAmmos;
  health = maxHealth;
  firstZone = false;
}

// The HUD handlers both level scenes bind, in the hub's order.
void bindHUD() {
  event::GlobalBind(hud::inventoryUpdate, "EquipmentChange");
  event::GlobalBind(hud::itemUpdate, "ItemUpdate");
  hud::SetRadarActive(true);
  event::GlobalBind(hud::radarTrigger, "RadarTrigger");
  event::GlobalBind(hud::grenadeUpdate, "GrenadeUpdate");
  event::GlobalBind(hud::hideUI, "HideUI");
  event::GlobalBind(hud::deviceBatteryChange, "DeviceBatteryChange");
  event::GlobalBind(hud::subDeviceBatteryChange, "SubDeviceBatteryChange");
  event::GlobalBind(hud::deviceSwap, "DeviceSwap");
}

// ---- "levelSelect" ----------------------------------------------------------

void levelSelectStart(const std::string&, const std::any&) {
  // Zero means that no truck has been chosen; levelSelectLoop runs while it stays 0, so a choice
  // left over from an earlier visit is cleared here.
  nextSize = 0;
  const auto types = truckTypes();
  const auto select = class_::Fonts()->Get("select");
  for (int i = 0; i < truckCount; ++i) {
    const double y = truckY0 + truckStep * i;
    const auto type = types[static_cast<std::size_t>(i)];
    const auto offer = pipeline::SelectInfo(type, zonesCleared, totalZones);
    const std::vector<double> weights(offer.EnemyMix.begin(), offer.EnemyMix.end());
    auto truck = NewTruck(y);
    // Hitting the truck stores its offer; the offer's Airdrop is handed over as the bonus code.
    static_cast<const event::CID&>(*truck).Bind(
        SetLevelSelect(offer.Size, offer.Airdrop, type, offer.EnemyCount, weights), "onHit");
    // The terminal next to the truck shows the same offer the truck stores.
    terminal::NewLevelTerminal(truckX + 32, y - 32)
        ->SetData(select, offer.Size, offer.Airdrop, offer.EnemyCount, weights, offer.Name);
  }
  tools::firearms::InitFirearms();
  // Tile setup and the hand-over of the trigger queue run once per program, guarded by initFlag.
  if (!initFlag) {
    tile::InitTiles();
    structure::doodad::triggerChan.store(levelTriggers);
    initFlag = true;
  }
  pipeline::GenerateLevelSelectRoom(tile::ForestClimate);

  auto p = characters::player::NewPlayer();
  player.store(p);
  // Placed without the view: the draw loop takes the view move only after
  // the transition, and the start's remaining work need not wait for it.
  p->Place(300, 320);
  p->SetSightRenderable("empty");
  HearFrom(*p);
  // After a death (gameLevelEnd sets firstZone) the new campaign's kit is put in the slots before
  // CopySlotsIn reads them.
  if (firstZone) startCampaign(p->GetMaxHealth());
  CopySlotsIn(*p);
  characters::inventory::InstallInventory(p, "levelSelect");
  hud::InitUI(p);
  // Draws the inventory once with an empty payload, before any EquipmentChange arrives.
  hud::inventoryUpdate(0, {});
  vorn::dlog::Info("---- Entities Created ----");

  event::GlobalBind(pause, "KeyDownP");
  bindHUD();
  characters::player::CentreView(*p);
}

bool levelSelectLoop() {
  return nextSize.load() == 0;
}

Next levelSelectEnd() {
  // Carries the slots out with false: the hub is no completed level.
  if (auto p = player.load()) CopySlotsOut(*p, false);
  // Held so that the size, level type and enemy count are read as one choice, the way
  // SetLevelSelect writes them.
  std::lock_guard lock(levelChoiceMu);
  return {"gameLevel", fade(std::vector<std::int64_t>{nextSize.load(), defaultLevelTime, levelType,
                                                      nextEnemyCount})};
}

// ---- "gameLevel" ------------------------------------------------------------

void gameLevelStart(const std::string&, const std::any& input) {
  // Captured first; the enemy list and the level's tasks are tagged with it, so late work from
  // this level can be told apart from the next.
  const auto scene = SceneNumber();
  vorn::dlog::Info("----  Starting Scene Test ----\n\n\n\n");
  LevelInput in;
  {
    std::lock_guard lock(levelChoiceMu);
    in = readLevelInput(input, levelType, enemyFreq);
    // Stores the type actually used, so an input that carries a type replaces the remembered
    // choice.
    levelType = in.LevelType;
  }
  // The level music, the level time and its display, the alert idle.
  StartCountdowns(in.LevelTime);

  // Integer division: each further zonesToClimate cleared zones move the level one climate on.
  const tile::Climate climate = zonesCleared / zonesToClimate;
  auto made = pipeline::Info(in.LevelType, zonesCleared, in.Size, climate, keycard);
  // Grid and weights are published before any handler is bound, since tilePlace and the sweep read
  // them.
  curLevel.store(std::make_shared<TileLevel>(made.Level));
  auto weights = std::make_shared<const Weights>(std::move(made.PathWeights));
  levelWeights.store(weights);

  auto p = characters::player::NewPlayer();
  player.store(p);
  p->Place(structure::PlayerStartX, structure::PlayerStartY);
  auto ctx = std::make_shared<LevelContext>();
  ctx->Scene = scene;
  ctx->Input = in;
  // A weak pointer keeps the context, which tasks may hold, from keeping the player alive; once
  // the player is gone, Complete does nothing.
  ctx->Complete = [w = std::weak_ptr<Player>(p)] {
    if (auto q = w.lock()) q->LevelComplete = true;
  };
  HearFrom(*p);
  CopySlotsIn(*p);
  characters::inventory::InstallInventory(p, "gameLevel");
  const auto radar = hud::InitUI(p);
  // Captures this level's weights and radar points, so a sweep guard placed late still uses this
  // level's data.
  ctx->PlaceSweepGuard = [weights, points = radar.Points] {
    return characters::placement::PlaceSweepGoon(weights, points);
  };
  tools::firearms::InitFirearms();
  // Tagged with the scene number, so an append from another scene is refused.
  enemies.Replace(scene, PlaceEnemies(in.EnemyCount, in.EnemyFreq, weights, radar));
  // Published only once Complete, PlaceSweepGuard and the enemies are ready.
  currentLevel.store(ctx);
  // Only boss levels run the terminal mission, as a separate task that receives the context.
  if (climate == tile::BossClimate) task::Spawn([ctx] { monitorTerminals(ctx); });
  hud::inventoryUpdate(0, {});
  vorn::dlog::Info("---- Entities Created ----");

  event::GlobalBind(tilePlace, "TilePlace");
  event::GlobalBind(pause, "KeyDownP");
  event::GlobalBind(hud::inventoryUpdate, "EquipmentChange");
  event::GlobalBind(hud::itemUpdate, "ItemUpdate");
  event::GlobalBind(hud::slideInUI, "InventoryHeld");
  event::GlobalBind(hud::slideAwayUI, "InventoryReleased");
  event::GlobalBind(alertHandler, "Alert");
  event::GlobalBind(noiseDetector, "Noise");
  hud::SetRadarActive(true);
  event::GlobalBind(hud::radarTrigger, "RadarTrigger");
  event::GlobalBind(hud::playerHurt, "PlayerHurt");
  event::GlobalBind(placeSweepEnemies, "LevelSweep");
  event::GlobalBind(hud::radarDown, "RadarDown");
  event::GlobalBind(hud::grenadeUpdate, "GrenadeUpdate");
  event::GlobalBind(hud::hideUI, "HideUI");
  event::GlobalBind(levelTimeTicker, "EnterFrame");
  event::GlobalBind(hud::deviceBatteryChange, "DeviceBatteryChange");
  event::GlobalBind(hud::subDeviceBatteryChange, "SubDeviceBatteryChange");
  event::GlobalBind(hud::deviceSwap, "DeviceSwap");
  // One binding per name: 18 counted statistics and 8 timed ones.
  for (const auto* name : statsToTrack) event::GlobalBind(stat::TrackStats, name);
  for (const auto* name : timedStatsToTrack) event::GlobalBind(stat::TrackTimeStats, name);
  // The panel's action sets Dead, which ends gameLevelLoop.
  event::GlobalBind(DeathModal([w = std::weak_ptr<Player>(p)] {
                      if (auto q = w.lock()) q->Dead = true;
                    }),
                    "PlayerDead");

  // The view move waits until the transition has played: the level is built
  // by then, and the icons' time on screen counts from the level's first
  // view.
  characters::player::CentreView(*p);
  hud::LevelStartSlide(hudSlideAway);
}

bool gameLevelLoop() {
  const auto p = player.load();
  // A completion while the player dies waits for the death panel's
  // "Continue" (Dead), and the level ends as a death.
  return p && !WonLevel(*p) && !p->Dead.load();
}

Next gameLevelEnd() {
  std::puts("Ending Scene!");
  std::fflush(stdout);
  vorn::dlog::Info("Ending Scene Test");
  const auto p = player.load();
  // Counts as complete only when won and not dead; a null player counts as a failure.
  const bool complete = p && WonLevel(*p) && !p->Dead.load();
  std::string next = "gameComplete";
  if (complete) {
    const auto upgrades = tools::firearms::Upgrades();
    // A random entry of the upgrade list; a null entry leaves the reward empty.
    const auto& up = upgrades[static_cast<std::size_t>(
        vorn::alg::Below(static_cast<std::int64_t>(upgrades.size())))];
    std::int64_t code = 0;
    {
      std::lock_guard lock(levelChoiceMu);
      // The bonus code is read under the same lock SetLevelSelect writes it under.
      code = bonus;
    }
    std::any reward;
    // The player receives its own copy, separate from the entry in the list.
    if (up) reward = std::make_shared<const tools::firearms::Upgrade>(up->Copy());
    p->AddBonus(code, reward);
    // Compared before the increment at the end: with totalZones 5, a win at zonesCleared 4 still
    // returns to the hub and raises it to 5, and the next win goes to "gameComplete".
    if (zonesCleared < totalZones) next = "levelSelect";
  } else {
    // A failure ends the campaign on "gameComplete"; the next hub start then calls startCampaign.
    firstZone = true;
    zonesCleared = 0;
  }
  // complete tells CopySlotsOut whether the level was won.
  if (p) CopySlotsOut(*p, complete);
  // The music stops under the alert lock, and no late alert starts it again.
  EndCountdowns();
  // Cleared so that the console and late tasks see no level between scenes.
  currentLevel.store(nullptr);
  if (complete) ++zonesCleared;
  return {next, fade({})};
}

}  // namespace

std::vector<EnemyPtr> PlaceEnemies(std::int64_t count, const std::vector<double>& kindWeights,
                                   const std::shared_ptr<const Weights>& weights,
                                   const hud::UIRadar& radar) {
  return characters::placement::PlaceStartingEnemies(count, kindWeights, weights, radar.Points);
}

void HearFrom(const vorn::physics::Vector& listener) {
  // 320 and 500 are the pan and silence distances the header describes.
  auto ears = std::make_shared<vorn::audio::Ears>(
      vorn::audio::Ears{listener.Xp(), listener.Yp(), 320, 500});
  // If there is no "game" font, nothing is filtered.
  if (auto game = class_::SoundFonts()->Get("game")) game->Filter({vorn::audio::PosFilter(ears)});
}

void addLevelScenes() {
  (void)vorn::AddScene("gameLevel", gameLevelStart, gameLevelLoop, gameLevelEnd);
  (void)vorn::AddScene("levelSelect", levelSelectStart, levelSelectLoop, levelSelectEnd);
}

}  // namespace trelo::scenes
