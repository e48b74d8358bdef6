// Sound effects described by one text line each, as kept in the effect
// library file:
//
//   Name: key=value ... | key=value ... | key=value ...
//
// The first group holds the effect's own settings, each further group after a
// '|' is one layer (an oscillator with its envelope, pitch and filters) mixed
// into the result. Lines that are blank or start with '#' are ignored. Values
// are numbers, a wave name, or colon-separated number lists.
//
// Effect settings: ch (1 or 2 channels), seed, peak (normalised peak level),
// echo (delay in s), fb (echo feedback), mix (echo level), rev (reverb level),
// room (reverb size 0..1), damp (reverb damping 0..1), maxlen (s).
//
// Layer settings: wave (sine square saw triangle noise crackle voice chimes),
// t0 (start, s), f and f2 (start and end pitch, Hz), slide (glide time, s;
// default the whole layer), duty, envelope a h d s sl r (attack, hold, decay,
// sustain level, sustain time, release), vol, vib/vibr (vibrato depth in
// semitones and rate), trem/tremr (tremolo depth and rate), lp/lp2/lq,
// hp/hp2/hq, bp/bp2/bq (low-, high- and band-pass cutoff at start and end, and
// Q), fm/fmi/fmi2 (sine phase modulation ratio and index at start and end),
// drive (saturation), pan (-1..1), wide (1: independent noise per channel),
// rep/gap/rnd (repeat count, spacing in s, random detune per repeat in
// semitones), arp/arpt (pitch ratios applied one after another every arpt s),
// form/form2 (formant frequencies of a voice at start and end), n/spread (the
// number of chime pings and the time over which they start).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "audio.h"
#include "vorn/vornerr/error.h"

namespace soundgen {

enum class LayerWave { Sine, Square, Saw, Triangle, Noise, Crackle, Voice, Chimes };

struct Layer {
  LayerWave wave = LayerWave::Sine;
  double t0 = 0.0;
  double f = 440.0, f2 = 0.0, slide = 0.0, duty = 0.5;
  double a = 0.002, h = 0.0, d = 0.1, s = 0.0, sl = 0.0, r = 0.02;
  double vol = 1.0;
  double vib = 0.0, vibr = 6.0, trem = 0.0, tremr = 8.0;
  double lp = 0.0, lp2 = 0.0, lq = 0.707;
  double hp = 0.0, hp2 = 0.0, hq = 0.707;
  double bp = 0.0, bp2 = 0.0, bq = 1.0;
  double fm = 0.0, fmi = 0.0, fmi2 = -1.0;
  double drive = 0.0, pan = 0.0, wide = 0.0;
  double rep = 1.0, gap = 0.1, rnd = 0.0;
  std::vector<double> arp;
  double arpt = 0.1;
  std::vector<double> form, form2;
  double n = 12.0, spread = 0.05;

  // Length of one repeat, in seconds.
  double InstanceLength() const;
  // Time at which the layer's last repeat ends, in seconds.
  double End() const;
};

struct Effect {
  std::string name;
  int channels = 1;
  uint64_t seed = 1;
  double peak = 0.8;
  double echo = 0.0, fb = 0.35, mix = 0.0;
  double rev = 0.0, room = 0.5, damp = 0.4;
  double maxlen = 2.9;
  std::vector<Layer> layers;
};

// One library line (not blank, not a comment).
vorn::Result<Effect> ParseEffect(std::string_view line);

// Every effect of a library text; errors name the line number.
vorn::Result<std::vector<Effect>> ParseLibrary(std::string_view text);

// Renders an effect: layers mixed, echo and reverb added, trailing silence
// trimmed, normalised to its peak level. Never longer than its maxlen.
Audio RenderEffect(const Effect& effect);

}  // namespace soundgen
