// test-label: concurrency
#include <gtest/gtest.h>

#include "testing/audio.h"
#include "testing/bus.h"
#include "trelo/class/soundfonts.h"
#include "trelo/scenes/countdown.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"

namespace trelo::scenes {
namespace {

namespace event = vorn::event;

using NoMusicTest = testing_support::BusFixture;

// Nothing is loaded into this program's sound cache: every switch finds its
// track missing, logs it and leaves the level without music, and the alert
// runs on all the same.
TEST_F(NoMusicTest, MissingTracksLeaveNoMusicAndTheAlertRunsOn) {
  testing_support::OfflineDevice();
  auto sounds = vorn::audio::NewSoundFontManager();
  sounds->NewFont("music", tresk::font::New());
  class_::SetSoundFonts(sounds);
  vorn::render::SetDrawStack({vorn::render::NewHeap(false), vorn::render::NewHeap(false),
                              vorn::render::NewHeap(false), vorn::render::NewHeap(true)});

  StartCountdowns(6000);
  EXPECT_EQ(Music(), nullptr);
  event::GlobalBind(alertHandler, "Alert");
  event::Settle();
  event::CurrentBus()->TriggerBack("Alert", std::vector<double>{0, 0})->Recv();
  EXPECT_EQ(alertCountdown, 499);
  EXPECT_EQ(Music(), nullptr);
  EndCountdowns();  // stopping no music is fine
  EndCountdowns();
  EXPECT_EQ(Music(), nullptr);
  EXPECT_EQ(testing_support::OfflineDevice().Voices(), 0u);
}

}  // namespace
}  // namespace trelo::scenes
