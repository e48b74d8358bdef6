// Filters that change a sound's PCM bytes or loop flag in place: volume,
// left/right balance, pan, mono to stereo, the loop switch, and the pitch
// shifter. A filtered sound is heard that way once encoded again (Filter of
// the sound does that).
//
//   sound->Filter({filter::Volume(0.6), filter::LoopOn()});
//
// A filter leaves a sound in a shape it does not handle (another channel
// count or byte depth) unchanged and reports nothing.
#pragma once

#include <functional>
#include <memory>

#include "tresk/audio/audio.h"
#include "tresk/audio/filter/supports/supports.h"

namespace tresk::audio::filter {

// A filter over a sound's data and format.
class Encoding final : public audio::Filter {
 public:
  using Fn = std::function<void(supports::Encoding&)>;
  explicit Encoding(Fn fn) : fn_(std::move(fn)) {}
  // The same sound; "Unsupported filters: Encoding " when it lacks the getters.
  Outcome Apply(std::shared_ptr<Audio> sound) override;
  void operator()(supports::Encoding& e) const { fn_(e); }

 private:
  Fn fn_;
};

// A filter over a sound's loop flag.
class Loop final : public audio::Filter {
 public:
  using Fn = std::function<void(bool*)>;
  explicit Loop(Fn fn) : fn_(std::move(fn)) {}
  // The same sound; "Unsupported filters: Loop " when it lacks GetLoop.
  Outcome Apply(std::shared_ptr<Audio> sound) override;

 private:
  Fn fn_;
};

// Scales every sample of a 16-bit sound by mult, rounding half away from
// zero; results beyond 16 bits keep their low 16 bits.
std::shared_ptr<Encoding> Volume(double mult);
// For 16-bit stereo: mixes each frame's two samples (the mean of the signed
// values, rounded down) and writes lMult × mix left and rMult × mix right.
std::shared_ptr<Encoding> VolumeBalance(double lMult, double rMult);
// f in [-1, 1]: above 0 lowers the left side (VolumeBalance(1 - f, 1)),
// below 0 the right (VolumeBalance(1, 1 + f)); 0 or NaN sets both samples of
// each stereo frame to their mean.
std::shared_ptr<Encoding> Pan(double f);
// Makes a mono sound stereo (each sample heard on both sides).
std::shared_ptr<Encoding> AssertStereo();
// Sets the loop flag.
std::shared_ptr<Loop> LoopOn();

}  // namespace tresk::audio::filter
