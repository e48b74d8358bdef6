// test-label: concurrency
#include "trelo/class/fonts.h"

#include <gtest/gtest.h>

#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/class/soundfonts.h"

namespace trelo::class_ {
namespace {

// The managers set by the first scene's task are the ones every later task
// reads, with the fonts filed in them.
TEST(SharedFonts, SetOnceReadFromOtherTasks) {
  EXPECT_EQ(SoundFonts(), nullptr);
  EXPECT_EQ(Fonts(), nullptr);
  task::Done made;
  task::Spawn([&made] {
    auto m = vorn::audio::NewSoundFontManager();
    m->NewFont("game", tresk::font::New());
    SetSoundFonts(m);
    auto f = vorn::render::NewFontManager();
    (void)f->NewFont("menu", vorn::render::FontGenerator{.Size = 20});
    SetFonts(f);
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
      const auto f = Fonts();
      if (m && m->Get("def") && m->Get("game") && !m->Get("music") && f && f->Get("def") &&
          f->Get("menu")) {
        found.fetch_add(1);
      }
      wg.Done();
    });
  }
  wg.Wait();
  EXPECT_EQ(found.load(), readers);
}

}  // namespace
}  // namespace trelo::class_
