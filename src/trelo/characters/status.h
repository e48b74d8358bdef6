// The status model: three gradients that chemicals, fire and special
// ammunition push up or down, and the six statuses they switch.
//
//   moisture  > 0.55 wet       (stops below 0.4),  < -0.55 burning (stops above -0.4)
//   oil       > 0.55 oiled     (stops below 0.4),  < -0.55 drenched in trelo
//   stun      > 0.55 stunned   (stops below 0.3),  < -0.55 asleep (stops above -0.3)
//
// A status that starts tints the character's animation compound and
// triggers its start event ("WetStart", ...) on the character's id; one that
// stops reverts the whole compound to its untinted pictures (the tints of
// statuses still on go too) and triggers its stop event ("WetStop", ...).
// Burning and trelo hurt the character every frame through its own Hurt.
//
//   id.Bind(effectedEnterFrame, "EnterFrame");                  // humans bind it themselves
//   id.Bind(effectFactorBindable(class_::FireLabel, 1), "FireHit");
//   foot->Add(class_::OilLabel, effectGroundBindable(class_::OilLabel, 1));
//
// Every field of Effected is guarded by the character's record lock
// (interfaces.h): take Lock() to read or write them.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "trelo/characters/interfaces.h"
#include "vorn/collision/reactions.h"
#include "vorn/event/cid.h"
#include "vorn/render/compound.h"
#include "vorn/render/mods.h"

namespace trelo::characters {

// Share of the oil gradient kept per frame while oiled and burning.
inline constexpr double OIL_CONVERSION = 0.9;
// Share of the moisture gradient kept per frame while wet and drenched in trelo.
inline constexpr double WATER_CONVERSION = 0.9;
// Share of the stun gradient kept per frame while asleep and drenched in
// trelo or burning.
inline constexpr double SLEEP_CONVERSION = 0.8;
// Every gradient is multiplied by it every frame.
inline constexpr double statusDecay = 0.999;
// ConsumeStatus moves a gradient by its amount times this.
inline constexpr double statusAmountScale = 0.0001;
// The chance unit of ConsumeStatus.
inline constexpr double statusBaseChance = 0.05;
// Amount multiplier of the ground bindings.
inline constexpr double tileEffectRate = 65;

// The status tints (ApplyColor), made once and shared by every character.
extern const vorn::render::Modification ModWet;
extern const vorn::render::Modification ModOnFire;
extern const vorn::render::Modification ModOiled;
extern const vorn::render::Modification ModTreloed;
extern const vorn::render::Modification ModStunned;
extern const vorn::render::Modification ModSlept;

// A character's status record.
class Effected {
 public:
  // Use NewEffected (or NewHuman): lock is the character's record lock, id
  // the character's entity id.
  Effected(std::shared_ptr<vorn::render::Compound> anim, vorn::event::CID id, RecordLockPtr lock);

  // The character's record lock, which guards every field below.
  const RecordLockPtr& Lock() const { return mu_; }
  vorn::event::CID ID() const { return id_; }

  // Offers amount of a status kind (class_::BindLabel, SleepLabel,
  // WaterLabel, OilLabel, FireLabel, TreloLabel); true when taken. The
  // gradient moves by amount x 0.0001 when a draw from the process-wide
  // generator falls below the kind's chance; a stunned character refuses
  // bind and an asleep one sleep without a draw, and other kinds are
  // refused.
  bool ConsumeStatus(Label kind, double amount);

  // One frame of the status update (conversions, decay and cap, the six
  // statuses) under the lock; returns the damage that burning or trelo
  // does this frame, or nothing. effectedEnterFrame hands it to Hurt.
  std::optional<std::int64_t> Update();

  // The drawing that the tints modify.
  std::shared_ptr<vorn::render::Compound> animation;
  bool wet = false;
  bool onFire = false;
  bool oiled = false;
  bool treloed = false;
  bool slept = false;
  bool stunned = false;
  // Positive: wet; negative: burning.
  double moistureGradient = 0;
  // Positive: oiled; negative: drenched in trelo.
  double oilGradient = 0;
  // Positive: stunned; negative: asleep.
  double stunGradient = 0;

 private:
  RecordLockPtr mu_;
  vorn::event::CID id_;
};

// A status record on anim for id, with "EnterFrame" bound to
// effectedEnterFrame for the id. It uses the record lock of the entity
// registered under id when that entity has a Healthy part, and a lock of
// its own otherwise.
std::shared_ptr<Effected> NewEffected(std::shared_ptr<vorn::render::Compound> anim,
                                      vorn::event::CID id);

// "EnterFrame": Update of the entity's status record, then the entity's own
// Hurt with the damage, if any (its result is not used). Skips an entity
// that is gone or is not both an Effectoid and Damageable.
std::int64_t effectedEnterFrame(vorn::event::CID id, const std::any& payload);

// A handler of hit events whose payload is an int64_t amount n: ConsumeStatus
// of kind with factor x n on the id's Effectoid. Other payloads are ignored.
vorn::event::Bindable effectFactorBindable(Label kind, double factor);

// A foot reaction (through collision::OnIDs): ConsumeStatus of kind with
// factor x tileEffectRate on the foot's own entity (an EffectConsumer);
// when taken, a status puff of the kind starts at the entity's position on
// the world level.
vorn::collision::OnHit effectGroundBindable(Label kind, double factor);

// "EnterFrame" to effectedEnterFrame, for the binding modes of kinds that
// bind it themselves.
const std::unordered_map<std::string, vorn::event::Bindable>& effectedBindings();
// The ground statuses of water, fire, trelo, oil, bind and sleep, each with
// factor 1; copied into a human's foot.
const vorn::collision::OnHitMap& humanoidCollisionBindings();

// Where the start and stop events go. By default each is triggered on the
// character's id; a test may record them instead. The function is called
// under the record lock, in the order the statuses change. nullptr restores
// the default.
using StatusEventFunc = std::function<void(vorn::event::CID id, const std::string& name)>;
void SetStatusEventFunc(StatusEventFunc f);

}  // namespace trelo::characters
