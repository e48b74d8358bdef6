// Building blocks of the sound generator: a seeded random source, band-limited
// oscillators, biquad filters, envelopes, an echo and a small reverb. Everything
// is plain double arithmetic so that a given input always renders the same
// samples on every machine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundgen {

inline constexpr int kSampleRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

// splitmix64: small, fast and identical everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, 1).
  double Uniform();
  // Uniform in [-1, 1).
  double Signed() { return Uniform() * 2.0 - 1.0; }

 private:
  uint64_t state_;
};

enum class Wave { Sine, Square, Saw, Triangle, Noise };

// One oscillator with its own phase; square and saw use PolyBLEP corners so
// that high notes do not alias.
class Oscillator {
 public:
  explicit Oscillator(uint64_t seed = 1) : rng_(seed) {}
  // One sample at `freq` Hz; `phaseMod` adds to the phase in cycles (FM).
  double Step(Wave wave, double freq, double duty = 0.5, double phaseMod = 0.0);
  void SetPhase(double p) { phase_ = p; }

 private:
  double phase_ = 0.0;
  Rng rng_;
};

class Biquad {
 public:
  enum class Kind { Low, High, Band };
  void Set(Kind kind, double freq, double q);
  double Run(double x);
  void Reset() { x1_ = x2_ = y1_ = y2_ = 0.0; }

 private:
  double b0_ = 1, b1_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// Attack (linear), hold, decay (exponential-shaped) to the sustain level,
// sustain for `sustainTime`, release to silence. Times in seconds.
struct Adsr {
  double attack = 0.005;
  double hold = 0.0;
  double decay = 0.1;
  double sustain = 0.0;
  double sustainTime = 0.0;
  double release = 0.05;

  double Length() const { return attack + hold + decay + sustainTime + release; }
  // Level at time t after the start; 0 before and after.
  double At(double t) const;
};

// A short recirculating comb-and-allpass reverb (Schroeder/Freeverb style) for
// one channel; `spread` offsets the delay lines so that left and right differ.
class Reverb {
 public:
  Reverb(double room, double damp, int spread);
  double Run(double x);

 private:
  struct Comb {
    std::vector<double> buf;
    size_t pos = 0;
    double store = 0.0;
  };
  struct Allpass {
    std::vector<double> buf;
    size_t pos = 0;
  };
  std::vector<Comb> combs_;
  std::vector<Allpass> allpasses_;
  double feedback_;
  double damp_;
};

// Exponential glide from a to b as x goes from 0 to 1 (both must be > 0).
double Glide(double a, double b, double x);

// 1 at x = 0 falling to 0 at x >= 1, fast at first like a natural decay.
double Fall(double x);

// Frequency of a MIDI note number.
double NoteFrequency(double note);

}  // namespace soundgen
