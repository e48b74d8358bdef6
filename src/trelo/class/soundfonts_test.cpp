// test-label: concurrency
#include "trelo/class/soundfonts.h"

#include <gtest/gtest.h>

#include "task/signal.h"
#include "task/spawn.h"

namespace trelo::class_ {
namespace {

// The manager set by the first scene's task is the one every later task
// reads, with the fonts filed in it.
TEST(SoundFonts, SetOnceReadFromOtherTasks) {
  EXPECT_EQ(SoundFonts(), nullptr);
  task::Done made;
  task::Spawn([&made] {
    auto m = vorn::audio::NewSoundFontManager();
    m->NewFont("game", tresk::font::New());
    SetSoundFonts(m);
    made.Fire();
  });
  made.Wait();
  constexpr int readers = 8;
  task::WaitGroup wg;
  wg.Add(readers);
  std::atomic<int> found{0};
  for (int i = 0; i < readers; ++i) {
    task::Spawn([&] {
      const auto m = SoundFonts();
      if (m && m->Get("def") && m->Get("game") && !m->Get("music")) found.fetch_add(1);
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(found.load(), readers);
}

}  // namespace
}  // namespace trelo::class_
