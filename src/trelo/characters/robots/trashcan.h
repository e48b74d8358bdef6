// The trashcan: a slow, armoured cleaning robot with a trelo sprayer. It
// wanders, hears noise from afar, walks to alerts and, within 32 pixels of
// the player it searches for, sprays trelo at the player every frame. It
// clears oil it rolls over.
//
//   auto can = robots::NewTrashcan();   // registered, drawn and bound
//   can->SetPos(16 * X, 16 * Y - 16);   // the placement puts it on a node
//
// Locking: the record's fields are guarded by the character's record lock
// (interfaces.h); the sprayer is set once while the trashcan is built and
// only fired afterwards.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "trelo/characters/ai.h"
#include "trelo/characters/character.h"
#include "trelo/characters/interfaces.h"
#include "trelo/effects/reactions.h"
#include "trelo/tools/firearms/firearm.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"

namespace trelo::characters::robots {

inline constexpr const char* TrashcanSheet = "16x32/droid_1_sheet.png";
// The fastest a trashcan gets from cautions.
inline constexpr double TrashcanMaxSpeed = 1.5;

class Trashcan : public AI,
                 public Droid,
                 public Enemy,
                 public Mechanoid,
                 public effects::EffectConsumer {
 public:
  bool ConsumeStatus(Label kind, double amount) override {
    return Droid::ConsumeStatus(kind, amount);
  }
  double GetX() const override { return X(); }
  double GetY() const override { return Y(); }

  // Enemy
  AI& GetAI() override { return *this; }
  // UpdateAnimation, then the close-range check.
  void Look() override;
  vorn::collision::SpacePtr FootCheck() override { return Character::FootCheck(); }
  void HitPatrolPoint() override;
  // One spray at the player.
  void ReactToPlayer() override;
  void SetAlert() override;
  void SetCaution() override;
  void SetNormal() override;
  void ShiftDelta() override { Character::ShiftDelta(); }

  // Damage
  std::int64_t ApplyResistance(Label kind, std::int64_t amount) override;
  void Die() override;

  // The direction word of the movement; its animation while moving.
  void UpdateAnimation();
  void SetAnimation(const std::string& k);

  // The sprayer, made by NewTreloSpray.
  tools::firearms::Firearm firearm;

 private:
  // Set by the first Die: hits already under way when it ran find it set.
  std::atomic<bool> dead_{false};
};

// A new trashcan at its start values, registered, drawn (world level, layer
// int(y) + 32) and bound; the caller places it.
std::shared_ptr<Trashcan> NewTrashcan();

// The foot's oil reaction: "TilePlace" [0, int(x), int(y)], which clears
// the liquid of the cell under the trashcan.
void trashcanOil(std::int64_t trashcanID, std::int64_t oilID);
// "FragHit": Hurt by 10, whatever the payload; never destroys the trashcan.
std::int64_t trashcanFrag(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::characters::robots
