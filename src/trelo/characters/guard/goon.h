// The guard: the human enemy of the levels. An AI enemy (ai.h) with a human
// status layer, a heat overlay for infra-red goggles, a random rifle and a
// voice. It patrols, looks ahead through two fans of rays, raises the alarm,
// fires at the search point, flees to supply zones when hurt, and when killed
// fades out and leaves a rifle pickup behind.
//
// Making one (inside a scene: it registers an entity, files spaces, binds
// events and draws):
//
//   auto g = guard::NewGoon();                   // at (60, 60), idle
//
// Placing one on a route, the way level placement does: body at
// (16X, 16Y - 16) and drawing at (16X, 16Y - 32) for the route's first tile
// (X, Y), the level's path weights, patrolling:
//
//   auto g = guard::PlaceGoonOn({{1, 1}, {9, 1}, {9, 9}}, levelWeights);
//
// Handlers reach a guard through its id (Enemy, Damageable, Effectoid,
// WarmBlooded). Every field here is guarded by the character's record lock
// (interfaces.h); the sight and attack steps take it only around reads and
// writes of the record, never across a cast, a fire or a send.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "trelo/characters/ai.h"
#include "trelo/characters/character.h"
#include "trelo/effects/reactions.h"
#include "trelo/tools/firearms/firearm.h"
#include "vorn/audio/channel.h"
#include "vorn/render/compound.h"

namespace trelo::characters::guard {

using Clock = std::chrono::steady_clock;

// The bonus code of the rifle pickup a dead guard leaves.
inline constexpr std::int64_t RifleBonus = 9;
// The guard's sheet: 16 by 32 frames, [column][row].
inline constexpr const char* GoonSheet = "16x32/goon_sheet.png";
// The voice's sounds, by index.
extern const std::vector<std::string> gruntSounds;
// Seconds of wall clock between two incendiary checks of a searching guard.
inline constexpr std::chrono::seconds grenadeInterval{30};
// How long a guard holds fire after hitting another enemy.
inline constexpr std::chrono::seconds holdFire{1};
// How long a flash blinds a guard.
inline constexpr std::chrono::milliseconds flashTime{7000};

class Goon : public AI,
             public Human,
             public WarmBlood,
             public Enemy,
             public effects::EffectConsumer {
 public:
  // Enemy
  vorn::collision::SpacePtr FootCheck() override { return Character::FootCheck(); }
  AI& GetAI() override { return *this; }
  // In AlertState the search point is reached: WanderingState.
  void HitPatrolPoint() override;
  // Pose, grunt, flee test, sight, incendiary check.
  void Look() override;
  // Fires the rifle at the search point from the facing's muzzle.
  void ReactToPlayer() override;
  // The three modes; refused as the mode table says (see goon.cpp).
  void SetAlert() override;
  void SetCaution() override;
  void SetNormal() override;
  void ShiftDelta() override { Character::ShiftDelta(); }

  // Damageable: binding and sleep ammunition are offered as statuses (no
  // damage); everything else is the amount.
  std::int64_t ApplyResistance(Label kind, std::int64_t amount) override;
  // Fade and removal (fadeGoon) from the next frame on.
  void Die() override;
  void Heal(std::int64_t amount) override { Healthy::Heal(amount); }
  // Asleep: the stun gradient shrinks by 0.8 first; then Healthy::Hurt.
  bool Hurt(std::int64_t damage) override;

  // Effectoid and EffectConsumer.
  bool ConsumeStatus(Label kind, double amount) override {
    return Human::ConsumeStatus(kind, amount);
  }
  double GetX() const override { return X(); }
  double GetY() const override { return Y(); }

  // Turns the facing toward MoveDir; a changed facing shows its walk.
  void UpdateAnimation();
  // Shows name on the compound and the heat overlay.
  void ShowPicture(const std::string& name);
  // The compound's current picture.
  std::string Picture() const;

  // The record's own fields, guarded by the record lock.
  tools::firearms::Firearm firearm;
  double sightAngle = 315;
  std::string standAnim = "stand";
  Clock::time_point lastGrenadeThrown{};
  Clock::time_point stopFiring{};
  double gruntChance = 0.003;
  // The voice; null when it could not be made. Set once while building.
  std::shared_ptr<vorn::audio::SoundChannel> SFXCh;
  // The compound of the heat overlay. Set once while building.
  std::shared_ptr<vorn::render::Compound> overlayAnim;

 private:
  // Sight; true when the player or a cover crate was seen.
  bool sight();
  void incendiaryCheck();
  void grunt();
};

// A new guard at (60, 60) in IdleState: 70 health, mass 64, the timers of
// normal mode (wait 50 ± 10, wander 100 ± 20, switch 1500 ± 200, the switch
// countdown running), hearing 64 px, a random rifle, its sixteen pictures on
// the world level with the heat overlay (shown at once when infra-red
// goggles are in use) and its handlers bound. A voice that cannot be made
// prints "Goon SFX error: ..." to standard output and the guard stays mute.
std::shared_ptr<Goon> NewGoon();

// NewGoon on a route: PatrolPoints = route, the body at (16X, 16Y - 16) and
// the drawing at (16X, 16Y - 32) for the route's first tile, LevelWeights =
// weights, PatrollingState. An empty route leaves the guard where NewGoon
// put it.
std::shared_ptr<Goon> PlaceGoonOn(std::vector<Point> route, std::shared_ptr<const Weights> weights);

// The sixteen reverting pictures from GoonSheet; an empty map when the sheet
// cannot be loaded (logged).
vorn::render::Compound::Map loadAnimationMap();

// "FlashHit": BlindedState for flashTime, then WanderingState; a flash while
// blinded changes nothing.
std::int64_t flashGoon(vorn::event::CID id, const std::any& payload);
// "FragHit": Hurt with 5.
std::int64_t goonFragG(vorn::event::CID id, const std::any& payload);
// "EnterFrame" after death: fades the picture by int(-1.25 Health) while
// Health >= -200 (Health -= 2 per frame), then removes the guard: undrawn,
// spaces out of the tree, bindings gone, a rifle pickup (RifleBonus) where it
// stood, a "Noise" {x, y, 4}, moved to (-1000, -1000), its entity slot
// cleared and "EnemyKilled" counted.
std::int64_t fadeGoon(vorn::event::CID id, const std::any& payload);
// The foot on a supply zone: Health + 1, capped at MaxHealth.
void healGoon(std::int64_t footID, std::int64_t supplyID);

// The wall clock the guard reads (incendiary checks, holding fire). Tests
// install their own; nullptr restores steady_clock::now.
using NowFunc = Clock::time_point (*)();
void SetNow(NowFunc f);

}  // namespace trelo::characters::guard
