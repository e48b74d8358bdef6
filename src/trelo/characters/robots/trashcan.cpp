/*
 * Gives the trashcan its sight, shooting, state changes, damage and construction. Under the record
 * lock, Look refreshes the facing and picture. In Alert or Engage, it then moves between those two
 * states by whether a 32-pixel ray meets a player within 32 pixels. The other setters move State
 * among Wandering, Alert and Caution but leave Blinded alone. ReactToPlayer aims from a muzzle
 * point set by the facing and fires after letting go of the lock. NewTrashcan fills the record and
 * binds the AI and droid handlers last.
 */
#include "trelo/characters/robots/trashcan.h"

#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "trelo/characters/robots/common.h"
#include "trelo/characters/status.h"
#include "trelo/class/labels.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/ray.h"
#include "vorn/collision/reactions.h"
#include "vorn/event/bus.h"
#include "vorn/render/compound.h"

namespace trelo::characters::robots {

namespace {

using vorn::alg::TruncToInt64;

}  // namespace

void Trashcan::Look() {
  static const Label playerOnly[] = {class_::PlayerLabel};
  std::lock_guard g(recordLock());
  UpdateAnimation();
  const auto s = State.load();
  if (s != AlertState && s != EngageState) return;
  const double x = X(), y = Y();
  // For a player 20 pixels right and 20 down, the distance is 28.3, so a ray is cast at 45
  // degrees; only player spaces stop it.
  if (std::hypot(PlayerX - x, PlayerY - y) < 32) {
    const double a = std::atan2(PlayerY - y, PlayerX - x) * degPerRad;
    if (!vorn::collision::RayCastSingleLabels(x, y, a, 32, playerOnly).IsNil()) {
      State = EngageState;
      return;
    }
  }
  // No player was seen this frame, so an engaged trashcan falls back to alert and an alert one
  // stays alert.
  if (State == EngageState) State = AlertState;
}

void Trashcan::HitPatrolPoint() {
  if (State == AlertState) State = WanderingState;
}

void Trashcan::ReactToPlayer() {
  double x = 0, y = 0, angle = 0;
  {
    std::lock_guard g(recordLock());
    const auto dir = FacingFrom(MoveDir.X(), MoveDir.Y(), GetDir());
    SetDir(dir);
    double ox = 0, oy = 0;
    // The muzzle offset depends on facing: right (16, 0), up (8, 0), down (8, 4), any other facing
    // (0, 0). Facing right at (100, 50) with the player at (116, 66), it fires from (116, 50) at
    // 90 degrees.
    if (dir == "RT") {
      ox = 16;
    } else if (dir == "UP") {
      ox = 8;
    } else if (dir == "DN") {
      ox = 8;
      oy = 4;
    }
    x = X() + ox;
    y = Y() + oy;
    angle = std::atan2(PlayerY - y, PlayerX - x) * degPerRad;
  }
  // Firing waits for the firing channel: never under the lock.
  (void)firearm.Fire(x, y, angle, id);
}

void Trashcan::SetAlert() {
  if (State != BlindedState) State = AlertState;
}

void Trashcan::SetCaution() {
  std::lock_guard g(recordLock());
  // Entering caution raises each speed component by 0.1, up to TrashcanMaxSpeed, once per entry.
  // For example, 0.5 becomes 0.6, and further calls while in caution change nothing; SetNormal
  // does not lower the speed again.
  if (State == CautionState) return;
  const auto [sx, sy] = Speed.GetPos();
  Speed.SetPos(std::min(sx + 0.1, TrashcanMaxSpeed), std::min(sy + 0.1, TrashcanMaxSpeed));
  State = CautionState;
}

void Trashcan::SetNormal() {
  if (State != BlindedState) State = WanderingState;
}

std::int64_t Trashcan::ApplyResistance(Label kind, std::int64_t amount) {
  return robotResistance(*this, X(), Y(), kind, amount,
                         {.Normal = 0.8, .Water = 0.25, .OilAndFire = 0.25});
}

void Trashcan::Die() {
  // Hits that came together may each find the robot dead: it dies once.
  if (dead_.exchange(true)) return;
  explodeRobot(X(), Y(), "Explosion_2.wav");
  removeEnemy(*this);
}

void Trashcan::UpdateAnimation() {
  std::lock_guard g(recordLock());
  const auto word = FacingFrom(MoveDir.X(), MoveDir.Y(), GetDir());
  SetDir(word);
  const auto [dx, dy] = Delta.GetPos();
  // Standing still, it keeps the last picture, though the facing is still updated.
  if (dx == 0 && dy == 0) return;
  SetAnimation(word);
}

void Trashcan::SetAnimation(const std::string& k) {
  // Only a compound picture can switch; any other R is left as it is.
  if (auto c = std::dynamic_pointer_cast<vorn::render::Compound>(R)) (void)c->Set(k);
}

std::shared_ptr<Trashcan> NewTrashcan() {
  auto t = std::make_shared<Trashcan>();
  const auto id = t->Init();
  // Before any handler can reach it.
  t->firearm = tools::firearms::NewTreloSpray();
  static_cast<AI&>(*t) = NewAIRecord(id);
  {
    std::lock_guard g(*t->Lock());
    t->W = 16;
    t->H = 32;
    t->Space = vorn::collision::NewFullSpace(60, 60, 16, 32, class_::TrashcanLabel, id);
    vorn::collision::Add(t->Space);
    t->State = WanderingState;
    t->DefWaitTime = 5;
    t->DefWanderTime = 60;
    t->Speed.SetPos(0.5, 0.5);
    t->SetHealth(200);
    t->SetMaxHealth(200);
    t->HearingRadius = 128;
  }
  // The ground reactions are added only when a foot space is present.
  if (t->FootSpace) {
    t->FootSpace->Add(class_::TreloLabel, effectGroundBindable(class_::TreloLabel, 1.0));
    t->FootSpace->Add(class_::WaterLabel, effectGroundBindable(class_::WaterLabel, 0.25));
    t->FootSpace->Add(class_::OilLabel, vorn::collision::OnIDs(trashcanOil));
  }
  t->SetMass(128);

  vorn::render::Compound::Map m;
  m["RT"] = sheetAnimation(TrashcanSheet, 6, 0, false);
  m["LT"] = sheetAnimation(TrashcanSheet, 6, 0, true);
  m["UP"] = sheetAnimation(TrashcanSheet, 6, 2, false);
  m["DN"] = sheetAnimation(TrashcanSheet, 6, 1, false);
  auto anim = vorn::render::NewCompound("RT", std::move(m));
  t->R = anim;
  static_cast<Droid&>(*t) = NewDroidRecord(anim, id);

  id.Bind(effectFactorBindable(class_::WaterLabel, 0.25), "WaterHit");
  id.Bind(effectFactorBindable(class_::FireLabel, 0.25), "FireHit");
  id.Bind(effectFactorBindable(class_::TreloLabel, 1.0), "TreloHit");
  id.Bind(effectFactorBindable(class_::OilLabel, 0.25), "OilHit");
  id.Bind(effectFactorBindable(class_::BindLabel, 1.0), "EMPHit");
  // Frag hits do fixed damage through trashcanFrag rather than through a resistance factor.
  id.Bind(trashcanFrag, "FragHit");

  if (anim) ui::Draw(anim, TruncToInt64(t->Y()) + 32);
  // The trashcan is whole: from here on frames and hits may reach it.
  BindAI(id);
  BindDroid(id);
  return t;
}

void trashcanOil(std::int64_t trashcanID, std::int64_t) {
  const auto e = vorn::event::CID(trashcanID).E();
  auto* t = dynamic_cast<Trashcan*>(e.get());
  if (t == nullptr) return;
  vorn::event::Trigger("TilePlace",
                       std::vector<std::int64_t>{0, TruncToInt64(t->X()), TruncToInt64(t->Y())});
}

std::int64_t trashcanFrag(vorn::event::CID id, const std::any&) {
  const auto e = id.E();
  // The payload is not read: each frag hit hurts by 10.
  if (auto* t = dynamic_cast<Trashcan*>(e.get())) (void)t->Hurt(10);
  return 0;
}

}  // namespace trelo::characters::robots
