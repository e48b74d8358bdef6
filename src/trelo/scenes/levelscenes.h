// The two level scenes: the hub "levelSelect", where shooting one of three
// trucks chooses the next level, and "gameLevel", one generated level of the
// campaign.
//
//   hub start:   trucks with their offers, the hub room, the player, the HUD
//   hub end:     the player's slots carried out; "gameLevel" with
//                {size, 6000, level type, enemy count} and a fade
//   level start: the level generated from the choice, the player with the
//                carried slots, the HUD, the enemies, the countdowns and the
//                level's handlers
//   level end:   the reward, the slots carried out, the campaign advanced or
//                reset; "levelSelect" or "gameComplete" with a fade
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "trelo/hud/hud.h"
#include "trelo/scenes/level.h"
#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"

namespace trelo::scenes {

// The hub's trucks stand at x 64, y 240, 304 and 368.
inline constexpr double truckX = 64;
inline constexpr double truckY0 = 240;
inline constexpr double truckStep = 64;
inline constexpr int truckCount = 3;

// Registers "gameLevel" and "levelSelect".
void addLevelScenes();

// A truck at (64, y): a 64 by 32 solid with the truck's picture, its body
// space labelled floor and a 64 by 16 wall space over its lower half, both
// filed in the world tree; the picture drawn at layer int(y + 16) + 32.
std::shared_ptr<vorn::entities::Solid> NewTruck(double y);

// The "onHit" handler of a truck offering a level: stores the offer as the
// level choice unless another truck was chosen first (see scenes.h).
vorn::event::Bindable SetLevelSelect(std::int64_t size, std::int64_t bonusCode,
                                     std::int64_t levelType, std::int64_t enemyCount,
                                     std::vector<double> kindWeights);

// World sounds (the "game" sound font) are heard from the listener's place
// from now on, following it as it moves: a positioned sound is fully on one
// side 320 px across from it and falls silent 500 px away. Both level scenes
// listen from their player.
void HearFrom(const vorn::physics::Vector& listener);

// The statistics a game level counts, and those it times.
inline constexpr std::array<const char*, 18> statsToTrack = {
    "ShotFired",      "AmmoSpent",     "FirearmPickedUp", "KnifeAttack",    "DeathFaked",
    "KeycardSwitch",  "GrenadeThrown", "EnemyKilled",     "CrateDestroyed", "AmmoGained",
    "AlertTriggered", "Ration",        "StunnedSelf",     "EnemyStunned",   "Noticed",
    "Unlocked",       "DecoyNoticed",  "Barrier"};
inline constexpr std::array<const char*, 8> timedStatsToTrack = {
    "Crawl", "Running", "GogglesOn", "OnFire", "Wet", "Oiled", "Treloed", "UnderOrb"};

// The game level's reading of its input: a list of at least four integers
// gives size, level time, level type and enemy count; anything else, or a
// size below 1 (a hub ended before any truck was hit), counts as no input:
// size 4, one enemy, the level time 6000 and the chosen type. An empty kind
// weight list counts as {1, 1, 1, 1}.
LevelInput readLevelInput(const std::any& input, std::int64_t chosenType,
                          const std::vector<double>& chosenFreq);

// Places count enemies of the kinds' weights (guard, trashcan, roomba, orb)
// on the level's path weights, their points on the radar; returns the
// listed ones (roombas are not listed).
std::vector<EnemyPtr> PlaceEnemies(std::int64_t count, const std::vector<double>& kindWeights,
                                   const std::shared_ptr<const Weights>& weights,
                                   const hud::UIRadar& radar);

}  // namespace trelo::scenes
