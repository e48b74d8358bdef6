// The small interfaces through which handlers reach a character, and the
// lock that guards a character's record.
//
// Handlers get an entity id, fetch the object registered under it
// (event::CID::E) and use it through one of these interfaces, found with a
// dynamic_cast; an id whose entity is gone or does not answer to the
// interface is skipped.
//
// One lock per character
// ----------------------
// A character's handlers (its frame handlers, the status update, hits,
// ground touches, alerts, noises, pushes) run on tasks of their own, several
// at the same time. Every field of a character's record that more than one
// task touches is therefore either atomic or guarded by the record's lock,
// one RecordLock per character:
//
//  - The lock is made with the record's Healthy part and belongs to the
//    object, not to its value: assigning another record's value into a kind
//    (the way kinds fill their parts, `static_cast<Character&>(*this) =
//    NewCharacter(id)`) copies the fields and keeps the lock. Every other
//    part of the same character (its status record, its AI record, the
//    kind's own fields) uses that same lock; the part's constructor finds it
//    through the character (NewHuman) or through the entity registered under
//    the id (NewEffected, NewDroid), so a kind registers itself before it
//    makes its parts.
//  - It is recursive: an operation that takes it may call others that take
//    it (a kind's Hurt may hold it across Healthy::Hurt and its own writes).
//  - A task holds it only for reads, writes and computation on the record:
//    never while it waits for another task. Release it before a channel send
//    (sound channels, view hand-off), before waiting for a trigger's end
//    (TriggerBack), before running or waiting for the foot's hits
//    (RunOnHits, CallOnHits: their handlers take the lock themselves), and before calling another
//    character. Starting a trigger (CID::Trigger, which returns at once) and
//    starting a delayed call are not waits and may happen under it.
//  - Within one handler the effects keep their order; a handler that
//    changes state and then acts on another task takes the lock for the
//    state change and lets go of it before the act.
//  - Lock order: a character's lock comes before the locks of what it uses
//    (its drawing's, the world tree's, the entity list's, the bus's queue,
//    the random generator's, the logger's); none of those calls back into a
//    character while holding its own. Never hold two characters' locks.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "vorn/collision/space.h"

namespace trelo::characters {

using vorn::collision::Label;

// The lock of one character's record (see above).
using RecordLock = std::recursive_mutex;
using RecordLockPtr = std::shared_ptr<RecordLock>;

class Effected;

// Health operations. Every character kind answers to it.
class Damageable {
 public:
  virtual ~Damageable() = default;
  // The damage a hit {kind, amount} does.
  virtual std::int64_t ApplyResistance(Label kind, std::int64_t amount) = 0;
  virtual void Die() = 0;
  virtual void Heal(std::int64_t amount) = 0;
  // Takes damage unless invulnerable; true when health is now 0 or below.
  virtual bool Hurt(std::int64_t damage) = 0;
};

// A kind with a status record.
class Effectoid {
 public:
  virtual ~Effectoid() = default;
  // Offers amount of a status kind (a label); true when taken.
  virtual bool ConsumeStatus(Label kind, double amount) = 0;
  // The status record itself.
  virtual std::shared_ptr<Effected> GetEffected() = 0;
};

// The robots: health and status together.
class Mechanoid : public virtual Damageable, public virtual Effectoid {};

// A kind with a heat overlay that infra-red goggles show.
class WarmBlooded {
 public:
  virtual ~WarmBlooded() = default;
  virtual void DrawOverlay() = 0;
  virtual void UndrawOverlay() = 0;
};

}  // namespace trelo::characters
