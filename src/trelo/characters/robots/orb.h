// The orb: a hovering security robot that patrols from node to node, sweeps
// a laser ray once around itself at every node and, once it has seen the
// player, fires a laser cone at the player every frame. Any sighting raises
// the global alarm.
//
//   auto orb = robots::NewOrb();        // registered, drawn and bound
//   orb->SetPos(16 * X, 16 * Y);        // the placement puts it on its route
//   orb->PatrolPoints = route;  orb->State = PatrollingState;
//
// Locking: every field below, sweepAngle included, is guarded by the
// character's record lock (interfaces.h).
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "trelo/characters/ai.h"
#include "trelo/characters/character.h"
#include "trelo/characters/interfaces.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"
#include "vorn/render/renderable.h"

namespace trelo::characters::robots {

// The orb's sheet.
inline constexpr const char* OrbSheet = "16x32/droid_3_sheet.png";
// The laser line's life, in milliseconds, and its length.
inline constexpr std::int64_t LaserMs = 150;
inline constexpr double LaserLength = 300;

class Orb : public AI, public Droid, public Enemy, public Mechanoid {
 public:
  // Enemy
  AI& GetAI() override { return *this; }
  // Only UpdateAnimation: the orb sees through its sweep and its cone.
  void Look() override;
  // The first space the foot overlaps that is a wall, a grate, a standing
  // foot or an orb's foot; crates, the exit and crawling feet do not stop it.
  vorn::collision::SpacePtr FootCheck() override;
  void HitPatrolPoint() override;
  // The laser cone.
  void ReactToPlayer() override;
  void SetAlert() override;
  void SetCaution() override;
  void SetNormal() override;
  void ShiftDelta() override { Character::ShiftDelta(); }

  // Damage
  std::int64_t ApplyResistance(Label kind, std::int64_t amount) override;
  void Die() override;

  // Oil never slows an orb.
  void SetEnvFriction(double) override {}

  // The hover animation of the movement direction, selected when the
  // direction word changes.
  void UpdateAnimation();
  // The still image that faces angle (degrees, 0 right, 90 down).
  void UpdateDirection(double angle);
  // Selects the compound's image k.
  void SetAnimation(const std::string& k);

  // Negative: frames of pause left before the sweep; 0 to below 360: the
  // angle of the next sweep ray. Guarded by the record lock.
  double sweepAngle = -30;

 private:
  // Set by the first Die: hits already under way when it ran find it set.
  std::atomic<bool> dead_{false};
};

// A new orb at its start values, registered, drawn (world level, layer
// int(y) + 32) and bound; the caller places it.
std::shared_ptr<Orb> NewOrb();

// One frame of the sweep of the orb e (SweepState); 0, and nothing for an
// enemy that is not an orb. Called with the record lock held.
std::int64_t orbSweep(Enemy& e);

// A laser line as the orb draws it: from (X1, Y1) to (X2, Y2), on the floor
// level of the draw stack for LaserMs.
struct LaserLine {
  double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
  std::shared_ptr<vorn::render::Renderable> Line;
};
// Where laser lines go: by default drawn for LaserMs (render::DrawForTime);
// tests may record them instead. nullptr restores the default.
using LaserDrawFunc = std::function<void(const LaserLine&)>;
void SetLaserDraw(LaserDrawFunc f);

// "FragHit": Hurt by 5, whatever the payload; never destroys the orb.
std::int64_t orbFireG(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::characters::robots
