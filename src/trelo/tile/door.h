// Door tiles: the tall door (id 2) in top and bottom walls, the side doors
// (3 and its mirror 4) in side walls.
//
//   auto door = tile::TileTypes.at(tile::TallDoorTileID).T->Copy();
//   std::dynamic_pointer_cast<tile::DoorTile>(door)->Lock = effects::BlueKeycard;
//   door->AssignRenderable(climate, tile::TallDoorTileID).ShiftPos(80, 112).SetLayer(l);
//   door->Draw();
//
// A door is an entity of the scene. Its state is its compound's current
// sub-renderable:
//
//   "closing" (as made) --end of the closing animation--> "closed"
//   "closed" --"onHit" {DoorOpenLabel 31, amount}--> "opening", and 2 s later,
//            whatever it shows then, --> "closing"
//   "opening" --end of the opening animation--> "open"
//
// Any other hit, and any hit while not "closed", changes nothing. The door
// checks no keycard: the sender decides whether to open it. Animations
// advance only while drawn; the closing timer runs regardless and a scene
// end cancels it. The collision space keeps DoorLabel in every state.
#pragma once

#include <any>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "task/shared_slot.h"
#include "trelo/tile/kinds.h"
#include "vorn/event/cid.h"
#include "vorn/render/compound.h"

namespace trelo::tile {

class DoorTile : public Collision, public vorn::event::Entity {
 public:
  DoorTile() = default;

  // Registers the door (it must be owned by a shared_ptr), stores the id in
  // CID, binds onHitDoor to "onHit" and animEndDoor to "AnimationEnd" and
  // makes its space: 16 by 16 at (0, 0), DoorLabel, the new id (not filed).
  vorn::event::CID Init() override;
  std::string Describe() const override { return "DoorTile"; }

  // Takes the catalogue's compound for (c, id), registers the door (Init),
  // makes both animations report their end to the door, lifts a tall door
  // by 16 pixels (its picture spans the cell above) and applies LockWith
  // with the current Lock. Without a catalogued compound the door stays
  // without renderable.
  Tile& AssignRenderable(Climate c, ID id) override;
  // A new door with the same CID, fields and Lock.
  std::shared_ptr<Tile> Copy() const override;

  // Tints the lock of the closed picture with the keycard's colour (and, for
  // a side door, the lock of the opening animation's middle picture); tints
  // compound. Stores lockType as Lock in every case.
  void LockWith(std::int64_t lockType);

  // The compound, or null.
  std::shared_ptr<vorn::render::Compound> GetCompound() const;
  // The compound's current state; empty without one.
  std::string State() const;

  // The door's entity id, 0 until Init.
  std::atomic<std::int64_t> CID{0};
  // The keycard that locks the door (effects::NoKeycard to PurpleKeycard).
  std::atomic<std::int64_t> Lock{0};

 protected:
  DoorTile(const DoorTile& o);
  vorn::collision::Label label() const override;

 private:
  friend std::int64_t onHitDoor(vorn::event::CID id, const std::any& payload);
  friend std::int64_t animEndDoor(vorn::event::CID id, const std::any& payload);

  void open();
  void animationEnded();

  // Makes each check-and-switch of the state one step; one per compound,
  // shared with the copies that share the compound.
  task::SharedSlot<std::mutex> stateMu_{std::make_shared<std::mutex>()};
};

// "onHit" handler: payload effects::OnHitPayload {kind, amount}; opens a
// closed door on kind DoorOpenLabel. Keeps the binding.
std::int64_t onHitDoor(vorn::event::CID id, const std::any& payload);
// "AnimationEnd" handler: "opening" becomes "open", anything else "closed".
// Keeps the binding.
std::int64_t animEndDoor(vorn::event::CID id, const std::any& payload);

// How long an opened door waits before it starts closing.
inline constexpr std::chrono::nanoseconds DoorCloseDelay = std::chrono::seconds(2);

// The delayed call doors close with (timing::DoAfter's form): it waits on
// the calling task and then calls the function, unless the scene ends first.
using DelayFunc = void (*)(std::chrono::nanoseconds, const std::function<void()>&);
// Installs f in place of timing::DoAfter; null restores it. For tests that
// drive the door's clock.
void SetDoorDelay(DelayFunc f);

}  // namespace trelo::tile
