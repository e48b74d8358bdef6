// Thrown objects: something in flight across the floor (a grenade thrown by
// the player or a guard). It starts at the thrower's position at 9 pixels
// per frame toward a target, slows by 0.95 every frame, bounces off walls
// and doors with a sound, and when its life runs out calls its effect at
// wherever it stands, then disappears.
//
//   effects::NewThrown(x, y, aimX, aimY, grenade.Image->Copy(),
//                      [g = grenade](double x, double y) { g.Effect(x, y); }, 240);
//
// The object needs no further call: its own "EnterFrame" handler
// (thrownEnter) moves it, and the effect runs exactly once, on the handler
// run life + 1 after the binding took effect, on that handler's task.
#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>

#include "vorn/audio/channel.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"
#include "vorn/render/renderable.h"

namespace trelo::effects {

// Launch speed in pixels per frame, and the factor applied to the velocity
// after every frame of flight.
inline constexpr double ThrownSpeed = 9;
inline constexpr double ThrownDecel = 0.95;
// A velocity component below this in size stops the object for good.
inline constexpr double ThrownRest = 0.2;
// Side of the object's square collision space.
inline constexpr double ThrownSize = 10;

class Thrown : public vorn::event::Entity {
 public:
  // Takes the next entity id, binds thrownEnter to "EnterFrame" on it and
  // stores it in CID.
  vorn::event::CID Init() override;
  std::string Describe() const override { return "Thrown"; }

  // Position and velocity, touched only by the object's frame handler (one
  // run at a time) once launched.
  double x = 0, y = 0;
  double dx = 0, dy = 0;
  // 10 by 10, labelled ThrownLabel, no entity; filed by the first move.
  vorn::collision::SpacePtr space;
  std::shared_ptr<vorn::render::Renderable> r;
  double decel = 0;
  std::function<void(double x, double y)> effect;
  std::int64_t life = 0;
  vorn::event::CID CID;
  // The bounce channel; null when it could not be made, and bounces are
  // then silent.
  std::shared_ptr<vorn::audio::SoundChannel> soundCh;
};

// Launches an object at (x1, y1) toward (x2, y2) showing r, with effect
// called after life frames.
std::shared_ptr<Thrown> NewThrown(double x1, double y1, double x2, double y2,
                                  std::shared_ptr<vorn::render::Renderable> r,
                                  std::function<void(double, double)> effect, std::int64_t life);

// The frame handler of a thrown object.
std::int64_t thrownEnter(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::effects
