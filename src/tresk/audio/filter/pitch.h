// Pitch shifting by a phase vocoder: the sound is cut into overlapping Hann
// windowed frames, each frame's frequency bins move to the bin of their
// frequency times the factor, and the frames are added back together. The
// length of the sound stays the same; the output lags the input by the
// shifter's latency (frame size less one step).
//
//   sound->Filter({filter::LowQualityShifter->PitchShift(2)});  // an octave up
#pragma once

#include <memory>
#include <span>

#include "tresk/audio/filter/filter.h"
#include "vorn/vornerr/error.h"

namespace tresk::audio::filter {

class PitchShifter {
 public:
  virtual ~PitchShifter() = default;
  // An Encoding filter that shifts a 16-bit sound's pitch by shiftBy.
  virtual std::shared_ptr<Encoding> PitchShift(double shiftBy) = 0;
};

// A phase-vocoder shifter. Its working lists carry over between frames and
// between every filter made from it (they are never reset); filters of one
// shifter take turns, one sound at a time.
class FFTShifter final : public PitchShifter {
 public:
  struct State;
  explicit FFTShifter(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<Encoding> PitchShift(double shiftBy) override;

  int Step() const;
  int Latency() const;
  double Expected() const;
  double Window(int i) const;

 private:
  std::shared_ptr<State> state_;
};

// A shifter of frames of fftFrameSize samples (a power of two), taken every
// fftFrameSize / oversampling samples. Filters of a shifter whose sizes break
// these limits leave sounds unchanged.
vorn::Result<std::shared_ptr<FFTShifter>> NewFFTShifter(int fftFrameSize, int oversampling);

// In-place radix-2 FFT of fftFrameSize complex points stored as (real,
// imaginary) pairs: sign -1 forward, 1 inverse without the 1/n factor. A size
// that is no power of two, or more points than data holds, leaves data alone.
void ShortTimeFourierTransform(std::span<double> data, int fftFrameSize, int sign);

// Frame size 1024 with oversampling 8, and with oversampling 32.
extern const std::shared_ptr<FFTShifter>& LowQualityShifter;
extern const std::shared_ptr<FFTShifter>& HighQualityShifter;

}  // namespace tresk::audio::filter
