// The hub and the game level as scenes: their start, loop and end functions.
#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "task/spawn.h"
#include "trelo/scenes/countdown.h"
#include "trelo/scenes/level.h"
#include "trelo/scenes/levelscenes.h"
#include "trelo/scenes/modals.h"
#include "trelo/scenes/scenes.h"
#include "trelo/stat/stat.h"
#include "trelo/structure/doodad/spawners.h"
#include "trelo/structure/pipeline/pipeline.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/scene.h"

namespace trelo::scenes {

namespace event = vorn::event;
namespace pipeline = structure::pipeline;
using Next = std::pair<std::string, std::shared_ptr<vorn::SceneResult>>;

namespace {

std::shared_ptr<vorn::SceneResult> fade(std::any input) {
  return std::make_shared<vorn::SceneResult>(
      vorn::SceneResult{std::move(input), vorn::TransitionFade(0.05f, 100)});
}

// The level types of the three trucks: standard, one in five visits a large
// one, and only cellars in a campaign's first level.
std::array<std::int64_t, truckCount> truckTypes() {
  std::array<std::int64_t, truckCount> types;
  types.fill(pipeline::StandardLevelType);
  const auto draw = vorn::alg::Below(15);
  if (draw < truckCount) types[static_cast<std::size_t>(draw)] = pipeline::LargeLevelType;
  if (zonesCleared == 0) types.fill(pipeline::CellarLevelType);
  return types;
}

// ---- "levelSelect" ----------------------------------------------------------

void levelSelectStart(const std::string&, const std::any&) {
  nextSize = 0;
  const auto types = truckTypes();
  for (int i = 0; i < truckCount; ++i) {
    const double y = truckY0 + truckStep * i;
    const auto type = types[static_cast<std::size_t>(i)];
    const auto offer = pipeline::SelectInfo(type, zonesCleared, totalZones);
    const std::vector<double> weights(offer.EnemyMix.begin(), offer.EnemyMix.end());
    auto truck = NewTruck(y);
    static_cast<const event::CID&>(*truck).Bind(
        SetLevelSelect(offer.Size, offer.Airdrop, type, offer.EnemyCount, weights), "onHit");
  }
  tools::firearms::InitFirearms();
  if (!initFlag) {
    tile::InitTiles();
    structure::doodad::triggerChan.store(levelTriggers);
    initFlag = true;
  }
  pipeline::GenerateLevelSelectRoom(tile::ForestClimate);
  vorn::dlog::Info("---- Entities Created ----");
  event::GlobalBind(pause, "KeyDownP");
}

bool levelSelectLoop() {
  return nextSize.load() == 0;
}

Next levelSelectEnd() {
  std::lock_guard lock(levelChoiceMu);
  return {"gameLevel", fade(std::vector<std::int64_t>{nextSize.load(), defaultLevelTime, levelType,
                                                      nextEnemyCount})};
}

// ---- "gameLevel" ------------------------------------------------------------

void gameLevelStart(const std::string&, const std::any& input) {
  const auto scene = SceneNumber();
  vorn::dlog::Info("----  Starting Scene Test ----\n\n\n\n");
  LevelInput in;
  {
    std::lock_guard lock(levelChoiceMu);
    in = readLevelInput(input, levelType, enemyFreq);
    levelType = in.LevelType;
  }
  StartCountdowns(in.LevelTime);

  const tile::Climate climate = zonesCleared / zonesToClimate;
  auto made = pipeline::Info(in.LevelType, zonesCleared, in.Size, climate, keycard);
  curLevel.store(std::make_shared<TileLevel>(made.Level));
  auto weights = std::make_shared<const Weights>(std::move(made.PathWeights));
  levelWeights.store(weights);

  tools::firearms::InitFirearms();
  enemies.Replace(scene, {});
  auto ctx = std::make_shared<LevelContext>();
  ctx->Scene = scene;
  ctx->Input = in;
  currentLevel.store(ctx);
  if (climate == tile::BossClimate) task::Spawn([ctx] { monitorTerminals(ctx); });
  vorn::dlog::Info("---- Entities Created ----");

  event::GlobalBind(tilePlace, "TilePlace");
  event::GlobalBind(pause, "KeyDownP");
  event::GlobalBind(alertHandler, "Alert");
  event::GlobalBind(noiseDetector, "Noise");
  event::GlobalBind(placeSweepEnemies, "LevelSweep");
  event::GlobalBind(levelTimeTicker, "EnterFrame");
  for (const auto* name : statsToTrack) event::GlobalBind(stat::TrackStats, name);
  for (const auto* name : timedStatsToTrack) event::GlobalBind(stat::TrackTimeStats, name);
}

bool gameLevelLoop() {
  return true;
}

Next gameLevelEnd() {
  std::puts("Ending Scene!");
  std::fflush(stdout);
  vorn::dlog::Info("Ending Scene Test");
  firstZone = true;
  zonesCleared = 0;
  EndCountdowns();
  currentLevel.store(nullptr);
  return {"gameComplete", fade({})};
}

}  // namespace

void addLevelScenes() {
  (void)vorn::AddScene("gameLevel", gameLevelStart, gameLevelLoop, gameLevelEnd);
  (void)vorn::AddScene("levelSelect", levelSelectStart, levelSelectLoop, levelSelectEnd);
}

}  // namespace trelo::scenes
