// test-label: unit
#include "trelo/effects/thrown.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "task/spawn.h"
#include "testing/world.h"
#include "trelo/class/labels.h"
#include "trelo/class/soundfonts.h"
#include "vorn/alg/numeric.h"
#include "vorn/audio/audio.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"
#include "vorn/render/sprite.h"

namespace trelo::effects {
namespace {

namespace c = class_;
namespace collision = vorn::collision;

class ThrownTest : public testing_support::WorldFixture {
 protected:
  void SetUp() override {
    WorldFixture::SetUp();
    // A "game" font without "Bounce_1.wav" loaded: the bounce channel cannot
    // be made.
    auto fonts = vorn::audio::NewSoundFontManager();
    fonts->NewFont("game", vorn::audio::DefFont);
    c::SetSoundFonts(fonts);
  }

  // Launches from (x1, y1) toward (x2, y2) with the given life, recording
  // every effect call.
  std::shared_ptr<Thrown> launch(double x1, double y1, double x2, double y2,
                                 std::int64_t life = 240) {
    return NewThrown(
        x1, y1, x2, y2, vorn::render::NewColorBox(4, 4, {}),
        [this](double x, double y) {
          effects_.push_back({x, y});
        },
        life);
  }

  // Runs the handler until the effect has run (at most limit runs); answers
  // the runs made and the number of runs that moved the object.
  std::pair<int, int> runToEnd(const std::shared_ptr<Thrown>& t, int limit = 1000) {
    int runs = 0, moves = 0;
    while (effects_.empty() && runs < limit) {
      const double x = t->x, y = t->y;
      thrownEnter(t->CID, {});
      ++runs;
      if (effects_.empty() && (t->x != x || t->y != y)) ++moves;
    }
    return {runs, moves};
  }

  struct at {
    double x, y;
  };
  std::vector<at> effects_;
};

TEST_F(ThrownTest, OpenFloorFlightsEndWhereTheObjectRests) {
  struct flight {
    const char* name;
    double x2, y2;
    int moves;
    double distance;
  };
  const double off10 = 100 * std::tan(10.0 * M_PI / 180);
  const flight cases[] = {
      {"45 degrees", 200, 200, 68, 174.5},
      {"10 degrees off vertical", 100 + off10, 200, 41, 158},
      {"1.2 degrees off the x axis", 200, 100 + 100 * std::tan(1.2 * M_PI / 180), 0, 0},
      {"1.2 degrees off the y axis", 100 - 100 * std::tan(1.2 * M_PI / 180), 0, 0, 0},
      {"straight left", 0, 100, 0, 0},
      {"the launch point", 100, 100, 0, 0},
  };
  for (const auto& f : cases) {
    SCOPED_TRACE(f.name);
    effects_.clear();
    auto t = launch(100, 100, f.x2, f.y2);
    const auto [runs, moves] = runToEnd(t);
    EXPECT_EQ(runs, 241);
    EXPECT_EQ(moves, f.moves);
    ASSERT_EQ(effects_.size(), 1u);
    const double dist = std::hypot(effects_[0].x - 100, effects_[0].y - 100);
    EXPECT_NEAR(dist, f.distance, 0.5);
    // Gone: no registration, the space out of the tree, the image undrawn.
    EXPECT_EQ(t->CID.E(), nullptr);
    EXPECT_EQ(collision::DefTree()->Size(), 0);
    EXPECT_EQ(t->r->GetLayer(), vorn::render::UndrawnLayer);
  }
}

TEST_F(ThrownTest, LaunchAndFlightLayers) {
  auto t = launch(50, 70.7, 50, 300);
  EXPECT_EQ(t->r->GetLayer(), 70 + 48);
  EXPECT_EQ(collision::DefTree()->Size(), 0) << "filed only by the first move";
  EXPECT_NEAR(t->dx, 0, 1e-12);
  EXPECT_NEAR(t->dy, 9, 1e-12);
  EXPECT_EQ(t->space->GetLabel(), c::ThrownLabel);
  EXPECT_EQ(t->space->GetCID(), 0);
}

// A picture that lets a logic frame run the first time the launch places
// it, as a frame of the running game may at any moment of a throw made on a
// mouse-event task.
class thrownFrameAtPlacing : public vorn::render::Sprite {
 public:
  thrownFrameAtPlacing() : Sprite(0, 0, vorn::render::NewColorBox(4, 4, {})->GetRGBA()) {}
  void SetPos(double x, double y) override {
    if (!placed_.exchange(true)) {
      vorn::event::Settle();
      vorn::event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv();
    }
    Sprite::SetPos(x, y);
  }

 private:
  std::atomic<bool> placed_{false};
};

// The frame handler starts only once the object is whole: a frame that runs
// during the launch finds nothing to move.
TEST_F(ThrownTest, AFrameDuringTheLaunchFindsNoHalfMadeObject) {
  auto t = NewThrown(
      40, 50, 140, 150, std::make_shared<thrownFrameAtPlacing>(), [](double, double) {}, 240);
  EXPECT_EQ(t->life, 240);
  EXPECT_EQ(t->x, 40);
  EXPECT_EQ(t->y, 50);
  EXPECT_NE(t->space, nullptr);
  EXPECT_EQ(t->decel, ThrownDecel);
  // The next frame moves it as the first.
  vorn::event::Settle();
  vorn::event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv();
  EXPECT_EQ(t->life, 239);
  EXPECT_NEAR(t->x, 40 + ThrownSpeed * std::sin(std::atan2(100.0, 100.0)), 1e-12);
  EXPECT_NEAR(t->y, 50 + ThrownSpeed * std::cos(std::atan2(100.0, 100.0)), 1e-12);
}

TEST_F(ThrownTest, ShortLifeEndsInFlight) {
  auto t = launch(0, 0, 100, 100, 3);
  const auto [runs, moves] = runToEnd(t);
  EXPECT_EQ(runs, 4);
  EXPECT_EQ(moves, 3);
}

// Walls and other spaces placed across the path of a throw from (100, 100).
TEST_F(ThrownTest, BouncesOnlyOffWallsAndDoorsByTheRule) {
  struct wallCase {
    const char* name;
    double x2, y2;          // target
    double wx, wy, ww, wh;  // the space met
    collision::Label label;
    bool flipX, flipY;
  };
  // The object's top after its first move toward (200, 110).
  const double levelTop = 100 + ThrownSpeed * std::cos(std::atan2(100.0, 10.0));
  const wallCase cases[] = {
      // A tall wall to the right, its top far above: |dY| > |dX| flips dx.
      {"tall wall below its top", 200, 110, 112, 0, 16, 300, c::WallLabel, true, false},
      {"door below its top", 200, 110, 112, 0, 16, 300, c::DoorLabel, true, false},
      // A wide wall below, its top below the object's: |dY| <= |dX| flips dy.
      {"wide floor-level wall", 110, 200, 0, 112, 300, 16, c::WallLabel, false, true},
      // A wall whose top is level with the object's: nothing flips.
      {"wall level with the object", 200, 110, 103, levelTop, 16, 16, c::WallLabel, false, false},
      {"character", 200, 110, 112, 0, 16, 300, c::GoonLabel, false, false},
      {"pickup", 200, 110, 112, 0, 16, 300, c::PickupLabel, false, false},
  };
  for (const auto& w : cases) {
    SCOPED_TRACE(w.name);
    collision::DefTree()->Clear();
    collision::Add(collision::NewLabeledSpace(w.wx, w.wy, w.ww, w.wh, w.label));
    auto t = launch(100, 100, w.x2, w.y2);
    const double dx = t->dx, dy = t->dy;
    thrownEnter(t->CID, {});
    const bool bounced = w.label == c::WallLabel || w.label == c::DoorLabel;
    EXPECT_NEAR(t->dx, (w.flipX ? -0.9 : 1) * dx * ThrownDecel, 1e-12);
    EXPECT_NEAR(t->dy, (w.flipY ? -0.9 : 1) * dy * ThrownDecel, 1e-12);
    if (bounced) {
      // Stepped back to the launch point; picture and space stay moved.
      EXPECT_DOUBLE_EQ(t->x, 100);
      EXPECT_DOUBLE_EQ(t->y, 100);
      EXPECT_DOUBLE_EQ(t->r->GetX(), 100 + dx);
      EXPECT_EQ(t->r->GetLayer(), 100 + 48);
    } else {
      EXPECT_DOUBLE_EQ(t->x, 100 + dx);
      EXPECT_EQ(t->r->GetLayer(), vorn::alg::TruncToInt64(100 + dy) + 32);
    }
  }
}

// A bounce whose channel could not be made (the sound is not loaded) goes on
// silently instead of waiting for a channel that does not exist; one whose
// channel exists hands the sound at the moved position to it.
TEST_F(ThrownTest, BounceSoundGoesToTheOwnChannelOrIsSkipped) {
  collision::Add(collision::NewLabeledSpace(112, 0, 16, 300, c::WallLabel));
  auto silent = launch(100, 100, 200, 110);
  EXPECT_EQ(silent->soundCh, nullptr);
  thrownEnter(silent->CID, {});
  EXPECT_LT(silent->dx, 0);

  auto t = launch(100, 100, 200, 110);
  auto ch = std::make_shared<vorn::audio::SoundChannel>();
  t->soundCh = ch;
  const double dx = t->dx, dy = t->dy;
  std::shared_ptr<const vorn::audio::ChannelSignal> got;
  std::atomic<bool> done{false};
  task::Spawn([&] {
    got = *ch->Recv();
    done = true;
  });
  thrownEnter(t->CID, {});
  while (!done) std::this_thread::yield();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->GetIndex(), 0);
  const auto [has, x, y] = got->GetPos();
  EXPECT_TRUE(has);
  EXPECT_DOUBLE_EQ(x, 100 + dx);
  EXPECT_DOUBLE_EQ(y, 100 + dy);
}

}  // namespace
}  // namespace trelo::effects
