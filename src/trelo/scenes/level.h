// The running level's objects and its event handlers.
//
// The game level's start stores what its handlers, the console and later
// tasks read: the level grid (curLevel), its path weights (levelWeights),
// the enemies and a LevelContext with the scene's number. Each
// of these is swapped whole or guarded, so the console and a level's late
// tasks may read them while a new level replaces them.
//
//   scenes::curLevel.store(std::make_shared<TileLevel>(lv));
//   scenes::enemies.Replace(scene, placed);
//   scenes::currentLevel.store(std::make_shared<const LevelContext>(ctx));
//   event::GlobalBind(scenes::tilePlace, "TilePlace");
//
// Scene numbers. A scene's number is the count of scene ends before it
// (SceneNumber at its start). A level task or delayed call takes its level's
// number and checks it before each wait and each action, so a task that was
// busy when its scene ended (and so missed the clear signal) does nothing in
// the next scene.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "task/shared_slot.h"
#include "trelo/characters/ai.h"
#include "trelo/characters/player/player.h"
#include "trelo/effects/special.h"
#include "trelo/structure/doodad/spawners.h"
#include "trelo/structure/level/tiles.h"
#include "trelo/structure/path/grid.h"
#include "vorn/event/cid.h"

namespace trelo::scenes {

using Weights = structure::path::Weights;
using TileLevel = structure::level::TileLevel;
using EnemyPtr = std::shared_ptr<characters::Enemy>;

// The number of the running scene: how many scenes have ended so far.
std::uint64_t SceneNumber();
// True while the scene numbered n runs (no scene end since it started).
bool SceneRunning(std::uint64_t n);
// Waits d on the calling task; false when a scene ends first.
bool WaitInScene(std::chrono::nanoseconds d);

// The player of the last hub or level scene; null before the first hub.
extern task::SharedSlot<characters::player::Player>& player;

// Whether p is dying or dead: its health is below 0, or its dying step has
// begun (a ration may lift the health again while the death panel shows).
// Such a player completes no level.
bool Dying(const characters::player::Player& p);
// Whether p has completed its level: LevelComplete is set and p is not
// dying. A completion set while the player dies never counts.
bool WonLevel(const characters::player::Player& p);

// The last generated level's grid and path weights, [x][y].
extern task::SharedSlot<TileLevel>& curLevel;
extern task::SharedSlot<const Weights>& levelWeights;
// The queue of special-doodad reports, handed to the doodad module once.
extern const std::shared_ptr<structure::doodad::ReportQueue>& levelTriggers;

// The level's enemies (roombas are not listed), with the number of the
// scene they belong to. Appends for another scene are refused, so a late
// sweep guard never enters the next level's list.
class EnemyList {
 public:
  std::vector<EnemyPtr> Snapshot() const;
  void Replace(std::uint64_t scene, std::vector<EnemyPtr> list);
  // Appends e when the list belongs to scene; false otherwise.
  bool Append(std::uint64_t scene, EnemyPtr e);

 private:
  mutable std::mutex mu_;
  std::uint64_t scene_ = 0;
  std::vector<EnemyPtr> list_;
};
extern EnemyList& enemies;

// The level time handed to every level, in logic frames.
inline constexpr std::int64_t defaultLevelTime = 6000;

// What the game level reads of its input and the hub's choice.
struct LevelInput {
  std::int64_t Size = 4;
  std::int64_t LevelTime = defaultLevelTime;
  std::int64_t LevelType = 0;
  std::int64_t EnemyCount = 1;
  std::vector<double> EnemyFreq;
};

// What the running level hands its tasks.
struct LevelContext {
  std::uint64_t Scene = 0;
  // What the level was made from.
  LevelInput Input;
  // Places one sweeping guard on the level's weights and radar; null when
  // none could be placed.
  std::function<EnemyPtr()> PlaceSweepGuard;
  // Marks the level complete (the player's LevelComplete).
  std::function<void()> Complete;
  // Waits the given time; false when the level's scene ended first.
  std::function<bool(std::chrono::nanoseconds)> Wait = WaitInScene;
};
// The running level's context; null outside a level.
extern task::SharedSlot<const LevelContext>& currentLevel;

// Payload of "TilePlace": kind (0 removes, 26 water, 27 oil, 28 fire,
// 29 trelo), x and y in world pixels.
using TilePlacePayload = std::vector<std::int64_t>;
// Payload of "Noise": x, y and the volume.
using NoisePayload = std::vector<double>;

// Time between two sweeping guards, and their number.
inline constexpr std::chrono::seconds sweepInterval{5};
inline constexpr int sweepGuards = 6;
// Boss terminals of a terminal mission.
inline constexpr int bossTerminals = 4;

// "TilePlace": lays the liquid on the cell under (x, y) or removes the
// cell's level-made liquid, under the level grid's lock. Returns 0.
std::int64_t tilePlace(vorn::event::CID id, const std::any& payload);
// "Noise": sends every enemy that hears it (volume > distance - hearing
// radius) to search its position, unless it is alert with a target within
// 32 pixels of it. Returns 0.
std::int64_t noiseDetector(vorn::event::CID id, const std::any& payload);
// "LevelSweep": starts the sweep task of the running level (six guards, one
// every 5 s, each added to the enemy list). Returns 0.
std::int64_t placeSweepEnemies(vorn::event::CID id, const std::any& payload);
// Sweep tasks that have not ended yet.
std::int64_t SweepTasks();

// The terminal mission of a boss level, run as a task: takes the four boss
// terminal reports of its scene from levelTriggers, arms one at random and
// binds terminalDown. Ends without binding when the level's scene ends
// first.
void monitorTerminals(std::shared_ptr<const LevelContext> level);
// "TerminalDown": counts Terminals down, switches the armed terminal off
// and arms the next; the last one completes the level. Calls on an empty
// list are ignored. Returns 0.
std::int64_t terminalDown(vorn::event::CID id, const std::any& payload);
// The boss terminals still to go, the armed one last.
std::vector<std::shared_ptr<effects::SpecialDoodad>> SpecialDoodads();

}  // namespace trelo::scenes
