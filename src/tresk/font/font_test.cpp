/*
 * Tests a font's filter list and the Audio made from that font: each play runs the font's current
 * filters on a copy of the sound and renders through the offline device, and a failing filter's
 * error is reported instead of a play.
 */
#include "tresk/font/font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "platform/audio/device.h"
#include "testing/audio.h"
#include "tresk/audio/filter/filter.h"

namespace tresk::font {
namespace {

using testing_support::GrowthOverPlays;
using testing_support::kMeasurableMemory;
using testing_support::OfflineDevice;
using testing_support::Stereo;

// Waits on the handoff and unwraps what it delivers; an empty result means the play raised no
// error.
std::optional<vorn::Error> outcome(const audio::PlayHandoff& h) {
  return *h->Recv();
}

TEST(Font, FilterReplacesTheList) {
  auto f = New();
  EXPECT_TRUE(f->Filters()->empty());
  auto a = audio::filter::Volume(0.5);
  auto b = audio::filter::LoopOn();
  f->Filter({a});
  // A second Filter call replaces the list rather than appending to it, so only b remains.
  f->Filter({b});
  ASSERT_EQ(f->Filters()->size(), 1u);
  EXPECT_EQ(f->Filters()->front(), b);
}

TEST(Audio, PlaysAFilteredCopyAndKeepsItsBytes) {
  auto f = New();
  f->Filter({audio::filter::Volume(0.5)});
  auto sound = Stereo({1000, -1000});
  Audio a(f, sound);
  EXPECT_FALSE(outcome(a.Play()).has_value());
  EXPECT_EQ(OfflineDevice().Render(1), (std::vector<std::int16_t>{500, -500}));
  // The sound's own first byte is still the low byte of 1000, so the volume was applied to a copy,
  // not to the stored bytes.
  EXPECT_EQ(a.Sound()->GetData()->at(0), 1000 & 0xFF);
  f->Filter({audio::filter::Volume(2)});
  EXPECT_FALSE(outcome(a.Play()).has_value());
  // The new list applies from the next play on, and to the unscaled bytes: 1000 times 2, not 500
  // times 2.
  EXPECT_EQ(OfflineDevice().Render(1), (std::vector<std::int16_t>{2000, -2000}));
}

TEST(Audio, AFailingFilterStopsThePlay) {
  auto f = New();
  // Fails the way the positional filter does on a sound without position.
  class Failing final : public audio::Filter {
   public:
    audio::Outcome Apply(std::shared_ptr<audio::Audio> s) override {
      return {s, vorn::Error("Unsupported filters: Pos ")};
    }
  };
  f->Filter({std::make_shared<Failing>()});
  Audio a(f, Stereo({1, 1}));
  auto err = outcome(a.Play());
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->Text(), "Unsupported filters: Pos ");
  EXPECT_EQ(OfflineDevice().Voices(), 0u);
  // No copy is playing after the failed play, so Stop has nothing to report.
  EXPECT_FALSE(a.Stop().has_value());
}

TEST(Audio, StopStopsTheLastCopy) {
  auto f = New();
  f->Filter({audio::filter::LoopOn()});
  Audio a(f, Stereo({3, 3}));
  // Stopping before any play is not an error.
  EXPECT_FALSE(a.Stop().has_value());
  EXPECT_FALSE(outcome(a.Play()).has_value());
  // The one-frame sound loops, so two rendered frames repeat it.
  EXPECT_EQ(OfflineDevice().Render(2), (std::vector<std::int16_t>{3, 3, 3, 3}));
  EXPECT_FALSE(a.Stop().has_value());
  EXPECT_EQ(OfflineDevice().Render(1), (std::vector<std::int16_t>{0, 0}));
}

TEST(Audio, ManyPlaysKeepMemoryFlat) {
  auto f = New();
  f->Filter({audio::filter::Volume(0.9)});
  Audio a(f, Stereo(std::vector<std::int16_t>(2 * 4410, 100)));  // 0.1 s
  auto playOnce = [&] {
    ASSERT_FALSE(outcome(a.Play()).has_value());
    OfflineDevice().Render(4410);
  };
  if (!kMeasurableMemory) GTEST_SKIP() << "memory held in quarantine";
  EXPECT_LT(GrowthOverPlays(playOnce), 20u * 1024 * 1024);
}

}  // namespace
}  // namespace tresk::font
