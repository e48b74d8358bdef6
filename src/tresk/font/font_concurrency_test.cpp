// test-label: concurrency
#include <gtest/gtest.h>

#include <cstring>

#include "platform/audio/device.h"
#include "task/signal.h"
#include "task/spawn.h"
#include "testing/audio.h"
#include "tresk/audio/filter/filter.h"
#include "tresk/font/font.h"

namespace tresk::font {
namespace {

using testing_support::OfflineDevice;
using testing_support::Stereo;

// Plays, filter changes and stops from several tasks at once.
TEST(Audio, ConcurrentPlaysAndFilterChanges) {
  auto f = New();
  Audio a(f, Stereo({1, 2, 3, 4}));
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
  for (int i = 0; i < 50; ++i) OfflineDevice().Render(64);
  wg.Wait();
  OfflineDevice().Render(64);
}

}  // namespace
}  // namespace tresk::font
