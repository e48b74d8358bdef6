// test-label: concurrency
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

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

// Plays, filter changes and stops from several tasks at once. Every play
// starts; afterwards the font holds the last list set, and once the device
// has mixed on no copy still plays (the sound is two frames long and never
// loops).
TEST(Audio, ConcurrentPlaysAndFilterChanges) {
  auto f = New();
  Audio a(f, Stereo({1, 2, 3, 4}));
  std::shared_ptr<audio::Filter> last;  // written by task 0 only, read after wg.Wait
  std::atomic<int> failedPlays{0};
  task::WaitGroup wg;
  for (int t = 0; t < 4; ++t) {
    wg.Add();
    task::Spawn([&, t] {
      std::vector<audio::PlayHandoff> plays;
      for (int i = 0; i < 50; ++i) {
        if (t == 0) {
          last = audio::filter::Volume(0.5 + i % 2);
          f->Filter({last});
        }
        plays.push_back(a.Play());
        a.Stop();
      }
      // A play starts on a task of its own: wait until each has started.
      for (const auto& p : plays) {
        const auto outcome = p->Recv();
        if (!outcome || *outcome) failedPlays.fetch_add(1);
      }
      wg.Done();
    });
  }
  for (int i = 0; i < 50; ++i) OfflineDevice().Render(64);
  wg.Wait();
  EXPECT_EQ(failedPlays.load(), 0);
  ASSERT_EQ(f->Filters()->size(), 1u);
  EXPECT_EQ(f->Filters()->front(), last);
  OfflineDevice().Render(64);
  EXPECT_EQ(OfflineDevice().Voices(), 0u);
}

}  // namespace
}  // namespace tresk::font
