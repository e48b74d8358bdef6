// test-label: concurrency
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio/device.h"
#include "task/signal.h"
#include "task/spawn.h"
#include "tresk/audio/filter/filter.h"
#include "tresk/font/font.h"

namespace tresk::font {
namespace {

platform::audio::Offline& device() {
  static auto dev = [] {
    auto d = std::make_shared<platform::audio::Offline>();
    audio::UseDevice(d);
    return d;
  }();
  return *dev;
}

std::shared_ptr<audio::FullAudio> stereo(const std::vector<std::int16_t>& s) {
  device();
  audio::Encoding e;
  e.SampleRate = 44100;
  e.Channels = 2;
  e.Bits = 16;
  e.Data.resize(s.size() * 2);
  std::memcpy(e.Data.data(), s.data(), e.Data.size());
  return *audio::EncodeBytes(std::move(e));
}

// Plays, filter changes and stops from several tasks at once.
TEST(Audio, ConcurrentPlaysAndFilterChanges) {
  auto f = New();
  Audio a(f, stereo({1, 2, 3, 4}));
  task::WaitGroup wg;
  for (int t = 0; t < 4; ++t) {
    wg.Add();
    task::Spawn([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (t == 0) f->Filter({audio::filter::Volume(0.5 + i % 2)});
        a.Play();
        a.Stop();
      }
      wg.Done();
    });
  }
  for (int i = 0; i < 50; ++i) device().Render(64);
  wg.Wait();
  device().Render(64);
}

}  // namespace
}  // namespace tresk::font
