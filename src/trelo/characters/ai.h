// The enemies' shared brain: the AI record, the thirteen states, the Enemy
// interface through which the machine reaches a kind's own sight, attack and
// modes, and the frame handler that runs the machine.
//
// A kind embeds an AI record (a Character with timers, paths and memory),
// registers itself, fills the record with NewAI and answers to Enemy:
//
//   class Goon : public AI, public Human, public Enemy { ... };
//   auto g = std::make_shared<Goon>();
//   const auto id = g->Init();
//   static_cast<AI&>(*g) = NewAIRecord(id);
//   ...                                 // the rest of the enemy
//   BindAI(id);                         // handlers reach it from here on
//
// Paths are lists of tiles with the target first: the last element is the
// next tile to reach. A tile point (X, Y) stands for the pixel (16X, 16Y).
//
// Locking: every field of the record is guarded by the character's record
// lock (interfaces.h), which the frame handler, the alert handlers, the hit
// handlers and the level's noise handler all take. The machine calls
// HitPatrolPoint, SetAlert, SetCaution and SetNormal with the lock held (they
// change the record and may request a path; they must not wait), and Look,
// ReactToPlayer, FootCheck and ShiftDelta without it.
#pragma once

#include <any>
#include <cstdint>
#include <memory>
#include <vector>

#include "trelo/characters/character.h"
#include "trelo/characters/interfaces.h"
#include "trelo/structure/path/grid.h"
#include "vorn/collision/reactions.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"

namespace trelo::characters {

// Tile points. The record spells the type out: inside a Character, Point
// names an entity base.
using Point = structure::path::Point;
using Weights = structure::path::Weights;

// The states (Character::State).
inline constexpr std::int64_t IdleState = 0;
inline constexpr std::int64_t ReservedState = 1;
inline constexpr std::int64_t WaitState = 2;
inline constexpr std::int64_t BlindedState = 3;
inline constexpr std::int64_t PatrollingState = 4;
inline constexpr std::int64_t WanderingState = 5;
inline constexpr std::int64_t AlertState = 6;
inline constexpr std::int64_t CautionState = 7;
inline constexpr std::int64_t AlarmState = 8;
inline constexpr std::int64_t EngageState = 9;
inline constexpr std::int64_t SweepState = 10;
inline constexpr std::int64_t FleeState = 11;
inline constexpr std::int64_t HealState = 12;

// The record of an enemy with a brain. Times count logic frames, positions
// are pixels unless said otherwise. Guarded by the record lock.
class AI : public Character {
 public:
  // The kick of the current wander leg.
  vorn::physics::Vector WanderVector;
  // Countdown of the wait and heal states and of the pauses between legs.
  std::int64_t WaitTime = 0;
  // Frames left in the current wander leg.
  std::int64_t WanderTime = 0;
  // Countdown to the switch between patrolling and wandering; negative: never.
  std::int64_t SwitchTime = -1;
  std::int64_t DefWaitTime = 0;
  std::int64_t DefWanderTime = 0;
  std::int64_t DefSwitchTime = -1;
  double WaitTimeRand = 0;
  double WanderTimeRand = 0;
  double SwitchTimeRand = 0;
  // The route, in tiles.
  std::vector<structure::path::Point> PatrolPoints;
  // The level's path weights, [x][y]; shared with the level, read only.
  std::shared_ptr<const Weights> LevelWeights;
  // Index into PatrolPoints.
  std::int64_t NextPatrolNode = 0;
  // The path being followed, target first.
  std::vector<structure::path::Point> Path;
  // A path requested while another was followed; adopted at the frame's end.
  std::vector<structure::path::Point> NextPath;
  // The search point: the player's last seen or heard position.
  double PlayerX = -1;
  double PlayerY = -1;
  // Read by the level's noise handler.
  double HearingRadius = 0;
  // Consecutive blocked frames; negative for one free frame.
  std::int64_t framesStopped = 0;
  std::int64_t AfterWaitState = AlertState;
  std::int64_t AfterSwitchState = WanderingState;
  // The enemy has once started to flee.
  bool HasFled = false;
  // The supply point being fled to; (0, 0): none.
  structure::path::Point FleePoint;
};

// What the machine calls on a kind.
class Enemy : public virtual Effectoid {
 public:
  // The blocking space the foot touches, or none.
  virtual vorn::collision::SpacePtr FootCheck() = 0;
  virtual AI& GetAI() = 0;
  // A path has been walked to its end.
  virtual void HitPatrolPoint() = 0;
  // The kind's sight step, every frame.
  virtual void Look() = 0;
  // The kind's attack step.
  virtual void ReactToPlayer() = 0;
  // The switches into alert, caution and normal mode.
  virtual void SetAlert() = 0;
  virtual void SetCaution() = 0;
  virtual void SetNormal() = 0;
  // Moves the enemy by its delta.
  virtual void ShiftDelta() = 0;
};

// The record of id: NewCharacter(id) with the search point (-1, -1),
// SwitchTime and DefSwitchTime -1, IdleState, AfterWaitState AlertState,
// AfterSwitchState WanderingState, WanderVector (1, 0). Binds for id, at
// priority 0, "EnterFrame" to enterAI, "onHit" to onHitHealthy, "Alert",
// "AlertOff", "Caution" to their handlers and "StunStart" to a count of
// "EnemyStunned"; adds aiCollisionBindings to the foot.
AI NewAI(vorn::event::CID id);
// NewAI in two steps, for kinds that build more of the enemy after the
// record: NewAIRecord fills the record without binding anything, BindAI
// makes the bindings. A kind binds last, once the whole enemy is built, so
// that no frame or hit handler reaches it while its record is still being
// assigned.
AI NewAIRecord(vorn::event::CID id);
void BindAI(vorn::event::CID id);

// Requests a path toward the target the state gives (the search point when
// alert, a supply point when fleeing, else the patrol point at
// NextPatrolNode, or the enemy's own tile when it has no patrol points). The
// path goes to NextPath, or straight to Path when none is being followed.
void NewAStar(AI& ai);

// The action of SweepState, installed by the kind that sweeps before its
// enemies run; until then the state does nothing. The machine calls it with
// the record lock held and ignores its result.
using StateAction = std::int64_t (*)(Enemy& e);
void SetSweepAction(StateAction f);

// "EnterFrame": one frame of the machine for the id's Enemy.
std::int64_t enterAI(vorn::event::CID id, const std::any& payload);
// "Alert" (payload std::vector<double> {x, y}): a point more than 32 pixels
// from the search point becomes the search point, then SetAlert.
std::int64_t alert(vorn::event::CID id, const std::any& payload);
// "Caution": SetCaution.
std::int64_t caution(vorn::event::CID id, const std::any& payload);
// "AlertOff": SetNormal.
std::int64_t alertOff(vorn::event::CID id, const std::any& payload);

// The foot's door handler: opens the door it touches ("onHit"
// {DoorOpenLabel, 0} on the door's id).
void aiCollideDoor(const vorn::collision::SpacePtr& foot, const vorn::collision::SpacePtr& door);
// DoorLabel: aiCollideDoor.
const vorn::collision::OnHitMap& aiCollisionBindings();

// Follows the path one frame (arrival, the next step, the kick toward it)
// and counts down the switch. Returns 0.
std::int64_t patrolState(Enemy& e);
// Gives the delta one kick of Speed toward the pixel (px, py), along the
// axis of the larger distance (vertical on a tie), landing exactly on it when
// the kick would pass it.
void patrolTurn(AI& ai, std::int64_t px, std::int64_t py);
// One frame of wandering: the leg's kick, the pause, a new leg in one of
// four random directions, and the switch countdown. Returns 0.
std::int64_t wanderState(AI& ai);

}  // namespace trelo::characters
