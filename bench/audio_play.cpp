// Play of one second of 16-bit stereo through a font holding the positional
// filter: the two copies, the filter and the hand-off to the device, against
// a plain copy of the same bytes as the yardstick.
// bench-deps: vorn_audio platform_audio
#include <benchmark/benchmark.h>

#include <cstring>

#include "platform/audio/device.h"
#include "vorn/audio/audio.h"
#include "vorn/audio/pos.h"

namespace {

using namespace vorn;

std::shared_ptr<audio::Data> oneSecond() {
  tresk::audio::Encoding e;
  e.SampleRate = 44100;
  e.Channels = 2;
  e.Bits = 16;
  e.Data.resize(4 * 44100);
  for (std::size_t i = 0; i < e.Data.size(); ++i) e.Data[i] = static_cast<std::uint8_t>(i * 13);
  return *tresk::audio::EncodeBytes(std::move(e));
}

void BM_PlayThroughPosFilter1s(benchmark::State& state) {
  auto dev = std::make_shared<platform::audio::Offline>();
  tresk::audio::UseDevice(dev);
  auto ears = std::make_shared<audio::Ears>(
      audio::Ears{physics::NewCell(100), physics::NewCell(100), 320, 500});
  auto font = tresk::font::New();
  font->Filter({audio::PosFilter(ears)});
  auto sound = audio::New(font, oneSecond(), physics::NewCell(-60), physics::NewCell(100));
  for (auto _ : state) {
    auto h = sound->Play();
    benchmark::DoNotOptimize(h->Recv());
    state.PauseTiming();
    sound->Stop();
    dev->Render(1);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PlayThroughPosFilter1s)->Unit(benchmark::kMicrosecond);

void BM_CopyBytes1s(benchmark::State& state) {
  std::vector<std::uint8_t> src(4 * 44100, 7);
  for (auto _ : state) {
    std::vector<std::uint8_t> dst(src.size());
    std::memcpy(dst.data(), src.data(), src.size());
    benchmark::DoNotOptimize(dst.data());
  }
}
BENCHMARK(BM_CopyBytes1s)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
