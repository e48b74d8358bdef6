// Two props the player sets in the world: the insertion helicopter over the
// point where a new player rappels in, and the hologram decoy.
//
//   auto heli = player::NewHelicopter(x, y);     // drawn on the floor level
//   heli->CID.Bind(player::heliLeave, "EnterFrame");   // once landed
//   player::NewHologramProjector(x + 16, y - 16);
//
// Neither has a collision space. The helicopter shrinks and drifts for 100
// frames after its departure starts, then fades by 5 of alpha a frame; once
// fully transparent (51 fades) it is undrawn and its handler unbinds
// itself, so no more picture copies pile up. The projector stands until the
// scene ends.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/render/compound.h"

namespace trelo::characters::player {

// Frames of shrinking after the departure starts, and the fades after them
// that leave the picture fully transparent.
inline constexpr std::int64_t heliShrinkFrames = 100;
inline constexpr std::int64_t heliFadeStep = 5;
inline constexpr std::int64_t heliFades = 51;

class Helicopter : public vorn::event::Entity {
 public:
  vorn::event::CID Init() override;
  std::string Describe() const override { return "trelo::characters::player::Helicopter"; }

  vorn::event::CID CID;
  // The rotor-wind sequence and the shadow, in a reverting renderable.
  std::shared_ptr<vorn::render::Reverting> anim;
  // The frame the departure began in; 0 until then.
  std::atomic<std::int64_t> leaveFrame{0};
  // Fades applied so far.
  std::atomic<std::int64_t> fades{0};
};

// A registered helicopter whose picture's corner is at (x - 32, y - 32), on
// the floor level at layer int(y) + 48. Binds nothing.
std::shared_ptr<Helicopter> NewHelicopter(double x, double y);

// "EnterFrame" (payload: the frame count, int64_t) of a departing
// helicopter: the first call marks the start; then a scale step (0.995,
// 0.999) and a drift of (0.5, 0.1) on frames divisible by 3 for 100 frames;
// then a fade of 5 a frame. After the last fade the picture is undrawn and
// the handler returns ResultUnbindSelf.
std::int64_t heliLeave(vorn::event::CID id, const std::any& payload);

class HologramProjector : public vorn::entities::Doodad {
 public:
  std::string Describe() const override { return "trelo::characters::player::HologramProjector"; }
};

// A registered 16 by 32 translucent cyan box (0, 200, 200, 200) with its
// corner at (x, y), drawn on the world level at layer int(y) + 32.
std::shared_ptr<HologramProjector> NewHologramProjector(double x, double y);

}  // namespace trelo::characters::player
