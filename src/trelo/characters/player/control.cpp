// The player's steering: the rappel, the frame handler and the key
// handlers.
#include <chrono>
#include <cmath>
#include <numbers>

#include "task/spawn.h"
#include "trelo/characters/player/player.h"
#include "trelo/characters/player/props.h"
#include "trelo/class/labels.h"
#include "trelo/stat/stat.h"
#include "trelo/tools/firearms/firearm.h"
#include "vorn/alg/numeric.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/input.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/primitives.h"
#include "vorn/window.h"

namespace trelo::characters::player {

namespace render = vorn::render;
namespace event = vorn::event;
using vorn::physics::NewVector;

std::atomic<bool> inventoryHeldOut{false};
// The rope line drawn at rappel step 0, read back at step 1 to hide it; allocated with new and
// never deleted.
task::SharedSlot<render::Renderable>& rope = *new task::SharedSlot<render::Renderable>;
// The helicopter created at rappel step 0, bound at step 1 to leave.
task::SharedSlot<Helicopter>& heli = *new task::SharedSlot<Helicopter>;

namespace {

// Env friction is put back to this after being applied each frame, so a surface has to set it
// again every frame for its value to last.
constexpr double frictionRestored = 0.8;
// Holding LeftShift while standing gives 1.5, and oil takes 0.5 off: oiled walking is 0.5 and
// oiled running 1.0.
constexpr double runningSpeed = 1.5;
constexpr double oiledSlowdown = 0.5;
constexpr auto inventoryHold = std::chrono::milliseconds(750);
constexpr double runningNoise = 3;
constexpr double ropeLength = 120;
// The rappel drawing starts this far above the player and comes down 1 per frame.
constexpr std::int64_t rappelHeight = 100;

bool isZero(const vorn::physics::Vector& v) {
  return v.X() == 0 && v.Y() == 0;
}

void sendStep(const std::shared_ptr<vorn::audio::SoundChannel>& ch, std::int64_t n) {
  if (ch) vorn::audio::Send(ch, std::make_shared<vorn::audio::Signal>(n));
}

// The facing the aim angle gives, or current outside the ranges.
std::string facingFromAngle(double a, const std::string& current) {
  if (a > 315 || (a > -45 && a <= 45)) return "RT";
  if (a > 45 && a <= 135) return "DN";
  if (a > 135 && a <= 225) return "LT";
  if ((a > 225 && a <= 315) || (a > -135 && a <= -45)) return "UP";
  return current;
}

// The mouse plus the view offset gives a world point. Passing dx first to atan2 measures from the
// +y axis, and 90 minus that turns it into a screen angle: a point straight right gives 0,
// straight below gives 90.
double aimAngle(const Player& p) {
  const auto m = vorn::mouse::LastMouseEvent();
  const auto view = vorn::ViewPos.Load();
  const double dx = static_cast<double>(m.X) + static_cast<double>(view.X) - p.X();
  const double dy = static_cast<double>(m.Y) + static_cast<double>(view.Y) - p.Y();
  return 90 - (180 / std::numbers::pi) * std::atan2(dx, dy);
}

// The dying step, once per player: health to the marker, the dying drawing,
// no more control, and the dead pose with its announcement at the end.
void startDying(Player& p) {
  p.SetHealth(DeadHealth);
  p.SetAnimation("dying");
  p.canMove.store(false);
  // The dead pose and the announcement happen in the handler that runs when the dying drawing
  // ends.
  CID(p.id).Bind(playerDeadAnimation, "AnimationEnd");
}

}  // namespace

// Always returns ResultKeep, so the handler stays bound after every frame, dead or alive.
std::int64_t enter(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p) return event::ResultKeep;
  // 1, 2: friction and the drawing.
  p->pickupThisFrame.store(false);
  p->ApplyFriction(p->GetEnvFriction());
  p->SetEnvFriction(frictionRestored);
  // The drawing sits 16 above the player's point, so a player at y 200 has its drawing at 184.
  if (p->anim) p->anim->SetPos(p->X(), p->Y() - 16);
  // 3: death. A hit far below the marker dies too: the step runs once for
  // any health below 0.
  if (p->Health() < 0) {
    // exchange starts dying only the first time; later frames just return, so the player no longer
    // moves.
    if (!p->dyingStarted.exchange(true)) startDying(*p);
    return event::ResultKeep;
  }
  // 4, 5.
  p->stopMovingX.store(false);
  p->stopMovingY.store(false);
  p->overlapX.store(0);
  p->overlapY.store(0);
  // Counts down one per frame; the knife key works only once it reaches 0.
  if (p->shootCooldown.load() > 0) p->shootCooldown.fetch_sub(1);
  if (auto [held, d] = vorn::IsHeld("I"); held && d > inventoryHold) {
    if (!inventoryHeldOut.exchange(true)) event::Trigger("InventoryHeld");
  }
  // 6.
  bool slept = false, stunned = false, oiled = false;
  if (p->Status) {
    std::lock_guard g(*p->Lock());
    slept = p->Status->slept;
    stunned = p->Status->stunned;
    oiled = p->Status->oiled;
  }
  // A slept or stunned player skips all input, movement and sound this frame.
  if (slept || stunned) {
    vorn::dlog::Info("Player is slept:", slept, " stunned: ", stunned);
    return event::ResultKeep;
  }
  // 7 to 10.
  const bool aim = vorn::IsDown("LeftControl");
  p->aimMode.store(aim);
  double mx = 0, my = 0, d = 1;
  const bool crawl = p->crawling.load();
  // Firing takes the frame's input, so no move is made. Aiming while standing first turns toward
  // the mouse and shoots at its angle; otherwise the shot follows the current facing.
  if (vorn::IsDown("LeftMouse")) {
    if (p->Space) p->Space->SetLabel(class_::PlayerLabel);
    if (!aim || crawl) {
      p->FireGun(FacingAngle(p->GetDir()));
    } else {
      const double a = aimAngle(*p);
      p->SetDir(facingFromAngle(a, p->GetDir()));
      p->FireGun(a);
    }
  } else if (aim) {
    // Aiming without firing stops a walk and leaves the player in place.
    if (p->moving.exchange(false)) p->UpdateAnimation(false);
  } else if (p->canMove.load()) {
    // An active battery device in slot 0 drains 1 a frame and reports at each multiple of 10: from
    // 21 it reports 20, 10 and 0, and switches off at 0.
    std::int64_t report = -1;
    bool drained = false;
    {
      std::lock_guard g(*p->Lock());
      auto& dev = p->Devices[0];
      if (dev.HasBattery && dev.Active) {
        dev.Ammo -= 1;
        if (dev.Ammo % 10 == 0) report = dev.Ammo;
        if (dev.Ammo <= 0) {
          dev.Deactivate();
          drained = true;
        }
      }
    }
    if (report >= 0 || drained) {
      if (report >= 0) event::Trigger("DeviceBatteryChange", report);
    }
    // Running is ignored while crawling, so a crawl stays at 1 even with LeftShift held.
    d = (vorn::IsDown("LeftShift") && !crawl) ? runningSpeed : 1;
    if (oiled) d -= oiledSlowdown;
    // S is checked before W and A before D, so opposite keys together move down and left.
    if (vorn::IsDown("S")) {
      my = d;
    } else if (vorn::IsDown("W")) {
      my = -d;
    }
    if (vorn::IsDown("A")) {
      mx = -d;
    } else if (vorn::IsDown("D")) {
      mx = d;
    }
  }
  // 11 to 13.
  p->MoveDir.SetPos(mx, my);
  // Spaces are refreshed only when there is carried motion; with the FDP device in slot 0 the body
  // is relabelled first.
  if (!isZero(p->Delta)) {
    bool fdp = false;
    {
      std::lock_guard g(*p->Lock());
      fdp = p->Devices[0].Name == "FDP";
    }
    if (fdp && p->Space) p->Space->SetLabel(class_::PlayerLabel);
    p->UpdateSpaces();
  }
  // Input is added to the delta that friction shrank in step 1, so under steady input the step
  // settles at a value above 1.
  p->Delta.Add(NewVector(mx, my));
  p->ShiftDeltaPos();
  // 14: the foot's reactions, all of them done before going on.
  if (p->FootSpace) (void)p->FootSpace->RunOnHits();
  // 15: push back out of what stopped the move.
  const bool sx = p->stopMovingX.load(), sy = p->stopMovingY.load();
  if (sx || sy) {
    // fold zeroes an axis whose correction outgrows the move, otherwise adds the two and snaps
    // results under 0.001 to 0. A move of 1 against an overlap of 1 gives 0, and the position goes
    // back by 1 along that axis.
    const double cx = -p->overlapX.load(), cy = -p->overlapY.load();
    const auto fold = [](double move, double c) {
      const double r = std::abs(c) > std::abs(move) ? 0 : move + c;
      return std::abs(r) < 0.001 ? 0 : r;
    };
    p->MoveDir.SetPos(fold(p->MoveDir.X(), cx), fold(p->MoveDir.Y(), cy));
    const auto c = NewVector(cx, cy);
    p->Delta.Add(c);
    p->ShiftVectorPos(c);
  }
  // 16.
  const bool moved = !isZero(p->Delta);
  if (p->canMove.load()) {
    // Blocked on both axes counts as standing still: no view, facing or footstep updates.
    if (sx && sy) {
      p->moving.store(false);
      p->UpdateAnimation(false);
      return event::ResultKeep;
    }
    if (moved) {
      CentreView(*p);
      // The facing follows the corrected MoveDir and keeps the current one when that gives none.
      p->SetDir(FacingFrom(p->MoveDir.X(), p->MoveDir.Y(), p->GetDir()));
      p->moving.store(true);
      p->UpdateAnimation(false);
    } else if (p->moving.exchange(false)) {
      p->UpdateAnimation(false);
    }
  }
  // 17, 18: footsteps and noise.
  if (aim || !moved) return event::ResultKeep;
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0].SetDisplayPos(p->X() - 250, p->Y() - 250);
  }
  // Crawling sends steps on this task; running and walking send them from spawned tasks, from
  // bases 2 and 0.
  if (crawl) {
    sendStep(p->footSoundCh, 4 + vorn::alg::Below(3));
    if (p->Status) {
      std::lock_guard g(*p->Lock());
      if (p->Status->onFire) p->Status->moistureGradient *= 0.999;
    }
  } else if (d > 1) {
    task::Spawn([ch = p->footSoundCh] { sendStep(ch, 2 + vorn::alg::Below(2)); });
    event::Trigger("Noise", tools::firearms::NoisePayload{p->X(), p->Y(), runningNoise});
  } else {
    task::Spawn([ch = p->footSoundCh] { sendStep(ch, vorn::alg::Below(2)); });
  }
  return event::ResultKeep;
}

// rappelStep 0 starts, 2 or more descends, 1 finishes, and -1 or any other negative value does
// nothing. Starting sets it to 100 and lifts the drawing 100; the 99 frames from 100 down to 2
// lower it 99, and the finishing frame lowers the last 1, so the drawing ends where it began.
std::int64_t enterRappel(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p || !p->anim) return event::ResultKeep;
  const std::int64_t step = p->rappelStep.load();
  if (step == 0) {
    const double x = p->X(), y = p->Y();
    auto line =
        render::NewLine(x + 9, y, x + 9, y - ropeLength, render::Color::RGBA(200, 140, 0, 255));
    // The line's layer is the player's y plus 32.
    ui::Draw(line, vorn::alg::TruncToInt64(y) + 32);
    rope.store(line);
    p->rappelStep.store(rappelHeight);
    p->anim->ShiftY(-static_cast<double>(rappelHeight));
    heli.store(NewHelicopter(x, y));
  } else if (step >= 2) {
    p->anim->ShiftY(1);
    p->rappelStep.fetch_sub(1);
  } else if (step == 1) {
    if (auto r = rope.load()) r->SetLayer(render::UndrawnLayer);
    if (auto h = heli.load()) h->CID.Bind(heliLeave, "EnterFrame");
    p->rappelStep.store(-1);
    p->anim->ShiftY(1);
    p->SetAnimation("standRT");
    p->SetMode("Normal");
  }
  return event::ResultKeep;
}

// Toggles crawling unless the player is dead or the foot is over a grate, and relabels the foot so
// collisions treat it as crawling or standing.
std::int64_t triggerCrouch(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p || !p->FootSpace || p->Health() < 0) return event::ResultKeep;
  if (vorn::collision::HitLabel(p->FootSpace->GetSpace(), class_::GrateLabel,
                                class_::OrbFootLabel)) {
    return event::ResultKeep;
  }
  const bool now = !p->crawling.load();
  p->crawling.store(now);
  stat::TriggerTimed("Crawl", now);
  p->UpdateAnimation(false);
  (*p->FootSpace)->UpdateLabel(now ? class_::CrawlingFootLabel : class_::StandingFootLabel);
  return event::ResultKeep;
}

// Refused while the cooldown runs. The knife is copied under the lock and fired outside it. The
// animation name is "crawl" when crawling, then the knife's Anim, then the facing, so "stab"
// facing right gives "stabRT" or "crawlstabRT", both map keys.
std::int64_t triggerKnife(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p || p->Health() < 0 || p->shootCooldown.load() != 0) return event::ResultKeep;
  tools::firearms::Firearm knife;
  {
    std::lock_guard g(*p->Lock());
    knife = p->Knife;
  }
  const std::string dir = p->GetDir();
  const bool crawl = p->crawling.load();
  const auto [dx, dy] = MuzzleOffset(dir, crawl);
  knife.Fire(p->X() + dx, p->Y() + dy, FacingAngle(dir), id);
  stat::Inc("KnifeAttack");
  p->shootCooldown.store(knife.Delay);
  p->moving.store(false);
  p->SetAnimation((crawl ? "crawl" : "") + knife.Anim + dir);
  // Movement stops only if the stab drawing actually animates; playerCanMove is what sets canMove
  // back.
  if (p->anim && !p->anim->IsStatic()) p->canMove.store(false);
  return event::ResultKeep;
}

// Needs charge left. Switching on charges Usage and reports the new level; switching off charges
// and reports nothing. Either way the display moves to the view's origin.
std::int64_t triggerDevice(CID id, const std::any&) {
  auto p = playerOf(id);
  if (!p || p->Health() < 0) return event::ResultKeep;
  std::int64_t report = -1;
  {
    std::lock_guard g(*p->Lock());
    auto& dev = p->Devices[0];
    if (dev.Ammo <= 0) return event::ResultKeep;
    if (dev.Active) {
      dev.Deactivate();
    } else {
      dev.Activate();
      dev.Ammo -= dev.Usage;
      report = dev.Ammo;
    }
    const auto view = vorn::ViewPos.Load();
    dev.SetDisplayPos(static_cast<double>(view.X), static_cast<double>(view.Y));
  }
  if (report >= 0) event::Trigger("DeviceBatteryChange", report);
  return event::ResultKeep;
}

std::int64_t viewportUpdatePlayer(CID id, const std::any&) {
  if (auto p = playerOf(id)) p->ShiftVectorR(p->Delta);
  return event::ResultKeep;
}

std::int64_t playerCanMove(CID id, const std::any&) {
  if (auto p = playerOf(id)) p->canMove.store(true);
  return event::ResultKeep;
}

}  // namespace trelo::characters::player
