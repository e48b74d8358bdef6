/*
 * Builds the orb and runs its laser sweep, its laser cone, its alarm reactions, its damage and its
 * death. NewOrb fills the records, the collision space, the compound drawing and the status
 * bindings, and binds frames and hits only at the end. In SweepState each frame runs orbSweep,
 * which moves sweepAngle through a pause and then a full turn of rays; a ray or a ReactToPlayer
 * cone that meets the player raises "Alert". drawLaser sends every laser line to the SetLaserDraw
 * hook, or else to the floor level for LaserMs. Record fields change under the record lock, and
 * ReactToPlayer releases that lock before it triggers events and effects.
 */
#include "trelo/characters/robots/orb.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "trelo/characters/robots/common.h"
#include "trelo/characters/status.h"
#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/effects/recipes.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/collision/ray.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/compound.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/loader.h"
#include "vorn/render/mods.h"
#include "vorn/render/primitives.h"

namespace trelo::characters::robots {

namespace {

using vorn::alg::TruncToInt64;

// The atomic shared_ptr lets SetLaserDraw swap the hook while a sweep on another thread loads and
// calls the one it already holds.
std::atomic<std::shared_ptr<const LaserDrawFunc>>& laserDraw() {
  static std::atomic<std::shared_ptr<const LaserDrawFunc>> f;
  return f;
}

// The laser's line from (x1, y1) to (x2, y2) for an orb whose y is y. A
// sweep draws one each frame and shows it for LaserMs: the line is kept as
// its runs of pixels, not as an image as large as its bounding box.
void drawLaser(double x1, double y1, double x2, double y2, double y) {
  auto line =
      vorn::render::NewLineRuns(x1, y1, x2, y2, vorn::render::Color::RGBA(150, 20, 20, 150));
  // For an orb at y = 200 the line's layer is 247.
  line->SetLayer(TruncToInt64(y - 1) + 48);
  LaserLine l{x1, y1, x2, y2, line};
  // The line is built even when a hook is set, because the hook receives the renderable.
  if (auto custom = laserDraw().load()) {
    (*custom)(l);
    return;
  }
  vorn::render::DrawForTime(std::move(line), ui::FloorStackLevel,
                            std::chrono::milliseconds(LaserMs));
}

std::pair<double, double> centre(const vorn::collision::Space& s) {
  // A 16 by 32 space at (250, 180), for example, gives (258, 196).
  return {s.GetX() + s.GetW() / 2, s.GetY() + s.GetH() / 2};
}

}  // namespace

void SetLaserDraw(LaserDrawFunc f) {
  // An empty function stores null, and drawLaser goes back to DrawForTime.
  laserDraw().store(f ? std::make_shared<const LaserDrawFunc>(std::move(f)) : nullptr);
}

void Orb::Look() {
  UpdateAnimation();
}

vorn::collision::SpacePtr Orb::FootCheck() {
  if (!FootSpace) return nullptr;
  return vorn::collision::HitLabel(FootSpace->GetSpace(), class_::WallLabel, class_::GrateLabel,
                                   class_::StandingFootLabel, class_::OrbFootLabel);
}

void Orb::HitPatrolPoint() {
  // The sweep starts from whatever sweepAngle holds: -30 after NewOrb or a finished sweep, which
  // means a pause comes first.
  State = SweepState;
}

void Orb::ReactToPlayer() {
  static const Label coneLabels[] = {class_::WallLabel, class_::PlayerLabel, class_::FireLabel,
                                     class_::SmokeLabel};
  double x = 0, y = 0, a = 0, px = 0, py = 0;
  vorn::collision::SpacePtr player;
  {
    std::lock_guard g(recordLock());
    x = X();
    y = Y();
    const double w = W;
    // The aim is wrapped into 0 to 360, and anything past 135 is turned back by 20 degrees; an aim
    // of 180, for example, becomes 160.
    a = std::atan2(PlayerY - y - 8, PlayerX - x + w / 2) * degPerRad;
    if (a < 0) a += 360;
    if (a > 135) a -= 20;
    const auto hits =
        vorn::collision::ConeCastSingleLabels(x + w / 2, y - 9, a, 40, 10, LaserLength, coneLabels);
    for (const auto& h : hits) {
      // Only a hit labelled as the player counts; walls, fire and smoke among the cone's labels
      // can end rays before they reach the player.
      if (!h.IsNil() && h.Zone->GetLabel() == class_::PlayerLabel) {
        player = h.Zone;
        break;
      }
    }
    if (!player) {
      // Once the player is out of sight, the sweep starts at 0 with no pause, and the still image
      // faces the last aim.
      sweepAngle = 0;
      State = SweepState;
      UpdateDirection(a);
      return;
    }
    // The player's centre becomes the search point, so the next frame aims at where the player is
    // now.
    std::tie(PlayerX, PlayerY) = centre(*player);
    px = PlayerX;
    py = PlayerY;
    UpdateDirection(a);
  }
  // The record is done with: the alert handlers, this orb's own among them,
  // need not wait for the effects.
  vorn::event::Trigger("Alert", std::vector<double>{px, py});
  // x, y, px and py are copies taken under the lock; the line starts 6 pixels along theta from (x
  // + W/2, y - 5).
  const double theta = std::atan2(py - (y - 5), px - (x + W / 2));
  drawLaser(x + W / 2 + 6 * std::cos(theta), y - 5, px, py, y);
  effects::Blood(px, py, a)->Generate(ui::WorldStackLevel);
  player->GetCID().Trigger("onHit", effects::OnHitPayload{class_::LaserLabel, 1});
}

void Orb::SetAlert() {
  std::lock_guard g(recordLock());
  // An engaged orb stays engaged when the alarm sounds; any other state becomes AlertState.
  if (State != EngageState) State = AlertState;
  DefWaitTime = 50;
  Speed.SetPos(2.5, 2.5);
}

void Orb::SetCaution() {
  std::lock_guard g(recordLock());
  // The switch time goes back to its default, 3000 after NewOrb, and the alert settings follow.
  SwitchTime = DefSwitchTime;
  SetAlert();
}

void Orb::SetNormal() {
  std::lock_guard g(recordLock());
  DefWaitTime = 200;
  Speed.SetPos(1.5, 1.5);
  // The orb returns to patrol from any state, engaged included, and SetAlert's wait and speed are
  // undone.
  State = PatrollingState;
}

std::int64_t Orb::ApplyResistance(Label kind, std::int64_t amount) {
  // Normal 10 gives trunc(6) + 1 = 7, Laser 10 gives 6, and Water 3 gives trunc(0.75) + 1 = 1.
  return robotResistance(*this, X(), Y(), kind, amount,
                         {.Normal = 0.6, .Laser = 0.5, .Water = 0.25, .OilAndFire = 0.25});
}

void Orb::Die() {
  // Hits that came together may each find the robot dead: it dies once.
  if (dead_.exchange(true)) return;
  // The explosion is placed before removeEnemy moves the orb to -1000.
  explodeRobot(X(), Y(), "Explosion_2.wav");
  removeEnemy(*this);
}

void Orb::UpdateAnimation() {
  std::lock_guard g(recordLock());
  const auto cur = GetDir();
  const auto word = FacingFrom(MoveDir.X(), MoveDir.Y(), cur);
  SetDir(word);
  // The hover restarts only when the facing word changes, not on every frame.
  if (word != cur) SetAnimation("hover" + word);
}

void Orb::UpdateDirection(double angle) {
  if (angle < 0) angle += 360;
  // After a single wrap, an angle of 360 or more leaves the image as it is; -30, for example,
  // becomes 330 and shows stillRT.
  if (angle >= 360) return;
  if (angle >= 45 && angle < 135) {
    SetAnimation("stillDN");
  } else if (angle >= 135 && angle < 225) {
    SetAnimation("stillLT");
  } else if (angle >= 225 && angle < 315) {
    SetAnimation("stillUP");
  } else {
    SetAnimation("stillRT");
  }
}

void Orb::SetAnimation(const std::string& k) {
  // A key missing from the compound, or an R that is not a compound, changes nothing.
  if (auto c = std::dynamic_pointer_cast<vorn::render::Compound>(R)) (void)c->Set(k);
}

std::shared_ptr<Orb> NewOrb() {
  // Each new orb sets the shared sweep action again.
  SetSweepAction(orbSweep);
  auto o = std::make_shared<Orb>();
  const auto id = o->Init();
  static_cast<AI&>(*o) = NewAIRecord(id);

  // The orb starts at (60, 60) until the caller places it.
  o->Space = vorn::collision::NewFullSpace(60, 60, o->W, o->H, class_::OrbLabel, id);
  vorn::collision::Add(o->Space);

  vorn::render::Compound::Map m;
  // Row 0 faces right and is mirrored for left, row 1 faces down and row 2 faces up, all at 6 fps.
  m["hoverRT"] = sheetAnimation(OrbSheet, 6, 0, false);
  m["hoverLT"] = sheetAnimation(OrbSheet, 6, 0, true);
  m["hoverUP"] = sheetAnimation(OrbSheet, 6, 2, false);
  m["hoverDN"] = sheetAnimation(OrbSheet, 6, 1, false);
  // The animations have cut the sheet; the still images are its cells.
  const auto sheet = vorn::render::GetSheet(OrbSheet);
  const auto still = [&](std::int64_t row, bool flip) -> std::shared_ptr<vorn::render::Modifiable> {
    // The still images are column 2 of those rows; a missing cell leaves its key null.
    auto s = sheet.At(2, row);
    if (!s) return nullptr;
    if (flip) s->Modify({vorn::render::FlipX});
    return vorn::render::NewReverting(s);
  };
  m["stillRT"] = still(0, false);
  m["stillLT"] = still(0, true);
  m["stillUP"] = still(2, false);
  m["stillDN"] = still(1, false);
  auto anim = vorn::render::NewCompound("stillRT", std::move(m));
  o->R = anim;

  static_cast<Droid&>(*o) = NewDroidRecord(anim, id);
  // The drawing goes on the world level at layer int(y) + 32 of the start y, which is 92.
  if (anim) ui::Draw(anim, TruncToInt64(o->Y()) + 32);

  id.Bind(effectFactorBindable(class_::WaterLabel, 0.25), "WaterHit");
  id.Bind(effectFactorBindable(class_::FireLabel, 0.25), "FireHit");
  id.Bind(effectFactorBindable(class_::TreloLabel, 1.0), "TreloHit");
  id.Bind(effectFactorBindable(class_::OilLabel, 0.25), "OilHit");
  id.Bind(orbFireG, "FragHit");

  // The foot leaves the tree before its label changes and is added back after, so another orb's
  // FootCheck finds it as OrbFootLabel.
  if (o->FootSpace) {
    const auto& foot = o->FootSpace->GetSpace();
    vorn::collision::Remove(foot);
    foot->SetLabel(class_::OrbFootLabel);
    vorn::collision::Add(foot);
  }

  {
    std::lock_guard g(*o->Lock());
    o->SetHealth(60);
    o->SetMaxHealth(60);
    o->SetMass(20);
    o->Speed.SetPos(1.5, 1.5);
    o->WaitTime = o->DefWaitTime = 200;
    o->WanderTime = o->DefWanderTime = 20;
    o->SwitchTime = o->DefSwitchTime = 3000;
    o->AfterSwitchState = PatrollingState;
    o->HearingRadius = 0;
    // -30 gives 30 frames of pause before the first ray.
    o->sweepAngle = -30;
  }
  // The orb is whole: from here on frames and hits may reach it.
  BindAI(id);
  BindDroid(id);
  return o;
}

std::int64_t orbSweep(Enemy& e) {
  static const Label sweepLabels[] = {class_::WallLabel, class_::PlayerLabel, class_::FireLabel};
  auto* o = dynamic_cast<Orb*>(&e);
  if (o == nullptr) {
    vorn::dlog::Error("Sweep of an enemy that is not an orb");
    return 0;
  }
  const auto lock = o->Lock();
  std::lock_guard g(*lock);
  // Each paused frame adds 1 to the angle and faces right.
  if (o->sweepAngle < 0) {
    o->sweepAngle += 1;
    o->SetAnimation("stillRT");
    return 0;
  }
  // The frame after the last ray, at 357, resets the angle and returns to patrol; a sweep from -30
  // takes 30 + 120 + 1 = 151 frames.
  if (o->sweepAngle >= 360) {
    o->sweepAngle = -30;
    o->State = PatrollingState;
    return 0;
  }
  const double x = o->X(), y = o->Y();
  const double r = o->sweepAngle / degPerRad;
  // The origin sits on an ellipse around (x + W/2, y - 5), 6 pixels across and 3 down.
  const double sx = x + o->W / 2 + 6 * std::cos(r);
  const double sy = y - 5 + 3 * std::sin(r);
  const auto hit =
      vorn::collision::RayCastSingleLabels(sx, sy, o->sweepAngle, LaserLength, sweepLabels);
  // A ray that meets nothing reports the origin: its line ends where the
  // ray does instead.
  if (hit.IsNil()) {
    drawLaser(sx, sy, sx + LaserLength * std::cos(r), sy + LaserLength * std::sin(r), y);
  } else {
    drawLaser(sx, sy, hit.X(), hit.Y(), y);
  }
  // The angle moves on before the facing checks, so the ray at 42 is followed by the facing change
  // at 45.
  o->sweepAngle += 3;
  if (!hit.IsNil() && hit.Zone->GetLabel() == class_::PlayerLabel) {
    std::tie(o->PlayerX, o->PlayerY) = centre(*hit.Zone);
    vorn::event::Trigger("Alert", std::vector<double>{o->PlayerX, o->PlayerY});
    // The sweep ends at this ray and sweepAngle keeps its value.
    o->State = EngageState;
  }
  // Exact comparisons hold because angles start at 0 and step by 3, so they pass through 45, 135,
  // 225 and 315 exactly.
  if (o->sweepAngle == 45) {
    o->SetAnimation("stillDN");
  } else if (o->sweepAngle == 135) {
    o->SetAnimation("stillLT");
  } else if (o->sweepAngle == 225) {
    o->SetAnimation("stillUP");
  } else if (o->sweepAngle == 315) {
    o->SetAnimation("stillRT");
  }
  return 0;
}

std::int64_t orbFireG(vorn::event::CID id, const std::any&) {
  const auto e = id.E();
  // Hurt's result is dropped and Die is not called here, so health can fall below zero while the
  // orb stays registered; for example, 3 goes to -2.
  if (auto* o = dynamic_cast<Orb*>(e.get())) (void)o->Hurt(5);
  return 0;
}

}  // namespace trelo::characters::robots
