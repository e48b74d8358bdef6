// The character model every actor that moves on its own is built on: a
// 16 by 32 moving body with a foot space, a facing, a mass, a ground
// friction factor, an AI state and health (Healthy); the status layers
// Human (guard, player: an animation compound and ground statuses under the
// foot) and Droid (robots: healing while drenched in trelo); and the heat
// overlay WarmBlood.
//
// A kind registers itself first, then fills its parts with its id:
//
//   class Goon : public Character, public Human, public effects::EffectConsumer {
//    public:
//     bool ConsumeStatus(Label k, double a) override { return Human::ConsumeStatus(k, a); }
//     double GetX() const override { return X(); }
//     double GetY() const override { return Y(); }
//     bool Hurt(std::int64_t damage) override;   // the kind's own, if any
//   };
//   auto g = std::make_shared<Goon>();
//   const auto id = g->Init();
//   static_cast<Character&>(*g) = NewCharacter(id);
//   static_cast<Human&>(*g) = NewHuman(pictures, "standRT", *g);
//   g->SetMass(10);
//   id.Bind(onHitHealthy, "onHit");
//
// Geometry, with (x, y) the position (offsets of the shared vector included):
// the body spans (x, y - 16) to (x + W, y + 16); the foot (label
// StandingFootLabel) spans (x + 1, y + 2) to (x + W - 1, y + 16) after every
// move, and (x + 1, y + 4, W - 2, H - 21) as first made. A move sets the
// drawing's layer to trunc(y) + 32.
//
// Locking: see interfaces.h. Health and the facing are read and written
// through the accessors, which take the record lock; State is atomic; the
// position, delta and MoveDir live in atomic cells. Moves take the lock, so
// that the position and the spaces fitted to it change as one step.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "trelo/characters/interfaces.h"
#include "trelo/characters/status.h"
#include "trelo/effects/reactions.h"
#include "vorn/collision/reactions.h"
#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/physics/mass.h"
#include "vorn/physics/vector.h"
#include "vorn/render/compound.h"
#include "vorn/render/renderable.h"

namespace trelo::characters {

// Health: the health operations that every kind not overriding them uses,
// and the record lock of the character.
class Healthy : public virtual Damageable {
 public:
  // Health 0, no cap, vulnerable, a window of 0 ms, a new lock.
  Healthy();
  // The same values under a lock of its own.
  Healthy(const Healthy& o);
  // Takes o's values; the lock stays this record's.
  Healthy& operator=(const Healthy& o);

  // The record lock (interfaces.h).
  RecordLockPtr Lock() const;

  // The amount, unchanged.
  std::int64_t ApplyResistance(Label kind, std::int64_t amount) override;
  // Nothing.
  void Die() override {}
  // Adds amount to Health; a MaxHealth above 0 caps it. Ignores Invulnerable.
  void Heal(std::int64_t amount) override;
  // While Invulnerable: false and no change. Otherwise, as one step under
  // the lock, sets Invulnerable and takes damage from Health; then starts
  // the window, a delayed call that clears Invulnerable after InvulnMs
  // milliseconds unless the scene ends first. True when Health is now 0 or
  // below. Health saturates at the int64 limits.
  bool Hurt(std::int64_t damage) override;

  std::int64_t GetHealth() const;
  void SetHealth(std::int64_t h);
  // 0 or below: no cap.
  std::int64_t GetMaxHealth() const;
  void SetMaxHealth(std::int64_t m);
  bool IsInvulnerable() const;
  // Milliseconds of invulnerability after a hit that lands.
  std::int64_t GetInvulnMs() const;
  void SetInvulnMs(std::int64_t ms);

 protected:
  RecordLock& recordLock() const { return s_->mu; }

 private:
  struct state {
    RecordLock mu;
    std::int64_t health = 0;
    std::int64_t maxHealth = 0;
    std::int64_t invulnMs = 0;
    bool invulnerable = false;
  };
  std::shared_ptr<state> s_;
};

// The character record.
class Character : public vorn::entities::Moving,
                  public vorn::physics::Mass,
                  public effects::HasFriction,
                  public Healthy,
                  public effects::hasFriction,
                  public vorn::physics::Pushable {
 public:
  Character() = default;
  // Copies share the position cells, drawing, spaces and delta (as entity
  // blocks do); Healthy's rules decide the lock.
  Character(const Character& o);
  Character& operator=(const Character& o);

  std::string Describe() const override;

  // ShiftVector by the movement delta.
  void ShiftDelta();
  // ShiftVectorPos by the movement delta.
  void ShiftDeltaPos();
  // ShiftVectorPos, then ShiftVectorR, by v.
  void ShiftVector(const vorn::physics::Vector& v);
  // Adds v's stored x and y to the position's cells, then UpdateSpaces.
  void ShiftVectorPos(const vorn::physics::Vector& v);
  // Shifts the drawing by v's X and Y (offsets included) and sets its layer
  // to trunc(Y()) + 32.
  void ShiftVectorR(const vorn::physics::Vector& v);
  // Sets the position, puts the drawing at (x, y), then UpdateSpaces; the
  // layer stays.
  void SetPos(double x, double y);
  // Refits the body and the foot in the world tree to the position.
  void UpdateSpaces();
  // The first space of the world tree that the foot touches and whose label
  // blocks feet (class_::BlockingTerrain), or none.
  vorn::collision::SpacePtr FootCheck() const;

  // The facing: "RT" at creation.
  std::string GetDir() const;
  void SetDir(std::string d);

  void ApplyFriction(double outsideFriction) override { vMoving::ApplyFriction(outsideFriction); }
  double GetEnvFriction() const override { return HasFriction::GetEnvFriction(); }
  void SetEnvFriction(double f) override { HasFriction::SetEnvFriction(f); }
  vorn::physics::Vector GetDelta() override { return Delta; }
  double GetMass() const override { return Mass::GetMass(); }

  // The AI state of an enemy; 0 at creation.
  std::atomic<std::int64_t> State{0};
  // The foot, with its own table of label handlers.
  std::shared_ptr<vorn::collision::ReactiveSpace> FootSpace;
  // The last direction of movement.
  vorn::physics::Vector MoveDir;

 private:
  std::string dir_;  // guarded by the record lock
};

// A character of id: a moving entity at (0, 0), 16 by 32, no drawing,
// friction 0.85, Speed (1, 1), facing "RT", InvulnMs 100, EnvFriction 1,
// MoveDir (0, 0); its foot filed in the world tree with
// charCollisionBindings; "push" bound to effects::PushBinding (set Mass
// before pushes can move it). An id of 0 registers a new Character first and
// returns a copy of it (whose lock is its own).
Character NewCharacter(vorn::event::CID id);

// "onHit" (payload effects::OnHitPayload {kind, amount}): Hurt with the
// entity's ApplyResistance of the hit; Die when Hurt reports death. Other
// payloads and ids without a Damageable are ignored. Keeps the binding.
std::int64_t onHitHealthy(vorn::event::CID id, const std::any& payload);

// Holds one status record.
class statusLayer : public virtual Effectoid {
 public:
  bool ConsumeStatus(Label kind, double amount) override;
  std::shared_ptr<Effected> GetEffected() override { return Status; }

  std::shared_ptr<Effected> Status;
};

// The status layer of the guard and the player.
class Human : public statusLayer {};
// The status layer of the robots.
class Droid : public statusLayer {};

// Makes an animation compound of animationMap at (0, 0), layer 0, showing
// startAnimation; makes it ch's drawing, copies humanoidCollisionBindings
// into ch's foot and returns a Human whose status record (on the compound,
// ch's id and ch's lock) has every flag off and every gradient 0. Binds
// nothing: kinds bind effectedEnterFrame themselves.
Human NewHuman(vorn::render::Compound::Map animationMap, const std::string& startAnimation,
               Character& ch);

// Binds "EnterFrame" to droidEnter for id and returns a Droid whose status
// record is NewEffected(anim, id).
Droid NewDroid(std::shared_ptr<vorn::render::Compound> anim, vorn::event::CID id);
// NewDroid in two steps, for kinds that build more of the robot after it:
// NewDroidRecord returns the Droid without binding anything, BindDroid binds
// "EnterFrame" to droidEnter and to effectedEnterFrame. A kind binds last,
// once the whole robot is built, so that no frame reaches its status record
// while it is being assigned.
Droid NewDroidRecord(std::shared_ptr<vorn::render::Compound> anim, vorn::event::CID id);
void BindDroid(vorn::event::CID id);

// "EnterFrame" of the robots: heals the id's Mechanoid by 1 while it is
// drenched in trelo.
std::int64_t droidEnter(vorn::event::CID id, const std::any& payload);

// The heat overlay.
class WarmBlood : public virtual WarmBlooded {
 public:
  // Draws overlay on the world level at effects::OverDrawLayer.
  void DrawOverlay() override;
  // Undraws overlay.
  void UndrawOverlay() override;

  // Set once while the kind is built, read only afterwards.
  std::shared_ptr<vorn::render::Renderable> overlay;
};

// "IRGoggles" (payload bool): true draws the id's WarmBlooded overlay, false
// undraws it.
std::int64_t lightUpWarmBlood(vorn::event::CID id, const std::any& payload);

// OilLabel: the entity's EnvFriction to 0.2 (effects::CollideFriction).
const vorn::collision::OnHitMap& charCollisionBindings();
// "push": effects::PushBinding.
const std::unordered_map<std::string, vorn::event::Bindable>& charBindings();

// How the invulnerability window is timed: starts f after d on a task of
// its own, ending without calling f when the scene ends first. By default
// timing::DoAfter on a new task; tests install a controllable clock.
// nullptr restores the default.
using DelayFunc = std::function<void(std::chrono::milliseconds d, std::function<void()> f)>;
void SetDelayFunc(DelayFunc f);
// Starts f after d through the installed delay function: the characters'
// delayed calls that a scene end cancels.
void StartDelay(std::chrono::milliseconds d, std::function<void()> f);

// The facing a movement (mx, my) shows: "LT", "RT", "UP" or "DN" along the
// larger magnitude (ties go vertical); current while that component is within
// 0.001 of 0.
std::string FacingFrom(double mx, double my, const std::string& current);

}  // namespace trelo::characters
