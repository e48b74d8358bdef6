/*
 * Implements the door tile's life as a scene entity. AssignRenderable takes the catalogue's
 * compound, registers the door through Init, and ties both animations' end to the door. The
 * "onHit" and "AnimationEnd" handlers find the door by its id and move the compound between its
 * states. A per-compound mutex makes each check-and-switch one step. Closing runs on a spawned
 * task through a swappable delay function.
 */
#include "trelo/tile/door.h"

#include <utility>

#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/effects/keycard.h"
#include "trelo/effects/reactions.h"
#include "trelo/tile/catalogue.h"
#include "vorn/collision/space.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/animation.h"
#include "vorn/render/mods.h"
#include "vorn/timing/timing.h"

namespace trelo::tile {

namespace render = vorn::render;

namespace {

std::atomic<DelayFunc> doorDelay{nullptr};

void delay(std::chrono::nanoseconds d, const std::function<void()>& f) {
  // Acquire pairs with the release in SetDoorDelay; a null slot falls back to
  // vorn::timing::DoAfter.
  const DelayFunc fn = doorDelay.load(std::memory_order_acquire);
  (fn ? fn : vorn::timing::DoAfter)(d, f);
}

// Tints the second member of a composite.
void tintLock(const std::shared_ptr<render::Modifiable>& m, render::Color c) {
  auto comp = std::dynamic_pointer_cast<render::Composite>(m);
  if (!comp) return;
  // Member 1 of the composite is the lock picture; if there is no member 1, nothing is tinted.
  if (auto lock = comp->Get(1)) lock->Modify({render::ApplyColor(c)});
}

std::shared_ptr<DoorTile> doorOf(vorn::event::CID id) {
  return std::dynamic_pointer_cast<DoorTile>(id.E());
}

}  // namespace

void SetDoorDelay(DelayFunc f) {
  doorDelay.store(f, std::memory_order_release);
}

// The copy takes the source's id, lock and mutex slot. Its Entity base is default-constructed, so
// the copy is not registered until it runs Init itself.
DoorTile::DoorTile(const DoorTile& o)
    : Collision(o),
      vorn::event::Entity(),
      CID(o.CID.load()),
      Lock(o.Lock.load()),
      stateMu_(o.stateMu_.load()) {}

vorn::collision::Label DoorTile::label() const {
  return class_::DoorLabel;
}

std::shared_ptr<Tile> DoorTile::Copy() const {
  return std::shared_ptr<DoorTile>(new DoorTile(*this));
}

vorn::event::CID DoorTile::Init() {
  // weak_from_this yields null when no shared_ptr owns the door; the door then returns 0 and binds
  // no handlers.
  auto self = weak_from_this().lock();
  if (!self) {
    vorn::dlog::Error("A door tile must be owned by a shared_ptr to register");
    return 0;
  }
  const vorn::event::CID cid = vorn::event::NextID(std::move(self));
  CID.store(cid);
  cid.Bind(onHitDoor, "onHit");
  cid.Bind(animEndDoor, "AnimationEnd");
  setSpace(vorn::collision::NewFullSpace(0, 0, TileWidthf64, TileHeightf64, label(), cid));
  return cid;
}

std::shared_ptr<render::Compound> DoorTile::GetCompound() const {
  return std::dynamic_pointer_cast<render::Compound>(GetR());
}

std::string DoorTile::State() const {
  auto c = GetCompound();
  return c ? c->Get() : std::string();
}

Tile& DoorTile::AssignRenderable(Climate c, ID id) {
  auto compound = std::dynamic_pointer_cast<render::Compound>(ParseTileRenderable(c, id));
  if (!compound) vorn::dlog::Error("Door tile ", id, " of climate ", c, " has no door picture");
  // A fresh mutex replaces any one shared with a copy's source, matching the fresh compound set
  // just below.
  stateMu_.store(std::make_shared<std::mutex>());
  setR(compound);
  setID(id);
  // Init must come before the loop below, which hands the new id to both sequences.
  const vorn::event::CID cid = Init();
  if (compound) {
    for (const char* key : {"opening", "closing"}) {
      if (auto seq = std::dynamic_pointer_cast<render::Sequence>(compound->GetSub(key))) {
        seq->SetTriggerID(cid);
      }
    }
    // The tall door's picture is raised by one tile height to cover the cell above it.
    if (id == TallDoorTileID) compound->ShiftY(-TileHeightf64);
  }
  // Tinting applies on top of whatever is already there, so a second LockWith with the same lock
  // tints the lock twice.
  LockWith(Lock.load());
  return *this;
}

void DoorTile::LockWith(std::int64_t lockType) {
  if (auto compound = GetCompound()) {
    const render::Color c = effects::ParseKeycardColor(lockType);
    tintLock(compound->GetSub("closed"), c);
    if (Id() != TallDoorTileID) {
      if (auto opening = std::dynamic_pointer_cast<render::Sequence>(compound->GetSub("opening"))) {
        tintLock(opening->Get(1), c);
      }
    }
  }
  Lock.store(lockType);
}

void DoorTile::open() {
  auto compound = GetCompound();
  if (!compound) return;
  auto mu = stateMu_.load();
  {
    std::lock_guard lk(*mu);
    // Only "closed" opens, so a hit while "opening" or "open" starts no second timer.
    if (compound->Get() != "closed") return;
    (void)compound->Set("opening");
  }
  // The spawned task keeps the hit handler from blocking for the delay. When the timer fires,
  // "closing" is set whatever the state is then.
  task::Spawn([compound, mu] {
    delay(DoorCloseDelay, [&] {
      std::lock_guard lk(*mu);
      (void)compound->Set("closing");
    });
  });
}

void DoorTile::animationEnded() {
  auto compound = GetCompound();
  if (!compound) return;
  auto mu = stateMu_.load();
  std::lock_guard lk(*mu);
  (void)compound->Set(compound->Get() == "opening" ? "open" : "closed");
}

std::int64_t onHitDoor(vorn::event::CID id, const std::any& payload) {
  const auto* hit = std::any_cast<effects::OnHitPayload>(&payload);
  // Element 0 of the payload is the kind; other kinds, an empty payload or a wrong payload type
  // leave the door unchanged.
  if (!hit || hit->empty() || (*hit)[0] != class_::DoorOpenLabel) return vorn::event::ResultKeep;
  if (auto door = doorOf(id)) door->open();
  return vorn::event::ResultKeep;
}

std::int64_t animEndDoor(vorn::event::CID id, const std::any&) {
  if (auto door = doorOf(id)) door->animationEnded();
  return vorn::event::ResultKeep;
}

}  // namespace trelo::tile
