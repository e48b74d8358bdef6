/*
 * Parses song text into a Song and renders it to audio. Reader walks the text one comma-separated
 * integer at a time, range-checks each value and turns any failure into an error beginning "line
 * N:". ParseSong reads the header, instruments, patterns and bars in fixed order, so later bounds
 * (a note's step, a pattern's instrument, a bar's pattern index) rest on counts read earlier.
 * RenderSong mixes every note into an oversized dry buffer through AddNote, wraps or cuts the
 * overhang, runs echo, reverb and a DC-blocking high-pass, normalises, and fades the end unless
 * the song loops.
 */
#include "song.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "dsp.h"

namespace soundgen {

namespace {

// Forward-only cursor over the song text; pos_ never moves back.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The next integer, which must lie in [lo, hi]; `what` names it in errors,
  // which start with the line of the song they refer to.
  vorn::Result<int> Next(const char* what, int lo, int hi) {
    SkipSpace();
    if (pos_ >= text_.size()) return Fail(std::string("song ends before ") + what);
    int v = 0;
    const auto [end, ec] = std::from_chars(text_.data() + pos_, text_.data() + text_.size(), v);
    if (ec != std::errc())
      return Fail(std::string("bad number for ") + what + " at offset " + std::to_string(pos_));
    const size_t start = pos_;
    pos_ = static_cast<size_t>(end - text_.data());
    SkipSpace();
    if (pos_ < text_.size()) {
      if (text_[pos_] != ',')
        return Fail(std::string("expected ',' after ") + what + " at offset " +
                    std::to_string(pos_));
      ++pos_;
    }
    if (v < lo || v > hi)
      return Fail(std::string(what) + " " + std::to_string(v) + " outside " + std::to_string(lo) +
                      ".." + std::to_string(hi),
                  start);
    return v;
  }

  // An error of the text at `at` (by default where reading stands).
  std::unexpected<vorn::Error> Fail(const std::string& message, size_t at = SIZE_MAX) const {
    const size_t end = std::min(at, pos_);
    const auto line = 1 + std::count(text_.begin(), text_.begin() + static_cast<long>(end), '\n');
    return vorn::Fail("line " + std::to_string(line) + ": " + message);
  }

  // Skips whitespace first, so a trailing newline does not count as extra input.
  bool AtEnd() {
    SkipSpace();
    return pos_ >= text_.size();
  }

 private:
  void SkipSpace() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }
  std::string_view text_;
  size_t pos_ = 0;
};

// Needs a Reader named `in` in scope and returns the error from the enclosing function, so parsing
// stops at the first bad field.
#define SOUNDGEN_READ(var, what, lo, hi)         \
  do {                                           \
    auto v_ = in.Next(what, lo, hi);             \
    if (!v_) return std::unexpected(v_.error()); \
    var = *v_;                                   \
  } while (0)

}  // namespace

// Counts only the bar grid, not notes ringing past the last bar; e.g. 4 bars of 16 steps at 5512
// samples give 352768 frames.
size_t Song::Frames() const {
  return bars.size() * static_cast<size_t>(stepsPerBar) * static_cast<size_t>(stepSamples);
}

vorn::Result<Song> ParseSong(std::string_view text) {
  Reader in(text);
  Song song;
  int loop = 0;
  // The version is checked but not stored.
  if (auto version = in.Next("version", 1, 1); !version) return std::unexpected(version.error());
  SOUNDGEN_READ(song.stepSamples, "samples per step", 1000, 100000);
  SOUNDGEN_READ(song.stepsPerBar, "steps per bar", 1, 64);
  SOUNDGEN_READ(song.channels, "channels", 1, 2);
  SOUNDGEN_READ(loop, "loop", 0, 1);
  song.loop = loop == 1;
  SOUNDGEN_READ(song.volume, "volume", 1, 100);
  SOUNDGEN_READ(song.echoSteps, "echo steps", 0, 64);
  SOUNDGEN_READ(song.echoFeedback, "echo feedback", 0, 90);
  SOUNDGEN_READ(song.echoLevel, "echo level", 0, 100);
  SOUNDGEN_READ(song.reverb, "reverb", 0, 100);
  int count = 0;
  SOUNDGEN_READ(count, "instrument count", 1, 64);
  song.instruments.resize(static_cast<size_t>(count));
  for (Instrument& ins : song.instruments) {
    SOUNDGEN_READ(ins.wave, "wave", 0, 9);
    SOUNDGEN_READ(ins.attack, "attack", 0, 10000);
    SOUNDGEN_READ(ins.decay, "decay", 1, 10000);
    SOUNDGEN_READ(ins.sustain, "sustain", 0, 100);
    SOUNDGEN_READ(ins.release, "release", 1, 10000);
    SOUNDGEN_READ(ins.volume, "instrument volume", 0, 200);
    SOUNDGEN_READ(ins.pan, "pan", -100, 100);
    SOUNDGEN_READ(ins.cutoff, "cutoff", 0, 20000);
    SOUNDGEN_READ(ins.resonance, "resonance", 10, 2000);
    SOUNDGEN_READ(ins.detune, "detune", 0, 100);
    SOUNDGEN_READ(ins.vibratoDepth, "vibrato depth", 0, 200);
    SOUNDGEN_READ(ins.vibratoRate, "vibrato rate", 0, 2000);
  }
  SOUNDGEN_READ(count, "pattern count", 1, 1024);
  song.patterns.resize(static_cast<size_t>(count));
  for (Pattern& p : song.patterns) {
    int notes = 0;
    // All instruments are read by now and there is at least one, so the upper bound is never below
    // 0.
    SOUNDGEN_READ(p.instrument, "pattern instrument", 0,
                  static_cast<int>(song.instruments.size()) - 1);
    SOUNDGEN_READ(notes, "note count", 0, 256);
    p.notes.resize(static_cast<size_t>(notes));
    for (Note& n : p.notes) {
      // A note must start inside its bar, but its length may carry it past the bar's end.
      SOUNDGEN_READ(n.step, "note step", 0, song.stepsPerBar - 1);
      SOUNDGEN_READ(n.pitch, "pitch", 0, 127);
      SOUNDGEN_READ(n.length, "note length", 1, 256);
      SOUNDGEN_READ(n.velocity, "velocity", 0, 100);
    }
  }
  int barCount = 0;
  SOUNDGEN_READ(barCount, "bar count", 1, 1024);
  SOUNDGEN_READ(song.tracks, "tracks", 1, 16);
  // Every slot starts at -1 and is then overwritten by the value read below.
  song.bars.assign(static_cast<size_t>(barCount),
                   std::vector<int>(static_cast<size_t>(song.tracks), -1));
  for (auto& bar : song.bars)
    for (int& slot : bar)
      SOUNDGEN_READ(slot, "pattern index", -1, static_cast<int>(song.patterns.size()) - 1);
  if (!in.AtEnd()) return in.Fail("extra numbers after the last bar");
  return song;
}

#undef SOUNDGEN_READ

namespace {

// How long echo and reverb keep ringing, at most.
constexpr double kTailSeconds = 4.0;

// Constant-power pan: pan -1..1 maps to an angle 0..π/2, with channel 0 taking the cosine and
// channel 1 the sine, so the squared gains sum to 1. At pan 0 both gains are about 0.707; at -1
// channel 0 gets 1 and channel 1 gets 0.
double PanGain(double pan, int c) {
  const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
  return c == 0 ? std::cos(angle) : std::sin(angle);
}

// Renders one note of an instrument into `out` (one vector per channel) from
// frame `start`; the note sounds for `gate` frames, then releases.
void AddNote(const Instrument& ins, const Note& note, size_t start, size_t gate, uint64_t seed,
             std::vector<std::vector<double>>& out) {
  const double freq = NoteFrequency(note.pitch);
  const double vel = note.velocity / 100.0;
  // Velocity and volume are percentages, scaled by 0.25; velocity 100 at volume 200 gives 0.5.
  const double amp = vel * ins.volume / 100.0 * 0.25;
  const double gateSec = static_cast<double>(gate) / kSampleRate;
  // Waves 5 to 7 are the drums, which ignore the note length and the ADSR and decay on their own.
  const bool drum = ins.wave >= 5 && ins.wave <= 7;
  const double decay = ins.decay / 1000.0;
  const double release = ins.release / 1000.0;
  // Held at the sustain level for as long as the note lasts; the release is
  // applied from wherever the envelope stands when the note ends.
  const Adsr env{ins.attack / 1000.0, 0.0, decay, ins.sustain / 100.0, 1e9, 0.0};
  // A drum lasts 1.2 × decay whatever its length, e.g. 0.12 s for a 100 ms decay; any other note
  // lasts its gate plus its release.
  const double length = drum ? decay * 1.2 : gateSec + release;
  const size_t frames = static_cast<size_t>(length * kSampleRate);
  // Any detune adds a second voice raised by that many cents.
  const int voices = ins.detune > 0 ? 2 : 1;
  const int channels = static_cast<int>(out.size());
  Oscillator osc[2] = {Oscillator(seed), Oscillator(seed + 1)};
  osc[1].SetPhase(0.37);
  Oscillator mod(seed + 2);
  Rng rng(seed + 3);
  Biquad filter[2], band;
  const bool filtered = ins.cutoff > 0;
  const double q = ins.resonance / 100.0;
  // The two chorus voices sit a little apart around the pan position.
  const double pan = ins.pan / 100.0;
  const double spread = voices == 2 ? 0.35 : 0.0;
  const double gain[2][2] = {{PanGain(pan - spread, 0), PanGain(pan - spread, 1)},
                             {PanGain(pan + spread, 0), PanGain(pan + spread, 1)}};
  if (ins.wave == 6) band.Set(Biquad::Kind::Band, 2200.0, 0.7);
  if (ins.wave == 7) band.Set(Biquad::Kind::High, 7000.0, 0.8);
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    double level = 0.0;
    // Rises linearly over 0.5 ms, then decays with time constant decay/5, so a drum stands near
    // e^-6 of its peak at its last frame (1.2 × decay).
    if (drum)
      level = std::exp(-t / (decay / 5.0)) * std::min(1.0, t / 0.0005);
    else if (t < gateSec)
      level = env.At(t);
    else
      level = env.At(gateSec) * Fall((t - gateSec) / release);
    // The filter is recomputed only every 32 frames, not on every frame.
    if (filtered && i % 32 == 0) {
      // A short opening of the filter at the start of each note gives a pluck.
      const double open = 1.0 + 2.0 * vel * std::exp(-t / std::max(decay, 0.01));
      for (auto& f : filter) f.Set(Biquad::Kind::Low, ins.cutoff * open, q);
    }
    double vib = 1.0;
    // Depth is in cents and rate in hundredths of Hz, faded in over the first 0.3 s; depth 100 at
    // rate 500 swings ±1 semitone five times a second.
    if (ins.vibratoDepth > 0)
      vib = std::pow(2.0, ins.vibratoDepth / 1200.0 *
                              std::sin(2.0 * kPi * ins.vibratoRate / 100.0 * t) *
                              std::min(1.0, t / 0.3));
    double v[2] = {0.0, 0.0};
    for (int k = 0; k < voices; ++k) {
      // Voice k is raised by k × detune cents, so voice 0 stays at the note's pitch.
      const double f = freq * vib * std::pow(2.0, k * ins.detune / 1200.0);
      double s = 0.0;
      switch (ins.wave) {
        case 0:
          s = osc[k].Step(Wave::Sine, f);
          break;
        case 1:
          s = osc[k].Step(Wave::Square, f) * 0.6;
          break;
        case 2:
          s = osc[k].Step(Wave::Saw, f) * 0.6;
          break;
        case 3:
          s = osc[k].Step(Wave::Triangle, f);
          break;
        case 4:
          s = rng.Signed() * 0.7;
          break;
        case 5: {  // kick: a sine that falls fast from four times its pitch
          const double kf = f * (1.0 + 3.0 * std::exp(-t / 0.012));
          s = osc[k].Step(Wave::Sine, kf) * 1.6 + (t < 0.002 ? rng.Signed() * 0.4 : 0.0);
          break;
        }
        case 6:  // snare: a short tone under a band of noise
          s = osc[k].Step(Wave::Triangle, f) * std::exp(-t / 0.03) * 0.8 +
              band.Run(rng.Signed()) * 1.4;
          break;
        case 7:
          s = band.Run(rng.Signed()) * 0.8;
          break;
        case 8: {  // electric piano: the brightness fades as the note rings
          const double index = 1.6 * std::exp(-t / 0.35) + 0.15;
          s = osc[k].Step(Wave::Sine, f, 0.5, mod.Step(Wave::Sine, f) * index / (2.0 * kPi)) +
              0.15 * std::sin(2.0 * kPi * f * 14.0 * t) * std::exp(-t / 0.02);
          break;
        }
        case 9:
          s = osc[k].Step(Wave::Square, f, 0.25) * 0.6;
          break;
      }
      if (filtered) s = filter[k].Run(s);
      v[k] = s * level * amp;
    }
    const size_t at = start + i;
    // Stops at the end of the buffer rather than writing past it.
    if (at >= out[0].size()) break;
    if (channels == 1) {
      // In mono the two chorus voices are summed at 0.7 each.
      out[0][at] += voices == 2 ? (v[0] + v[1]) * 0.7 : v[0];
    } else {
      for (int c = 0; c < 2; ++c) out[c][at] += v[0] * gain[0][c] + v[1] * gain[1][c];
    }
  }
}

}  // namespace

Audio RenderSong(const Song& song) {
  const size_t frames = song.Frames();
  const size_t step = static_cast<size_t>(song.stepSamples);
  const size_t bar = step * static_cast<size_t>(song.stepsPerBar);
  const int channels = song.channels;
  // Room for every note to ring out to its end, however far past the song's.
  size_t noteEnd = frames;
  for (size_t b = 0; b < song.bars.size(); ++b)
    for (int p : song.bars[b]) {
      if (p < 0) continue;
      const Pattern& pat = song.patterns[static_cast<size_t>(p)];
      const Instrument& ins = song.instruments[static_cast<size_t>(pat.instrument)];
      // Release plus twice the decay, plus one frame, covers both a held note's release and a
      // drum's 1.2 × decay; release 100 and decay 100 give 0.3 s of frames plus one.
      const size_t ring =
          static_cast<size_t>((ins.release + 2.0 * ins.decay) / 1000.0 * kSampleRate) + 1;
      for (const Note& n : pat.notes)
        noteEnd = std::max(noteEnd, b * bar + static_cast<size_t>(n.step + n.length) * step + ring);
    }
  std::vector<std::vector<double>> dry(static_cast<size_t>(channels),
                                       std::vector<double>(noteEnd, 0.0));
  for (size_t b = 0; b < song.bars.size(); ++b) {
    for (int p : song.bars[b]) {
      if (p < 0) continue;
      const Pattern& pat = song.patterns[static_cast<size_t>(p)];
      const Instrument& ins = song.instruments[static_cast<size_t>(pat.instrument)];
      // A pattern sounds the same each time it plays: its noise is seeded by
      // the pattern and the note, not by the bar.
      for (size_t k = 0; k < pat.notes.size(); ++k) {
        const Note& n = pat.notes[k];
        AddNote(ins, n, b * bar + static_cast<size_t>(n.step) * step,
                static_cast<size_t>(n.length) * step,
                static_cast<uint64_t>(p) * 1000003u + k * 7919u + 1u, dry);
      }
    }
  }
  if (song.loop) {
    // Whatever rings past the end sounds again over the start.
    for (auto& ch : dry) {
      // Each frame past the end is added at its index modulo the pass length, so an overhang
      // longer than one pass wraps more than once; with 1000 frames, frame 1250 lands on 250.
      for (size_t i = frames; i < ch.size(); ++i) ch[i % frames] += ch[i];
      ch.resize(frames);
    }
  } else {
    // Without looping, anything past the last bar is dropped, and the end is faded below.
    for (auto& ch : dry) ch.resize(frames);
  }
  // Echo and reverb keep state; a looping song runs through them until their
  // memory is filled by earlier passes and keeps the last pass, which starts
  // with the state the end leaves behind.
  Audio audio;
  audio.channels.assign(static_cast<size_t>(channels), std::vector<double>(frames, 0.0));
  // Echo delay in frames; when it is 0 echo is off, and each line still gets one element so it is
  // never empty.
  const size_t delay = static_cast<size_t>(song.echoSteps) * step;
  const double feedback = song.echoFeedback / 100.0;
  const double echoLevel = song.echoLevel / 100.0;
  const double reverbLevel = song.reverb / 100.0;
  std::vector<std::vector<double>> line(static_cast<size_t>(channels),
                                        std::vector<double>(std::max<size_t>(delay, 1), 0.0));
  std::vector<Reverb> reverbs;
  std::vector<Biquad> dc(static_cast<size_t>(channels));
  for (int c = 0; c < channels; ++c) {
    reverbs.emplace_back(0.75, 0.45, c * 23);
    // A 25 Hz high-pass on each output channel removes any constant offset.
    dc[static_cast<size_t>(c)].Set(Biquad::Kind::High, 25.0, 0.707);
  }
  size_t pos = 0;
  const size_t tail = static_cast<size_t>(kTailSeconds * kSampleRate);
  // A looping song runs 1 + ceil(tail / frames) passes; each pass overwrites the output, so only
  // the last one is kept. A 3 s song with the 4 s tail runs 3 passes.
  const size_t passes = song.loop ? 1 + (tail + frames - 1) / frames : 1;
  for (size_t pass = 0; pass < passes; ++pass) {
    for (size_t i = 0; i < frames; ++i) {
      double tap[2] = {0.0, 0.0};
      if (delay > 0)
        for (int c = 0; c < channels; ++c) tap[c] = line[static_cast<size_t>(c)][pos];
      for (int c = 0; c < channels; ++c) {
        const auto uc = static_cast<size_t>(c);
        double x = dry[uc][i];
        if (delay > 0) {
          // In stereo the feedback crosses channels, so echoes alternate between sides; in mono
          // each echo feeds its own channel.
          line[uc][pos] = x + tap[channels == 2 ? 1 - c : c] * feedback;
          x += tap[c] * echoLevel;
        }
        if (reverbLevel > 0.0) x += reverbs[uc].Run(x) * reverbLevel;
        audio.channels[uc][i] = dc[uc].Run(x);
      }
      if (delay > 0) pos = (pos + 1) % delay;
    }
  }
  audio.Normalize(song.volume / 100.0);
  if (!song.loop) {
    // Linear fade over the last tenth of a second, or over the whole song if it is shorter; the
    // final frame is multiplied by 0.
    const size_t fade = std::min<size_t>(frames, kSampleRate / 10);
    for (auto& ch : audio.channels)
      for (size_t i = 0; i < fade; ++i)
        ch[frames - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
  }
  return audio;
}

}  // namespace soundgen
