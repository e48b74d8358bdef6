/*
 * Parses a text library, one effect per line as a name, a colon, effect-wide key=value settings,
 * then '|'-separated groups that each describe a layer, into Effect and Layer values whose ranges
 * are checked. Rendering sizes a buffer from the latest layer end plus echo and reverb tails,
 * capped by maxlen. It then mixes every repeat of every layer into the buffer, followed by echo,
 * per-channel reverb and a low-cut filter. Finally it normalizes to the peak and trims and fades
 * the silent tail. Every random choice comes from seeds derived from the effect's seed, the layer
 * index and the repeat index, so the same line always renders the same samples.
 */
#include "effect.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <utility>

#include "dsp.h"

namespace soundgen {

namespace {

// Returns a view into the same text, so the text must outlive it.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Empty pieces are kept: "a::b" gives "a", "", "b", and empty text gives one empty piece, so
// ParseEffect can always read groups[0].
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string_view::npos ? s.npos : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Runs of whitespace separate words, and no empty word is ever produced.
std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const size_t start = i;
    while (i < s.size() && !std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    if (i > start) out.push_back(s.substr(start, i - start));
  }
  return out;
}

vorn::Result<double> Number(std::string_view key, std::string_view text) {
  double v = 0.0;
  // from_chars must consume the whole text, so "1.5x" and "" fail, as does a leading '+';
  // infinities and NaNs are rejected after that.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return vorn::Fail("bad number '" + std::string(text) + "' for " + std::string(key));
  return v;
}

// A colon-separated list such as "1:1.5:2" gives {1, 1.5, 2}; every value must be above 0, which
// keeps later Glide calls on positive values.
vorn::Result<std::vector<double>> NumberList(std::string_view key, std::string_view text) {
  std::vector<double> out;
  for (std::string_view part : Split(text, ':')) {
    auto v = Number(key, part);
    if (!v) return std::unexpected(v.error());
    if (*v <= 0.0) return vorn::Fail(std::string(key) + " values must be above 0");
    out.push_back(*v);
  }
  return out;
}

const std::map<std::string_view, double Layer::*>& LayerNumbers() {
  // Keys map to pointers to members, so ParseLayer can set any numeric field in a single branch.
  static const std::map<std::string_view, double Layer::*> m = {
      {"t0", &Layer::t0},         {"f", &Layer::f},         {"f2", &Layer::f2},
      {"slide", &Layer::slide},   {"duty", &Layer::duty},   {"a", &Layer::a},
      {"h", &Layer::h},           {"d", &Layer::d},         {"s", &Layer::s},
      {"sl", &Layer::sl},         {"r", &Layer::r},         {"vol", &Layer::vol},
      {"vib", &Layer::vib},       {"vibr", &Layer::vibr},   {"trem", &Layer::trem},
      {"tremr", &Layer::tremr},   {"lp", &Layer::lp},       {"lp2", &Layer::lp2},
      {"lq", &Layer::lq},         {"hp", &Layer::hp},       {"hp2", &Layer::hp2},
      {"hq", &Layer::hq},         {"bp", &Layer::bp},       {"bp2", &Layer::bp2},
      {"bq", &Layer::bq},         {"fm", &Layer::fm},       {"fmi", &Layer::fmi},
      {"fmi2", &Layer::fmi2},     {"drive", &Layer::drive}, {"pan", &Layer::pan},
      {"wide", &Layer::wide},     {"rep", &Layer::rep},     {"gap", &Layer::gap},
      {"rnd", &Layer::rnd},       {"arpt", &Layer::arpt},   {"n", &Layer::n},
      {"spread", &Layer::spread},
  };
  return m;
}

const std::map<std::string_view, LayerWave>& WaveNames() {
  static const std::map<std::string_view, LayerWave> m = {
      {"sine", LayerWave::Sine},   {"square", LayerWave::Square},
      {"saw", LayerWave::Saw},     {"triangle", LayerWave::Triangle},
      {"noise", LayerWave::Noise}, {"crackle", LayerWave::Crackle},
      {"voice", LayerWave::Voice}, {"chimes", LayerWave::Chimes},
  };
  return m;
}

// Starts from the Layer defaults, and a key given twice keeps its last value; the checks run only
// after every word has been read.
vorn::Result<Layer> ParseLayer(std::string_view group) {
  Layer layer;
  for (std::string_view word : Words(group)) {
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos)
      return vorn::Fail("expected key=value, got '" + std::string(word) + "'");
    const std::string_view key = word.substr(0, eq);
    const std::string_view value = word.substr(eq + 1);
    if (key == "wave") {
      const auto it = WaveNames().find(value);
      if (it == WaveNames().end()) return vorn::Fail("unknown wave '" + std::string(value) + "'");
      layer.wave = it->second;
    } else if (key == "arp" || key == "form" || key == "form2") {
      auto list = NumberList(key, value);
      if (!list) return std::unexpected(list.error());
      (key == "arp" ? layer.arp : key == "form" ? layer.form : layer.form2) = std::move(*list);
    } else if (const auto it = LayerNumbers().find(key); it != LayerNumbers().end()) {
      auto v = Number(key, value);
      if (!v) return std::unexpected(v.error());
      layer.*(it->second) = *v;
    } else {
      return vorn::Fail("unknown layer key '" + std::string(key) + "'");
    }
  }
  // f2 may be 0, which rendering treats as "same as f".
  if (layer.f <= 0.0 || layer.f2 < 0.0) return vorn::Fail("pitch must be above 0");
  for (double t : {layer.t0, layer.a, layer.h, layer.d, layer.sl, layer.r, layer.gap, layer.spread})
    if (t < 0.0 || t > 10.0) return vorn::Fail("times must lie in 0..10 s");
  if (layer.rep < 1.0 || layer.rep > 64.0) return vorn::Fail("rep must lie in 1..64");
  if (layer.n < 1.0 || layer.n > 256.0) return vorn::Fail("n must lie in 1..256");
  if (layer.arpt <= 0.0) return vorn::Fail("arpt must be above 0");
  if (layer.wave == LayerWave::Voice && (layer.form.empty() || layer.form.size() > 4))
    return vorn::Fail("a voice needs 1 to 4 formants");
  // RenderInstance reads form2[k] for each formant, so the two lists must be the same length.
  if (!layer.form2.empty() && layer.form2.size() != layer.form.size())
    return vorn::Fail("form2 must list as many formants as form");
  return layer;
}

bool ValidName(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
  });
}

}  // namespace

double Layer::InstanceLength() const {
  // Every chime ping begins within spread seconds and lasts under 1.5·d, because its length is
  // d·(0.5 + u) with u below 1.
  if (wave == LayerWave::Chimes) return spread + d * 1.5;
  return a + h + d + sl + r;
}

// With t0 = 0.1, rep = 3, gap = 0.2 and an instance length of 0.3, the last repeat ends at 0.1 +
// 0.4 + 0.3 = 0.8 s.
double Layer::End() const {
  return t0 + (std::floor(rep) - 1.0) * gap + InstanceLength();
}

// The name is everything before the first colon; the first '|' group holds the effect-wide
// settings and each later group is one layer, numbered from 1 in error messages.
vorn::Result<Effect> ParseEffect(std::string_view line) {
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return vorn::Fail("expected 'Name: settings'");
  Effect fx;
  fx.name = std::string(Trim(line.substr(0, colon)));
  if (!ValidName(fx.name)) return vorn::Fail("bad effect name '" + fx.name + "'");
  const auto groups = Split(line.substr(colon + 1), '|');
  for (std::string_view word : Words(groups[0])) {
    const size_t eq = word.find('=');
    if (eq == std::string_view::npos)
      return vorn::Fail("expected key=value, got '" + std::string(word) + "'");
    const std::string_view key = word.substr(0, eq);
    // Every effect-wide value is numeric and is parsed before its key is checked, so a bad number
    // under an unknown key is reported as a bad number.
    auto v = Number(key, word.substr(eq + 1));
    if (!v) return std::unexpected(v.error());
    if (key == "ch") {
      if (*v != 1.0 && *v != 2.0) return vorn::Fail("ch must be 1 or 2");
      fx.channels = static_cast<int>(*v);
    } else if (key == "seed") {
      // 2^64 and beyond have no seed to stand for.
      if (std::abs(*v) >= 18446744073709551616.0) return vorn::Fail("seed must lie below 2^64");
      // The sign is dropped and any fraction truncated, so seed=-5 acts like seed=5.
      fx.seed = static_cast<uint64_t>(std::abs(*v));
    } else if (key == "peak") {
      // Out-of-range values for these keys are clamped silently; only ch, seed and maxlen reject a
      // value.
      fx.peak = std::clamp(*v, 0.01, 1.0);
    } else if (key == "echo") {
      fx.echo = std::clamp(*v, 0.0, 1.0);
    } else if (key == "fb") {
      fx.fb = std::clamp(*v, 0.0, 0.9);
    } else if (key == "mix") {
      fx.mix = std::clamp(*v, 0.0, 1.0);
    } else if (key == "rev") {
      fx.rev = std::clamp(*v, 0.0, 1.0);
    } else if (key == "room") {
      fx.room = std::clamp(*v, 0.0, 1.0);
    } else if (key == "damp") {
      fx.damp = std::clamp(*v, 0.0, 0.95);
    } else if (key == "maxlen") {
      if (*v <= 0.0 || *v > 10.0) return vorn::Fail("maxlen must lie in 0..10 s");
      fx.maxlen = *v;
    } else {
      return vorn::Fail("unknown effect key '" + std::string(key) + "'");
    }
  }
  for (size_t i = 1; i < groups.size(); ++i) {
    auto layer = ParseLayer(groups[i]);
    if (!layer) return vorn::Fail("layer " + std::to_string(i) + ": " + layer.error().Text());
    fx.layers.push_back(std::move(*layer));
  }
  if (fx.layers.empty()) return vorn::Fail("effect " + fx.name + " has no layer");
  return fx;
}

// Line numbers count blank and '#' comment lines too, so a message points at the right line of the
// text; each name is checked against every effect read so far.
vorn::Result<std::vector<Effect>> ParseLibrary(std::string_view text) {
  std::vector<Effect> out;
  int number = 0;
  for (std::string_view line : Split(text, '\n')) {
    ++number;
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    auto fx = ParseEffect(line);
    if (!fx) return vorn::Fail("line " + std::to_string(number) + ": " + fx.error().Text());
    for (const Effect& other : out)
      if (other.name == fx->name)
        return vorn::Fail("line " + std::to_string(number) + ": effect " + fx->name +
                          " defined twice");
    out.push_back(std::move(*fx));
  }
  return out;
}

namespace {

// Equal-power gains of a pan position for channel c of `channels`.
double PanGain(double pan, int c, int channels) {
  // Mono always gets 1; in stereo the angle runs from 0 at pan -1 to π/2 at pan 1, and the √2
  // factor gives each channel exactly 1 at the centre, √2 to one side when panned hard.
  if (channels == 1) return 1.0;
  const double angle = (std::clamp(pan, -1.0, 1.0) + 1.0) * kPi / 4.0;
  return (c == 0 ? std::cos(angle) : std::sin(angle)) * std::sqrt(2.0);
}

// Voice uses a saw as its source; Sine and any other layer wave fall through to the sine.
Wave OscWave(LayerWave w) {
  switch (w) {
    case LayerWave::Square:
      return Wave::Square;
    case LayerWave::Saw:
    case LayerWave::Voice:
      return Wave::Saw;
    case LayerWave::Triangle:
      return Wave::Triangle;
    case LayerWave::Noise:
      return Wave::Noise;
    default:
      return Wave::Sine;
  }
}

// One repeat of a non-chime layer, mono.
std::vector<double> RenderInstance(const Layer& L, double pitchMul, uint64_t seed) {
  const double len = L.InstanceLength();
  // The sample count is truncated, so a 0.01 s instance has 441 frames.
  const size_t frames = static_cast<size_t>(len * kSampleRate);
  std::vector<double> out(frames, 0.0);
  const Adsr env{L.a, L.h, L.d, L.s, L.sl, L.r};
  const double f2 = L.f2 > 0.0 ? L.f2 : L.f;
  // Without a slide time the pitch glides over the whole instance; a negative fmi2 falls back to
  // fmi.
  const double slide = L.slide > 0.0 ? L.slide : len;
  const double fmi2 = L.fmi2 >= 0.0 ? L.fmi2 : L.fmi;
  // The modulator is seeded differently from the carrier so that the two draw different noise.
  Oscillator osc(seed), mod(seed ^ 0x5bd1e995u);
  Rng rng(seed * 31 + 7);
  Biquad lp, hp, bp, glottis;
  std::vector<Biquad> formants(L.form.size());
  // The voice's saw source is smoothed by a fixed 3500 Hz low-pass.
  glottis.Set(Biquad::Kind::Low, 3500.0, 0.6);
  double crackle = 0.0;
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double x = t / len;
    // Filter coefficients are refreshed every 32 samples, about 0.73 ms, rather than on every
    // sample; Set keeps each filter's history, so the sweep does not reset it.
    if (i % 32 == 0) {
      if (L.lp > 0.0) lp.Set(Biquad::Kind::Low, Glide(L.lp, L.lp2 > 0.0 ? L.lp2 : L.lp, x), L.lq);
      if (L.hp > 0.0) hp.Set(Biquad::Kind::High, Glide(L.hp, L.hp2 > 0.0 ? L.hp2 : L.hp, x), L.hq);
      if (L.bp > 0.0) bp.Set(Biquad::Kind::Band, Glide(L.bp, L.bp2 > 0.0 ? L.bp2 : L.bp, x), L.bq);
      for (size_t k = 0; k < formants.size(); ++k) {
        const double from = L.form[k];
        const double to = L.form2.empty() ? from : L.form2[k];
        const double fc = Glide(from, to, x);
        // A Q of fc over 60 + 30k makes formant k about 60 + 30k Hz wide, so an 800 Hz first
        // formant gets a Q of about 13.3.
        formants[k].Set(Biquad::Kind::Band, fc, fc / (60.0 + 30.0 * static_cast<double>(k)));
      }
    }
    // Glide holds x at 1, so the pitch stays at f2 once slide seconds have passed; pitchMul
    // applies this repeat's random detune.
    double freq = Glide(L.f, f2, t / slide) * pitchMul;
    // The arp factors multiply in one after another: with arp=1.5:2 and arpt=0.1, the pitch is ×1
    // until 0.1 s, ×1.5 until 0.2 s and ×3 after that.
    for (size_t k = 0; k < L.arp.size() && t >= L.arpt * static_cast<double>(k + 1); ++k)
      freq *= L.arp[k];
    // vib is a depth in semitones and vibr a rate in Hz.
    if (L.vib > 0.0) freq *= std::pow(2.0, L.vib / 12.0 * std::sin(2.0 * kPi * L.vibr * t));
    double v = 0.0;
    switch (L.wave) {
      case LayerWave::Crackle:
        // Impulses of random size arrive at an average of freq per second, and each decays by a
        // factor of 0.93 per sample.
        if (rng.Uniform() < freq / kSampleRate) crackle += rng.Signed();
        crackle *= 0.93;
        v = crackle;
        break;
      case LayerWave::Voice: {
        // The formants filter the same source in parallel, each weighted half as much as the one
        // before, and the sum is boosted by 3.
        const double src = glottis.Run(osc.Step(Wave::Saw, freq)) + 0.08 * rng.Signed();
        for (size_t k = 0; k < formants.size(); ++k)
          v += formants[k].Run(src) * std::pow(0.5, static_cast<double>(k));
        v *= 3.0;
        break;
      }
      default: {
        double pm = 0.0;
        if (L.fm > 0.0)
          pm =
              mod.Step(Wave::Sine, freq * L.fm) * Glide(L.fmi + 1e-9, fmi2 + 1e-9, x) / (2.0 * kPi);
        v = osc.Step(OscWave(L.wave), freq, L.duty, pm);
        break;
      }
    }
    if (L.lp > 0.0) v = lp.Run(v);
    if (L.hp > 0.0) v = hp.Run(v);
    // The band-pass output is multiplied by √bq, so bq = 4 doubles it.
    if (L.bp > 0.0) v = bp.Run(v) * std::sqrt(L.bq);
    // tanh saturation is divided by tanh(1 + drive), so an input of 1 still comes out as 1.
    if (L.drive > 0.0) v = std::tanh(v * (1.0 + L.drive)) / std::tanh(1.0 + L.drive);
    double amp = env.At(t) * L.vol;
    // The tremolo swings the gain between 1 and 1 - trem at tremr Hz.
    if (L.trem > 0.0) amp *= 1.0 - L.trem * 0.5 * (1.0 + std::sin(2.0 * kPi * L.tremr * t));
    out[i] = v * amp;
  }
  return out;
}

// Chimes: n short decaying pings of random pitch between f and f2, each with a
// faint inharmonic overtone, scattered over `spread` seconds and, in stereo,
// across the field.
void AddChimes(const Layer& L, uint64_t seed, size_t offset,
               std::vector<std::vector<double>>& out) {
  Rng rng(seed);
  // Without f2, the ping pitches range from f up to four times f.
  const double hi = L.f2 > 0.0 ? L.f2 : L.f * 4.0;
  const int channels = static_cast<int>(out.size());
  for (int p = 0; p < static_cast<int>(L.n); ++p) {
    const double freq = Glide(L.f, hi, rng.Uniform());
    const double start = rng.Uniform() * L.spread;
    const double amp = (0.3 + 0.7 * rng.Uniform()) * L.vol / std::sqrt(L.n);
    // A ping lasts tau·6.9 seconds, by which time exp(-t/tau) has fallen to about 0.001.
    const double tau = L.d * (0.5 + rng.Uniform()) / 6.9;
    // The pan spread around L.pan can pass ±1; PanGain clamps it.
    const double pan = L.pan + rng.Signed() * 0.8;
    const double ph = rng.Uniform();
    const size_t begin = offset + static_cast<size_t>(start * kSampleRate);
    const size_t frames = static_cast<size_t>(tau * 6.9 * kSampleRate);
    // Pings that run past the end of the buffer are cut off there.
    for (size_t i = 0; i < frames && begin + i < out[0].size(); ++i) {
      const double t = static_cast<double>(i) / kSampleRate;
      // A 0.8 ms linear onset keeps each ping from clicking.
      const double e = std::exp(-t / tau) * std::min(1.0, t / 0.0008);
      const double v = (std::sin(2.0 * kPi * (freq * t + ph)) +
                        0.35 * std::sin(2.0 * kPi * freq * 2.76 * t) * std::exp(-t / (tau * 0.4))) *
                       e * amp;
      for (int c = 0; c < channels; ++c) out[c][begin + i] += v * PanGain(pan, c, channels);
    }
  }
}

void AddLayer(const Layer& L, uint64_t seed, std::vector<std::vector<double>>& out) {
  const int channels = static_cast<int>(out.size());
  // Detune comes from its own generator, so it does not disturb the per-repeat seeds.
  Rng jitter(seed ^ 0x9e3779b9u);
  for (int k = 0; k < static_cast<int>(L.rep); ++k) {
    // Each repeat k has its own seed and starts at t0 + k·gap.
    const uint64_t s = seed + static_cast<uint64_t>(k) * 7919u;
    const size_t offset =
        static_cast<size_t>((L.t0 + L.gap * static_cast<double>(k)) * kSampleRate);
    if (L.wave == LayerWave::Chimes) {
      AddChimes(L, s, offset, out);
      continue;
    }
    // rnd is the largest random detune in semitones, drawn once per repeat.
    const double pitchMul = std::pow(2.0, L.rnd * jitter.Signed() / 12.0);
    const bool wide = L.wide > 0.0 && channels == 2;
    const std::vector<double> mono = RenderInstance(L, pitchMul, s);
    // When wide is set in stereo, the right channel gets a second render with another seed and the
    // same pitch, so its noise differs from the left.
    const std::vector<double> right = wide ? RenderInstance(L, pitchMul, s ^ 0xabcdefu) : mono;
    for (int c = 0; c < channels; ++c) {
      const std::vector<double>& src = c == 1 ? right : mono;
      const double g = PanGain(L.pan, c, channels);
      for (size_t i = 0; i < src.size() && offset + i < out[c].size(); ++i)
        out[c][offset + i] += src[i] * g;
    }
  }
}

// Keeps one delay line per channel; the dry signal stays, and each tap is added at mix and fed
// back at fb.
void AddEcho(const Effect& fx, std::vector<std::vector<double>>& ch) {
  const size_t delay = static_cast<size_t>(fx.echo * kSampleRate);
  // An echo below one sample, about 22.7 µs, or a zero mix leaves the sound unchanged.
  if (delay == 0 || fx.mix <= 0.0) return;
  const int channels = static_cast<int>(ch.size());
  std::vector<std::vector<double>> line(channels, std::vector<double>(delay, 0.0));
  size_t pos = 0;
  for (size_t i = 0; i < ch[0].size(); ++i) {
    std::vector<double> tap(channels);
    for (int c = 0; c < channels; ++c) tap[c] = line[c][pos];
    for (int c = 0; c < channels; ++c) {
      // In stereo the repeats bounce from side to side.
      const double back = tap[channels == 2 ? 1 - c : c];
      line[c][pos] = ch[c][i] + back * fx.fb;
      ch[c][i] += tap[c] * fx.mix;
    }
    pos = (pos + 1) % delay;
  }
}

}  // namespace

Audio RenderEffect(const Effect& fx) {
  double end = 0.0;
  for (const Layer& L : fx.layers) end = std::max(end, L.End());
  if (fx.echo > 0.0 && fx.mix > 0.0)
    end += fx.echo * std::log(0.001) / std::log(std::max(fx.fb, 0.05));
  if (fx.rev > 0.0) end += 0.6 + 1.8 * fx.room;
  end = std::min(end, fx.maxlen);
  const size_t frames = static_cast<size_t>(end * kSampleRate);
  Audio audio;
  audio.channels.assign(static_cast<size_t>(fx.channels), std::vector<double>(frames, 0.0));
  for (size_t i = 0; i < fx.layers.size(); ++i)
    AddLayer(fx.layers[i], fx.seed * 1000003u + i * 104729u, audio.channels);
  AddEcho(fx, audio.channels);
  for (int c = 0; c < fx.channels; ++c) {
    auto& ch = audio.channels[static_cast<size_t>(c)];
    if (fx.rev > 0.0) {
      // The right channel's delay lines are 23 samples longer than the left's.
      Reverb rv(fx.room, fx.damp, c * 23);
      for (double& v : ch) v += rv.Run(v) * fx.rev;
    }
    Biquad dc;
    // A 25 Hz high-pass on every channel removes any constant offset before normalizing.
    dc.Set(Biquad::Kind::High, 25.0, 0.707);
    for (double& v : ch) v = dc.Run(v);
  }
  // Normalizing after echo and reverb makes the final mix reach the peak; the fade below only
  // lowers samples.
  audio.Normalize(fx.peak);
  // Drop the inaudible tail and fade the cut out; a sound cut short by its
  // maximum length gets a longer fade.
  size_t last = 0;
  // Each channel is scanned backwards only as far as the latest audible sample found so far, so
  // last ends one past the latest sample above 3e-4 in any channel.
  for (const auto& ch : audio.channels)
    for (size_t i = ch.size(); i-- > last;)
      if (std::abs(ch[i]) > 3e-4) {
        last = i + 1;
        break;
      }
  // If nothing was trimmed, the sound still sounds at the cut, so it fades over 1/8 s (5512
  // samples); otherwise over 1/200 s (220 samples); the fade is never longer than what remains.
  const size_t fade = std::min<size_t>(last, last == frames ? kSampleRate / 8 : kSampleRate / 200);
  for (auto& ch : audio.channels) {
    ch.resize(last);
    // The final sample is multiplied by 0 and earlier samples by i/fade, rising toward 1.
    for (size_t i = 0; i < fade; ++i)
      ch[last - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
  }
  return audio;
}

}  // namespace soundgen
