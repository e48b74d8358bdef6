// The roomba: a small floor-cleaning robot that follows walls. It has no
// brain: it drives along walls, turning at inside and outside corners, hurts
// the player it bumps into, stops for 30 frames, raises the alarm at its own
// position and drives off the other way. It scrapes sparks where it touches
// the wall; wet it leaves trelo, oiled it loses the wall, drenched in trelo
// it speeds up, stunned or asleep it halts.
//
//   auto r = robots::NewRoomba();       // registered, drawn and bound
//   r->SetPos(16 * X, 16 * Y - 16);     // body at the position until it moves
//
// Geometry: the position is the top-left corner of the 16 by 32 picture,
// which shares its coordinates; the body space is the lower 16 by 16 square,
// 16 pixels below the position.
//
// Locking: the frame step, the status handlers and the hit handlers run on
// tasks of their own; every field below is guarded by the roomba's record
// lock (interfaces.h). The step hurts the player it touched and waits for its
// label handlers only after letting go of the lock.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

#include "trelo/characters/character.h"
#include "trelo/characters/interfaces.h"
#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/physics/mass.h"
#include "vorn/physics/vector.h"
#include "vorn/render/particle/source.h"

namespace trelo::characters::robots {

inline constexpr const char* RoombaSheet = "16x32/droid_2_sheet.png";
// Frames a roomba stands after touching the player.
inline constexpr std::int64_t RoombaStop = 30;
// Damage to the player it touches.
inline constexpr std::int64_t RoombaBump = 5;

class Roomba : public vorn::entities::Interactive,
               public vorn::physics::Mass,
               public Healthy,
               public Droid,
               public Mechanoid {
 public:
  std::int64_t ApplyResistance(Label kind, std::int64_t amount) override;
  void Die() override;

  // Moves of the roomba, replacing those of the entity.
  // Adds dx to x.
  void ShiftX(double dx);
  // Adds dy to y; the picture's layer becomes int(y + 16) + 32, the sparks'
  // int(y) + 48.
  void ShiftY(double dy);
  // ShiftX, ShiftY, then the body to (x, y + 16).
  void ShiftPos(double dx, double dy);
  void ShiftVector(const vorn::physics::Vector& v) { ShiftPos(v.X(), v.Y()); }

  // One frame (roombaEnter).
  void Step();
  // The wall contact point (x + 8 + 4 cdx, y + 24 + 4 cdy).
  std::pair<double, double> ContactPoint() const;

  // The probe step toward the followed wall.
  vorn::physics::Vector CornerDelta;
  // Turning sense at inside corners.
  bool clockwise = true;
  // Following a wall: probing toward it every frame.
  bool turningMode = false;
  // Outside turns in a row without meeting a wall.
  std::int64_t consecutiveTurns = 0;
  // Frames left of the stop after touching the player.
  std::int64_t stopped = 0;
  // The running spark emitter. Replaced only after the old one was stopped.
  std::shared_ptr<vorn::render::particle::Source> sparks;

 private:
  struct hits {
    bool wall = false;
    bool player = false;
  };
  // The hit check of the body where it stands; players touched go to hurt.
  hits checkHits(std::vector<vorn::event::CID>& hurt) const;
  // Set by the first Die: hits already under way when it ran find it set.
  std::atomic<bool> dead_{false};
};

// A new roomba at (0, 0), driving right and looking for a wall above it,
// registered, drawn and bound.
std::shared_ptr<Roomba> NewRoomba();

// The turn of a delta d in sense clockwise with speed (sx, sy): new
// components written into d's own coordinates (its offsets stay).
vorn::physics::Vector& changeDirection(bool clockwise, vorn::physics::Vector& d,
                                       const vorn::physics::Vector& speed);

// The handlers NewRoomba binds.
std::int64_t roombaEnter(vorn::event::CID id, const std::any& payload);
std::int64_t roombaOil(vorn::event::CID id, const std::any& payload);
std::int64_t roombaTreloOn(vorn::event::CID id, const std::any& payload);
std::int64_t roombaTreloOff(vorn::event::CID id, const std::any& payload);
std::int64_t roombaSparksOff(vorn::event::CID id, const std::any& payload);
std::int64_t roombaSparksOn(vorn::event::CID id, const std::any& payload);
std::int64_t sparkLighting(vorn::event::CID id, const std::any& payload);
// The body's water reaction: "PlaceEffect" [int(x), int(y), 8, TreloLabel].
void roombaCollideWater(std::int64_t roombaID, std::int64_t waterID);

}  // namespace trelo::characters::robots
