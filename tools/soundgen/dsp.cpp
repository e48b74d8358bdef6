/*
 * Implements the generator's primitives, each holding only its own state: a seeded random source,
 * a phase-accumulating oscillator, a biquad filter whose coefficients can be changed between
 * samples, envelope curves, a comb-and-allpass reverb and pitch helpers. Oscillator draws its
 * noise from its own Rng, so two oscillators with the same seed give the same noise. Every result
 * depends only on the arguments and earlier calls on the same object.
 */
#include "dsp.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

// Adds a fixed increment to the state and mixes it with xor-shifts and multiplies, so a given seed
// always yields the same sequence.
uint64_t Rng::Next() {
  state_ += 0x9E3779B97F4A7C15ull;
  uint64_t z = state_;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Rng::Uniform() {
  // Keeps the top 53 bits and scales them by 2^-53, so each result is an exact double in [0, 1).
  return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0);
}

namespace {

// Correction around a step of height 2 at phase 0, with dt the phase step.
double PolyBlep(double t, double dt) {
  // Within one phase step after the edge, t is rescaled to [0, 1) and the correction -(t-1)^2
  // rises from -1 to 0.
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  // Within one step before the edge, t is rescaled to (-1, 0] and the correction (t+1)^2 rises
  // from 0 to 1.
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

double Wrap(double p) {
  // Keeps the fractional part, negatives included: -0.25 becomes 0.75.
  return p - std::floor(p);
}

}  // namespace

double Oscillator::Step(Wave wave, double freq, double duty, double phaseMod) {
  // The phase step is held between 0 and half a cycle, so a negative frequency does not run the
  // phase backwards; 441 Hz gives dt 0.01, which is 100 samples per cycle.
  const double dt = std::clamp(freq / kSampleRate, 0.0, 0.5);
  // phaseMod is used only for this sample and is never stored; the phase itself advances by dt
  // alone.
  const double p = Wrap(phase_ + phaseMod);
  double out = 0.0;
  switch (wave) {
    case Wave::Sine:
      out = std::sin(2.0 * kPi * p);
      break;
    case Wave::Square:
      // The rising edge at phase 0 gets a correction added and the falling edge at duty gets one
      // subtracted; shifting the phase by 1 - duty moves that falling edge to phase 0, where
      // PolyBlep expects it.
      out = (p < duty ? 1.0 : -1.0) + PolyBlep(p, dt) - PolyBlep(Wrap(p - duty + 1.0), dt);
      break;
    case Wave::Saw:
      // The ramp drops by 2 at the wrap, so the same correction is subtracted there.
      out = 2.0 * p - 1.0 - PolyBlep(p, dt);
      break;
    case Wave::Triangle:
      out = p < 0.5 ? 4.0 * p - 1.0 : 3.0 - 4.0 * p;
      break;
    case Wave::Noise:
      // Noise ignores frequency and phase, but the phase still advances below.
      out = rng_.Signed();
      break;
  }
  phase_ = Wrap(phase_ + dt);
  return out;
}

void Biquad::Set(Kind kind, double freq, double q) {
  // The frequency is held between 10 Hz and 19845 Hz and q is kept at 0.05 or more, so alpha stays
  // finite; the past samples are not cleared, so calling Set again mid-stream sweeps the filter
  // without a click.
  freq = std::clamp(freq, 10.0, kSampleRate * 0.45);
  q = std::max(q, 0.05);
  const double w = 2.0 * kPi * freq / kSampleRate;
  const double cw = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha;
  double b0 = 0, b1 = 0, b2 = 0;
  switch (kind) {
    case Kind::Low:
      b0 = (1.0 - cw) / 2.0;
      b1 = 1.0 - cw;
      b2 = b0;
      break;
    case Kind::High:
      b0 = (1.0 + cw) / 2.0;
      b1 = -(1.0 + cw);
      b2 = b0;
      break;
    case Kind::Band:  // constant 0 dB peak gain
      b0 = alpha;
      b1 = 0.0;
      b2 = -alpha;
      break;
  }
  // Dividing by a0 lets Run treat the leading feedback coefficient as 1.
  b0_ = b0 / a0;
  b1_ = b1 / a0;
  b2_ = b2 / a0;
  a1_ = -2.0 * cw / a0;
  a2_ = (1.0 - alpha) / a0;
}

double Biquad::Run(double x) {
  // Direct form: the output mixes the current input, the two previous inputs and the two previous
  // outputs.
  const double y = b0_ * x + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
  x2_ = x1_;
  x1_ = x;
  y2_ = y1_;
  y1_ = y;
  return y;
}

double Fall(double x) {
  if (x >= 1.0) return 0.0;
  constexpr double k = 5.0;
  // exp(-5x) is shifted and rescaled so that x = 0 gives 1 and x = 1 gives 0; x = 0.5 gives about
  // 0.076.
  return (std::exp(-k * x) - std::exp(-k)) / (1.0 - std::exp(-k));
}

// Each stage's length is subtracted in turn; a zero-length stage can never satisfy t < 0, so it is
// skipped without dividing by zero; with the default attack of 0.005 s, t = 0.0025 gives 0.5.
double Adsr::At(double t) const {
  if (t < 0.0) return 0.0;
  if (t < attack) return t / attack;
  t -= attack;
  if (t < hold) return 1.0;
  t -= hold;
  if (t < decay) return sustain + (1.0 - sustain) * Fall(t / decay);
  t -= decay;
  if (t < sustainTime) return sustain;
  t -= sustainTime;
  if (t < release) return sustain * Fall(t / release);
  return 0.0;
}

Reverb::Reverb(double room, double damp, int spread)
    : feedback_(0.7 + 0.28 * std::clamp(room, 0.0, 1.0)), damp_(std::clamp(damp, 0.0, 0.95)) {
  for (int len : {1116, 1188, 1277, 1356, 1422, 1491}) {
    Comb c;
    // spread adds that many samples to every comb and allpass line.
    c.buf.assign(static_cast<size_t>(len + spread), 0.0);
    combs_.push_back(std::move(c));
  }
  for (int len : {556, 441, 341}) {
    Allpass a;
    a.buf.assign(static_cast<size_t>(len + spread), 0.0);
    allpasses_.push_back(std::move(a));
  }
}

double Reverb::Run(double x) {
  double out = 0.0;
  // Only the reverberated signal is returned; the caller chooses how much of it to add to the dry
  // sound.
  const double in = x * 0.05;
  for (Comb& c : combs_) {
    const double y = c.buf[c.pos];
    // Each comb low-passes its feedback, so higher damp_ makes high frequencies die out faster.
    c.store = y * (1.0 - damp_) + c.store * damp_;
    c.buf[c.pos] = in + c.store * feedback_;
    if (++c.pos == c.buf.size()) c.pos = 0;
    out += y;
  }
  for (Allpass& a : allpasses_) {
    const double b = a.buf[a.pos];
    // The summed combs then pass through the allpasses in series, each with gain 0.5.
    a.buf[a.pos] = out + b * 0.5;
    if (++a.pos == a.buf.size()) a.pos = 0;
    out = b - out;
  }
  return out;
}

double Glide(double a, double b, double x) {
  x = std::clamp(x, 0.0, 1.0);
  // Geometric interpolation with x held to [0, 1]: Glide(100, 400, 0.5) is 200, and equal ends
  // give a constant.
  return a * std::pow(b / a, x);
}

double NoteFrequency(double note) {
  // Note 69 is 440 Hz, note 81 is 880 Hz and note 60 is about 261.6 Hz.
  return 440.0 * std::pow(2.0, (note - 69.0) / 12.0);
}

}  // namespace soundgen
