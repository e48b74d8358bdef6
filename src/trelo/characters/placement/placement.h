// Enemy placement: how a level gets its enemies. Each function makes one
// enemy with its kind's constructor (which registers, draws and binds it),
// gives it a route from the level's patrol-node pool (structure/path/
// nodes.h), puts it on the route's first tile, hands it the level's path
// weights, enters its live position on the radar in white and sets its first
// state. The node pool must have been filled by level generation first.
//
// The game-level scene, once the level is generated and the HUD built:
//
//   auto ui = hud::InitUI(player);
//   auto enemies = placement::PlaceStartingEnemies(count, enemyFreq, levelWeights, ui.Points);
//
// and the level's sweep handler, once per sweeping guard:
//
//   enemies.push_back(placement::PlaceSweepGoon(levelWeights, ui.Points));
//
// Positions, for a first route tile (X, Y):
//
//   kind                  route                          body           drawing
//   PlaceGoon             RandomCtNodes(3)               (16X, 16Y-16)  (16X, 16Y-32)
//   PlaceSweepGoon        AllFirstNodesUnshuffled        (16X, 16Y-16)  (16X, 16Y-32)
//   PlaceTrashcan         RandomNodes(2), wandering      (16X, 16Y-16)  (16X, 16Y-32)
//   PlaceOrb              AllFirstNodes                  (16X, 16Y)     (16X, 16Y-16)
//   PlaceRoomba           one RandomNode, no AI record   (16X, 16Y-16)  the same
//
// A guard or trashcan whose foot would lie in a wall's collision there (the
// node right below a wall) stands on the node's own tile instead: body at
// (16X, 16Y), drawing at (16X, 16Y-16).
//
// The drawing keeps its offset from the body as the enemy moves, and the
// radar point follows the body. A dead enemy is moved far outside the level,
// so its point drops off the radar.
//
// A pool that gives no tile leaves an enemy nowhere to stand: that enemy is
// not made, a warning is logged and the function returns null.
//
// Every function may be called from any task (the sweep places guards on its
// own task while the level runs); the node pool is only read, the radar's
// table takes its own lock.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "trelo/characters/ai.h"
#include "trelo/characters/robots/roomba.h"
#include "trelo/effects/radar.h"
#include "vorn/render/image.h"

namespace trelo::characters::placement {

// The colour of every enemy's radar point.
inline constexpr vorn::render::Color RadarWhite = vorn::render::Color::RGBA(255, 255, 255, 255);

// The kinds in the order of the weights PlaceStartingEnemies reads.
inline constexpr std::size_t GuardKind = 0;
inline constexpr std::size_t TrashcanKind = 1;
inline constexpr std::size_t RoombaKind = 2;
inline constexpr std::size_t OrbKind = 3;

// A patrolling guard on a random route of at least three nodes; logs its
// first patrol point at error level. levelWeights is kept (shared, read
// only) as the guard's LevelWeights; radar may be null (no point entered).
// Null when the pool gives no tile.
std::shared_ptr<Enemy> PlaceGoon(std::shared_ptr<const Weights> levelWeights,
                                 const std::shared_ptr<effects::RadarPoints>& radar);
// A patrolling guard whose route is the first node of every route, in route
// order. Null when the pool gives no tile.
std::shared_ptr<Enemy> PlaceSweepGoon(std::shared_ptr<const Weights> levelWeights,
                                      const std::shared_ptr<effects::RadarPoints>& radar);
// A wandering trashcan with up to two random nodes. Null when the pool gives
// no tile.
std::shared_ptr<Enemy> PlaceTrashcan(std::shared_ptr<const Weights> levelWeights,
                                     const std::shared_ptr<effects::RadarPoints>& radar);
// A patrolling orb whose route is the first node of every route, shuffled.
// Null when the pool gives no tile.
std::shared_ptr<Enemy> PlaceOrb(std::shared_ptr<const Weights> levelWeights,
                                const std::shared_ptr<effects::RadarPoints>& radar);
// A roomba on a random node. Null when the level has no nodes.
std::shared_ptr<robots::Roomba> PlaceRoomba(const std::shared_ptr<effects::RadarPoints>& radar);

// Places numEnemy enemies, each of a kind drawn by weight: enemyFreq holds
// the weights of guard, trashcan, roomba and orb in that order (entries after
// the fourth only add to the total, widening the orb's share). For each
// enemy r is drawn uniform in [0, 1) from the process-wide generator and
// t = r × total; the first kind whose running sum of weights passes t is
// placed, the orb when none of the first three does (so weights that are all
// 0 give orbs). A draw that needs the running sum of a kind whose weight is
// missing (a list of fewer than three entries whose sums do not pass t) is
// skipped with a warning, as is an enemy whose pool gives no tile.
//
// Returns the placed guards, trashcans and orbs in placement order; roombas
// are placed and on the radar but not listed.
std::vector<std::shared_ptr<Enemy>> PlaceStartingEnemies(
    std::int64_t numEnemy, const std::vector<double>& enemyFreq,
    std::shared_ptr<const Weights> levelWeights,
    const std::shared_ptr<effects::RadarPoints>& radar);

}  // namespace trelo::characters::placement
