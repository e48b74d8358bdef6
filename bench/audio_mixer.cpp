// The output mixer: 32 playing voices mixed into 1024 frames of 16-bit
// stereo, against SDL_MixAudioFormat doing the same summing.
// bench-deps: platform_audio SDL2::SDL2
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <vector>

#include "platform/audio/mixer.h"

namespace {

// Each frame is one left and one right 16-bit sample, 4 bytes, so one mix is 1024 * 4 = 4096 bytes
// in both benchmarks.
constexpr int kVoices = 32;
constexpr int kFrames = 1024;

// One second of 16-bit stereo at 44.1 kHz is 4 * 44100 = 176400 bytes. i * 7 + seed wraps at 256,
// and the seed shifts the pattern so each voice differs.
std::vector<std::uint8_t> voiceBytes(int seed) {
  std::vector<std::uint8_t> b(4 * 44100);
  for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
  return b;
}

void BM_Mixer32Voices(benchmark::State& state) {
  auto mixer = std::make_shared<platform::audio::Mixer>(44100);
  platform::audio::WaveFormat f;
  f.Channels = 2;
  f.SamplesPerSec = 44100;
  f.BitsPerSample = 16;
  // BlockAlign is channels times bytes per sample (2 * 2 = 4), and AvgBytesPerSec is that times
  // the rate.
  f.BlockAlign = 4;
  f.AvgBytesPerSec = 4 * 44100;
  std::vector<std::shared_ptr<platform::audio::Buffer>> voices;
  for (int v = 0; v < kVoices; ++v) {
    // Looping playback keeps every voice supplying samples on every iteration. The voices vector
    // holds each buffer for the whole loop.
    auto b = mixer->Create(f, voiceBytes(v));
    (*b)->Play(platform::audio::PlayLooping);
    voices.push_back(*b);
  }
  std::vector<std::int16_t> out(2 * kFrames);
  for (auto _ : state) {
    mixer->Mix(out.data(), kFrames);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_Mixer32Voices)->Unit(benchmark::kMicrosecond);

void BM_SDLMixAudioFormat32Voices(benchmark::State& state) {
  std::vector<std::vector<std::uint8_t>> voices;
  for (int v = 0; v < kVoices; ++v) voices.push_back(voiceBytes(v));
  std::vector<std::uint8_t> out(4 * kFrames);
  std::size_t pos = 0;
  for (auto _ : state) {
    // SDL_MixAudioFormat adds into its destination, so the output is zeroed each pass and every
    // voice is summed onto silence.
    std::fill(out.begin(), out.end(), 0);
    for (auto& v : voices) {
      SDL_MixAudioFormat(out.data(), v.data() + pos, AUDIO_S16SYS, 4 * kFrames, SDL_MIX_MAXVOLUME);
    }
    // Advances by one 4096-byte block and wraps below 176400 - 4096 = 172304, so pos + 4096 never
    // passes a voice's last byte.
    pos = (pos + 4 * kFrames) % (voices[0].size() - 4 * kFrames);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_SDLMixAudioFormat32Voices)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
