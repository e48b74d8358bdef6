// What the player's tests share: the game's images from the archive, a
// fresh scene with the characters' controllable delay clock, recording
// sound channels in place of the player's, a firing channel that takes
// every shot, a recorder of bus events, a recorder of view moves, and the
// key state released after every test.
#pragma once

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "trelo/characters/fixture_test.h"
#include "trelo/characters/player/player.h"
#include "trelo/packaged/test_support.h"
#include "trelo/tools/firearms/fixture_test.h"
#include "vorn/event/bus.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/input.h"
#include "vorn/render/loader.h"

namespace trelo::characters::player {

using tools::firearms::testing::Recorder;
using tools::firearms::testing::TestChannel;

using testing_support::LoadPackagedImages;

// The request numbers a test channel took.
inline std::vector<std::int64_t> requests(const TestChannel& ch) {
  std::vector<std::int64_t> out;
  for (const auto& s : ch.Got()) out.push_back(s->GetIndex());
  return out;
}

inline const char* const testKeys[] = {"W",         "A",           "S",         "D",
                                       "LeftShift", "LeftControl", "LeftMouse", "I"};

class PlayerTest : public CharacterTest {
 protected:
  static void SetUpTestSuite() {
    CharacterTest::SetUpTestSuite();
    LoadPackagedImages();
  }
  void SetUp() override {
    CharacterTest::SetUp();
    for (const char* k : testKeys) vorn::setUp(k);
    inventoryHeldOut.store(false);
    SetScreenFunc([st = screens_](std::int64_t x, std::int64_t y) {
      std::lock_guard g(st->mu);
      st->got.emplace_back(x, y);
    });
    tools::firearms::FiringCh.store(firing.Chan());
  }
  void TearDown() override {
    for (const char* k : testKeys) vorn::setUp(k);
    SetScreenFunc(nullptr);
    tools::firearms::FiringCh.store(nullptr);
    CharacterTest::TearDown();
  }

  // A new player with the test channels, at (x, y).
  PlayerPtr newPlayer(double x = 100, double y = 100) {
    auto p = NewPlayer();
    p->footSoundCh = foot.Chan();
    p->hitSoundCh = hit.Chan();
    p->outOfAmmoCh = nope.Chan();
    p->lockedDoorCh = locked.Chan();
    p->SetPosition(x, y);
    return p;
  }

  // A player in mode "Normal", its bindings applied.
  PlayerPtr normalPlayer(double x = 100, double y = 100) {
    auto p = newPlayer(x, y);
    p->rappelStep.store(-1);
    p->SetAnimation("standRT");
    p->SetMode("Normal");
    vorn::event::Settle();
    return p;
  }

  // One frame of the frame handler, run on the test's task.
  static void frame(const PlayerPtr& p, int n = 1) {
    for (int i = 0; i < n; ++i) enter(CID(p->id), std::int64_t{i});
  }

  // Waits until a test channel has taken n requests.
  static bool took(const TestChannel& ch, std::size_t n) {
    return testing_support::Eventually([&] { return ch.Got().size() >= n; });
  }

  std::vector<std::pair<std::int64_t, std::int64_t>> screens() {
    std::lock_guard g(screens_->mu);
    return screens_->got;
  }

  struct screenLog {
    std::mutex mu;
    std::vector<std::pair<std::int64_t, std::int64_t>> got;
  };
  std::shared_ptr<screenLog> screens_ = std::make_shared<screenLog>();
  TestChannel foot, hit, nope, locked, firing;
  Recorder rec;
};

}  // namespace trelo::characters::player
