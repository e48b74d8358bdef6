// What the player's foot does with what it touches.
#include <cmath>

#include "trelo/characters/player/player.h"
#include "trelo/class/labels.h"
#include "trelo/effects/pickup.h"
#include "trelo/tile/door.h"
#include "tresk/font/font.h"
#include "vorn/audio/audio.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/physics/vector.h"

namespace trelo::characters::player {

namespace event = vorn::event;
using vorn::collision::SpacePtr;

namespace {

// Null for a null foot; otherwise the player registered under the foot's id, which may also be
// null.
PlayerPtr footOwner(const SpacePtr& foot) {
  return foot ? playerOf(foot->GetCID()) : nullptr;
}

// Sends the player's position as a two-element {x, y} vector.
void alertAt(const Player& p) {
  event::Trigger("Alert", std::vector<double>{p.X(), p.Y()});
}

}  // namespace

// Stops the axis with the smaller overlap and keeps that overlap for the frame handler's
// push-back. Overlap (1, 10) stops x with overlapX 1, and a tie such as (3, 3) stops y.
void SetStopXY(Player& p, const SpacePtr& s) {
  if (!p.FootSpace || !s) return;
  const auto [ox, oy] = p.FootSpace->GetSpace()->Overlap(*s);
  if (std::abs(ox) < std::abs(oy)) {
    p.stopMovingX.store(true);
    p.overlapX.store(ox);
  } else {
    p.stopMovingY.store(true);
    p.overlapY.store(oy);
  }
}

// The foot's own entity is ignored. The push keeps only the player's delta along the blocked axis:
// a stop on x zeroes the y part, so a crate hit from the side gets no vertical push.
void playerStop(const SpacePtr& foot, const SpacePtr& hit) {
  auto p = footOwner(foot);
  if (!p || !hit || hit->GetCID() == foot->GetCID()) return;
  SetStopXY(*p, hit);
  double vx = p->Delta.X(), vy = p->Delta.Y();
  if (p->stopMovingX.load()) {
    vy = 0;
  } else if (p->stopMovingY.load()) {
    vx = 0;
  }
  const auto v = vorn::physics::NewVector(vx, vy);
  CID(hit->GetCID()).Trigger("push", vorn::physics::DefaultForceVector(v, p->GetMass()));
}

// Raises the alert without blocking the move.
void playerAlert(const SpacePtr& foot, const SpacePtr&) {
  if (auto p = footOwner(foot)) alertAt(*p);
}

// A crawling player passes without effect; a standing one is blocked and raises the alert.
void playerOrbCollide(const SpacePtr& foot, const SpacePtr& hit) {
  auto p = footOwner(foot);
  if (!p || p->crawling.load()) return;
  SetStopXY(*p, hit);
  alertAt(*p);
}

// Only a standing player is blocked; crawling passes through.
void playerCollideCrawlspace(const SpacePtr& foot, const SpacePtr& hit) {
  auto p = footOwner(foot);
  if (!p || p->crawling.load()) return;
  SetStopXY(*p, hit);
}

void playerCollideLevelEnd(std::int64_t self, std::int64_t) {
  if (auto p = playerOf(self)) p->LevelComplete.store(true);
}

// A lock of 0 is open to anyone; any other lock needs the player's keycard to match it exactly. A
// refusal blocks the player and sends signal 0 on the locked-door channel if there is one.
void playerCollideDoor(std::int64_t self, std::int64_t other) {
  auto p = playerOf(self);
  auto door = std::dynamic_pointer_cast<tile::DoorTile>(CID(other).E());
  if (!p || !door) return;
  const auto lock = door->Lock.load();
  if (lock != 0 && lock != p->Keycard.load()) {
    SetStopXY(*p, door->GetSpace());
    if (p->lockedDoorCh) {
      vorn::audio::Send(p->lockedDoorCh, std::make_shared<vorn::audio::Signal>(0));
    }
    return;
  }
  CID(other).Trigger("onHit", effects::OnHitPayload{class_::DoorOpenLabel, 0});
}

// pickupLock plus pickupThisFrame, which the frame handler clears each frame, allow at most one
// accepted pickup per frame. A refused bonus leaves the pickup in place and the flag unset, so
// another pickup can still be taken in the same frame.
void playerCollidePickup(std::int64_t self, std::int64_t other) {
  auto p = playerOf(self);
  if (!p) return;
  std::lock_guard g(p->pickupLock);
  if (p->pickupThisFrame.load()) return;
  auto pickup = std::dynamic_pointer_cast<effects::Pickup>(CID(other).E());
  if (!pickup) {
    vorn::dlog::Error("Got nil pickup");
    return;
  }
  if (!p->AddBonus(pickup->Bonus, pickup->Payload)) return;
  p->pickupThisFrame.store(true);
  pickup->Destroy();
  vorn::audio::DefPlay("Pickup_1.wav");
}

}  // namespace trelo::characters::player
