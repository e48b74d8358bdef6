// test-label: concurrency
#include "trelo/scenes/levelscenes.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <thread>
#include <vector>

#include "testing/audio.h"
#include "trelo/class/labels.h"
#include "trelo/class/soundfonts.h"
#include "trelo/scenes/scenes.h"
#include "trelo/tile/fixture_test.h"
#include "tresk/font/font.h"
#include "vorn/audio/audio.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/physics/vector.h"

namespace trelo::scenes {
namespace {

namespace collision = vorn::collision;

TEST(LevelInput, FourIntegersOrTheDefaults) {
  using List = std::vector<std::int64_t>;
  // Every case passes chosen type 3 and the weights {2, 1, 1, 0}, so the type and weights expected
  // on fallback come from those arguments.
  const struct {
    const char* name;
    std::any input;
    std::int64_t size, time, type, count;
  } cases[] = {
      {"a truck's offer", List{7, 6000, 2, 9}, 7, 6000, 2, 9},
      {"a level time of 0", List{5, 0, 1, 3}, 5, 0, 1, 3},
      {"no input", std::any{}, 4, 6000, 3, 1},
      {"a hub ended by the console", List{0, 6000, 3, 0}, 4, 6000, 3, 1},
      {"a negative size", List{-2, 6000, 1, 4}, 4, 6000, 3, 1},
      {"too short", List{7, 6000, 2}, 4, 6000, 3, 1},
      {"another shape", std::vector<double>{7, 6000, 2, 9}, 4, 6000, 3, 1},
  };
  for (const auto& c : cases) {
    // The weights are passed through unchanged in every case, whether or not the input was used.
    const auto in = readLevelInput(c.input, 3, {2, 1, 1, 0});
    EXPECT_EQ(in.Size, c.size) << c.name;
    EXPECT_EQ(in.LevelTime, c.time) << c.name;
    EXPECT_EQ(in.LevelType, c.type) << c.name;
    EXPECT_EQ(in.EnemyCount, c.count) << c.name;
    EXPECT_EQ(in.EnemyFreq, (std::vector<double>{2, 1, 1, 0})) << c.name;
  }
  // Only an empty weight list is replaced, by equal weights for all four kinds.
  EXPECT_EQ(readLevelInput({}, 1, {}).EnemyFreq, (std::vector<double>{1, 1, 1, 1}));
}

TEST(LevelChoice, TrucksHitInOneFrameChooseTheFirstWholly) {
  for (int round = 0; round < 20; ++round) {
    // Cleared each round so that any truck can be the first to win.
    nextSize = 0;
    std::vector<vorn::event::Bindable> trucks;
    for (std::int64_t i = 1; i <= 8; ++i) {
      // Every value of truck i carries i.
      trucks.push_back(SetLevelSelect(i, 10 + i, 20 + i, 30 + i,
                                      {static_cast<double>(i), 0, 0, static_cast<double>(i)}));
    }
    std::atomic<bool> go{false};
    std::vector<std::thread> ts;
    for (auto& t : trucks) {
      ts.emplace_back([&] {
        while (!go) std::this_thread::yield();
        t(0, std::any{});
      });
    }
    go = true;
    for (auto& t : ts) t.join();
    // Under the writers' lock every value must carry the same i as the winning size.
    std::lock_guard lock(levelChoiceMu);
    const std::int64_t i = nextSize.load();
    ASSERT_GE(i, 1);
    EXPECT_EQ(bonus, 10 + i);
    EXPECT_EQ(levelType, 20 + i);
    EXPECT_EQ(nextEnemyCount, 30 + i);
    EXPECT_EQ(enemyFreq,
              (std::vector<double>{static_cast<double>(i), 0, 0, static_cast<double>(i)}));
  }
  // Leaves the shared choice cleared for other tests.
  nextSize = 0;
}

class TruckTest : public tile::TileTest {};

TEST_F(TruckTest, ATruckIsFloorOnTopAndWallBelow) {
  const auto t = NewTruck(304);
  ASSERT_TRUE(t->R);
  // For y 304: int(304 + 16) + 32 = 352.
  EXPECT_EQ(t->R->GetLayer(), 304 + 16 + 32);
  const auto id = static_cast<const vorn::event::CID&>(*t);
  // (90, 306) lies in the truck's upper half (y 304 to 320), which is floor only.
  const auto top =
      collision::HitLabel(collision::NewUnassignedSpace(90, 306, 2, 2), class_::FloorLabel);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->GetCID(), id);
  EXPECT_FALSE(
      collision::HitLabel(collision::NewUnassignedSpace(90, 306, 2, 2), class_::WallLabel));
  // (90, 326) lies in the lower half (y 320 to 336), the wall space.
  const auto low =
      collision::HitLabel(collision::NewUnassignedSpace(90, 326, 2, 2), class_::WallLabel);
  ASSERT_TRUE(low);
  EXPECT_EQ(low->GetCID(), id);
}

// The scenes' listener: a positioned sound of the "game" font is panned by
// where it lies across from the listener (fully to one side 320 px away) and
// fades with its distance (silent at 500 px); the listener's moves count.
TEST(Listener, WorldSoundsAreHeardFromTheListenersPlace) {
  testing_support::OfflineDevice();
  auto fonts = vorn::audio::NewSoundFontManager();
  fonts->NewFont("game", tresk::font::New());
  class_::SetSoundFonts(fonts);
  auto listener = vorn::physics::NewVector(300, 320);
  HearFrom(listener);
  struct Case {
    const char* what;
    double x, y;               // the sound's place
    std::int16_t left, right;  // what one frame of a {1000, 1000} sound becomes
  };
  // Loudness falls linearly to 500 px: 160 px gives 1 - 160/500 = 0.68, split 340 and 680 at half
  // pan; 400 px gives 0.2, all on the left.
  const Case cases[] = {
      {"at the listener", 300, 320, 1000, 1000},
      {"160 px to the right: half right, 0.68 loud", 460, 320, 340, 680},
      {"320 px to the right: fully right, 0.36 loud", 620, 320, 0, 360},
      {"400 px to the left: fully left, 0.2 loud", -100, 320, 200, 0},
      {"300 px above: centred, 0.4 loud", 300, 20, 400, 400},
      {"500 px below: silent", 300, 820, 0, 0},
  };
  const auto heard = [&](double x, double y) {
    auto s = vorn::audio::New(fonts->Get("game"), testing_support::Stereo({1000, 1000}),
                              vorn::physics::NewCell(x), vorn::physics::NewCell(y));
    // Playing must not fail; the frame is then taken from the offline device.
    EXPECT_FALSE(s->Play()->Recv()->has_value());
    return testing_support::OfflineDevice().Render(1);
  };
  for (const auto& c : cases) {
    EXPECT_EQ(heard(c.x, c.y), (std::vector<std::int16_t>{c.left, c.right})) << c.what;
  }
  // Moving the listener onto the sound must restore full, centred volume.
  listener.SetPos(620, 320);
  EXPECT_EQ(heard(620, 320), (std::vector<std::int16_t>{1000, 1000}))
      << "the listener moved to the sound";
  // Restores the shared sound fonts for other tests.
  class_::SetSoundFonts(nullptr);
}

}  // namespace
}  // namespace trelo::scenes
