// Positional hearing: a filter that pans and attenuates a sound relative to a
// listener, installed as a sound font's filter so that every sound played
// through the font is heard from the listener's place.
//
//   auto ears = std::make_shared<audio::Ears>(audio::Ears{player.Xp(), player.Yp(), 320, 500});
//   fonts->Get("game")->Filter({audio::PosFilter(ears)});
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "tresk/audio/audio.h"
#include "vorn/audio/audio.h"
#include "vorn/physics/vector.h"

namespace vorn::audio {

// How a scale is applied (kept for the listener's record; nothing reads it).
using ScaleType = std::int64_t;

// The listener.
struct Ears {
  physics::Cell X;  // the listener's position, shared with whoever hears
  physics::Cell Y;
  double PanWidth = 0;       // horizontal distance at which a sound is fully on one side
  double SilenceRadius = 0;  // distance at which a sound falls silent
  ScaleType VolumeScale = 0;
  ScaleType PanScale = 0;

  // (x - listener x) / PanWidth, limited to [-1, 1]; NaN stays NaN.
  double CalculatePan(double x) const;
  // (SilenceRadius - distance) / SilenceRadius, at least 0.
  double CalculateVolume(const physics::Vector& v) const;
};

// A filter over a SupportsPos sound.
class Pos final : public tresk::audio::Filter {
 public:
  using Fn = std::function<void(SupportsPos&)>;
  explicit Pos(Fn fn) : fn_(std::move(fn)) {}
  // The same sound; "Unsupported filters: Pos " when it has no position
  // getters.
  tresk::audio::Outcome Apply(std::shared_ptr<tresk::audio::Audio> sound) override;

 private:
  Fn fn_;
};

// Makes the sound stereo, pans it by its x and, when it also has a y, sets
// its volume by its distance from the listener, read at each application.
std::shared_ptr<Pos> PosFilter(std::shared_ptr<Ears> ears);

}  // namespace vorn::audio
