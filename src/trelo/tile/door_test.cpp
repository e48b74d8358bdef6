// test-label: concurrency
#include "trelo/tile/door.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

#include "task/select.h"
#include "task/signal.h"
#include "testing/clock.h"
#include "testing/poll.h"
#include "trelo/class/labels.h"
#include "trelo/effects/keycard.h"
#include "trelo/effects/reactions.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tile/types.h"
#include "vorn/render/animation.h"
#include "vorn/render/clock.h"
#include "vorn/render/golden.h"
#include "vorn/render/mods.h"
#include "vorn/timing/timing.h"

namespace trelo::tile {
namespace {

using namespace std::chrono_literals;
namespace render = vorn::render;
using testing_support::Eventually;

// Delayed calls on the fake clock: each waits until the test moves the clock
// past its deadline, or until the scene's clear signal.
struct fakeTimers {
  struct pending {
    std::chrono::steady_clock::time_point deadline;
    std::shared_ptr<task::Done> due;
  };
  std::mutex mu;
  std::vector<pending> waiting;
  std::atomic<int> fired{0};

  static fakeTimers& get() {
    static fakeTimers* t = new fakeTimers;
    return *t;
  }
  static void delay(std::chrono::nanoseconds d, const std::function<void()>& f) {
    auto due = std::make_shared<task::Done>();
    {
      std::lock_guard lk(get().mu);
      get().waiting.push_back({testing_support::FakeNow() + d, due});
    }
    task::Select sel;
    sel.Clear(vorn::timing::ClearDelayCh);
    sel.OnDone(*due);
    if (sel.Wait() == 1) {
      f();
      get().fired.fetch_add(1);
    }
  }
  std::size_t count() {
    std::lock_guard lk(mu);
    return waiting.size();
  }
  // Moves the fake clock on and releases the calls now due; answers how many.
  int advance(std::chrono::nanoseconds d) {
    testing_support::AdvanceFakeTime(d);
    std::lock_guard lk(mu);
    int n = 0;
    std::erase_if(waiting, [&](const pending& p) {
      if (p.deadline > testing_support::FakeNow()) return false;
      p.due->Fire();
      ++n;
      return true;
    });
    return n;
  }
};

class DoorTest : public TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    // Past every animation's last change on the real clock.
    testing_support::SetFakeTime(std::chrono::steady_clock::now().time_since_epoch() + 1h);
    render::SetNowFunc(testing_support::FakeNow);
    SetDoorDelay(fakeTimers::delay);
  }
  void TearDown() override {
    SetDoorDelay(nullptr);
    render::SetNowFunc(nullptr);
    TileTest::TearDown();
  }

  static std::shared_ptr<DoorTile> door(ID id, std::int64_t lock = effects::NoKeycard) {
    auto d = std::dynamic_pointer_cast<DoorTile>(TileTypes.at(id).T->Copy());
    d->Lock = lock;
    d->AssignRenderable(BaseClimate, id);
    vorn::event::Settle();
    return d;
  }
  // Every "onHit" handler has run when this returns.
  static void hit(std::int64_t kind, std::int64_t amount) {
    vorn::event::CurrentBus()
        ->TriggerBack("onHit", std::any(effects::OnHitPayload{kind, amount}))
        ->Recv();
  }
  static std::shared_ptr<render::Sequence> seq(const std::shared_ptr<DoorTile>& d,
                                               const std::string& key) {
    return std::dynamic_pointer_cast<render::Sequence>(d->GetCompound()->GetSub(key));
  }
  // Draws the door a frame time apart until the current animation reaches
  // its last frame, then waits for the door to take in its end.
  static void playToEnd(const std::shared_ptr<DoorTile>& d, const std::string& then) {
    auto s = seq(d, d->State());
    ASSERT_NE(s, nullptr) << d->State();
    render::Image buff(200, 200);
    for (int i = 0; i < 4; ++i) {
      fakeTimers::get().advance(130ms);
      d->GetR()->Draw(buff);
      if (s->SheetPos() == 2) break;
    }
    ASSERT_EQ(s->SheetPos(), 2);
    EXPECT_TRUE(Eventually([&] { return d->State() == then; })) << d->State();
  }
};

// closing -> closed -> opening -> open, then closing 2 s after the command
// and closed again; the hits that must do nothing do nothing.
TEST_F(DoorTest, OpensOnTheOpenCommandAndClosesTwoSecondsLater) {
  auto& timers = fakeTimers::get();
  auto d = door(TallDoorTileID);
  EXPECT_EQ(d->State(), "closing");
  hit(class_::DoorOpenLabel, 0);
  EXPECT_EQ(d->State(), "closing");
  EXPECT_EQ(timers.count(), 0u);

  playToEnd(d, "closed");
  hit(class_::NormalLabel, 5);
  EXPECT_EQ(d->State(), "closed");

  const int firedBefore = timers.fired.load();
  hit(class_::DoorOpenLabel, 0);
  EXPECT_EQ(d->State(), "opening");
  ASSERT_TRUE(Eventually([&] { return timers.count() == 1; }));
  EXPECT_EQ(timers.advance(500ms), 0);
  hit(class_::DoorOpenLabel, 0);
  EXPECT_EQ(d->State(), "opening");

  playToEnd(d, "open");  // 260 ms more
  EXPECT_EQ(timers.advance(1200ms), 0);
  EXPECT_EQ(d->State(), "open");
  EXPECT_EQ(timers.advance(40ms), 1);
  ASSERT_TRUE(Eventually([&] { return timers.fired.load() == firedBefore + 1; }));
  EXPECT_EQ(d->State(), "closing");
  EXPECT_EQ(timers.count(), 0u);  // the second command started no timer

  playToEnd(d, "closed");
  EXPECT_EQ(d->GetSpace()->GetLabel(), class_::DoorLabel);
}

// The closing timer of a door opened before a scene end never fires.
TEST_F(DoorTest, SceneEndCancelsTheClosingTimer) {
  static std::atomic<int> returned{0};
  // The real delayed call, with a delay far beyond the test's length.
  SetDoorDelay([](std::chrono::nanoseconds dur, const std::function<void()>& f) {
    vorn::timing::DoAfter(dur * 3600, f);
    returned.fetch_add(1);
  });
  auto d = door(RightDoorTileID);
  playToEnd(d, "closed");
  const auto waitingBefore = vorn::timing::ClearDelayCh.Waiting();
  hit(class_::DoorOpenLabel, 0);
  ASSERT_EQ(d->State(), "opening");
  ASSERT_TRUE(
      Eventually([&] { return vorn::timing::ClearDelayCh.Waiting() == waitingBefore + 1; }));
  EXPECT_GE(vorn::timing::ClearDelayCh.Broadcast(), 1u);
  ASSERT_TRUE(Eventually([&] { return returned.load() == 1; }));
  EXPECT_EQ(d->State(), "opening");
}

// A tall door at cell (5, 7) spans the cell above; its space the cell only.
TEST_F(DoorTest, TallDoorDrawsAcrossTheCellAbove) {
  auto d = door(TallDoorTileID);
  d->ShiftPos(80, 112);
  ASSERT_TRUE(d->GetCompound()->Set("closed").has_value());
  render::Image buff(200, 200);
  d->GetR()->Draw(buff);
  std::int64_t minX = 200, minY = 200, maxX = -1, maxY = -1;
  for (std::int64_t y = 0; y < 200; ++y) {
    for (std::int64_t x = 0; x < 200; ++x) {
      if (buff.RGBAAt(x, y)[3] == 0) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  EXPECT_EQ(minY, 96);
  EXPECT_EQ(maxY, 127);
  EXPECT_GE(minX, 80);
  EXPECT_LE(maxX, 95);
  const auto filed = vorn::collision::Hits(vorn::collision::NewUnassignedSpace(0, 0, 400, 400));
  ASSERT_EQ(filed.size(), 1u);
  EXPECT_EQ(filed[0], d->GetSpace());
  EXPECT_EQ(filed[0]->GetX(), 80);
  EXPECT_EQ(filed[0]->GetY(), 112);
  EXPECT_EQ(filed[0]->GetW(), 16);
  EXPECT_EQ(filed[0]->GetH(), 16);
  EXPECT_EQ(filed[0]->GetCID(), d->CID.load());
}

// Which pictures carry the tinted lock, and that tints compound.
TEST_F(DoorTest, LockTintsTheClosedPictureAndTheSideDoorsMiddleFrame) {
  const auto lockOf = [](const std::shared_ptr<render::Modifiable>& m) {
    auto c = std::dynamic_pointer_cast<render::Composite>(m);
    return c ? c->Get(1)->GetRGBA() : nullptr;
  };
  const struct {
    ID id;
    std::int64_t lock;
    bool middleTinted;
  } cases[] = {
      {TallDoorTileID, effects::BlueKeycard, false},
      {RightDoorTileID, effects::BlueKeycard, true},
      {LeftDoorTileID, effects::BlueKeycard, true},
      {RightDoorTileID, effects::NoKeycard, true},
      {TallDoorTileID, effects::PurpleKeycard, false},
  };
  for (const auto& c : cases) {
    SetUp();
    auto plain =
        std::dynamic_pointer_cast<render::Compound>(ParseTileRenderable(BaseClimate, c.id));
    auto d = door(c.id, c.lock);
    EXPECT_EQ(d->Lock, c.lock);
    const auto tint = render::ApplyColor(effects::ParseKeycardColor(c.lock));
    const auto closedLock = lockOf(plain->GetSub("closed"));
    EXPECT_EQ(render::testing::packed(*lockOf(d->GetCompound()->GetSub("closed"))),
              render::testing::packed(tint(*closedLock)))
        << c.id << " " << c.lock;
    // The animations' other pictures keep the plain lock.
    EXPECT_EQ(render::testing::packed(*lockOf(seq(d, "opening")->Get(0))),
              render::testing::packed(*closedLock));
    EXPECT_EQ(render::testing::packed(*lockOf(seq(d, "closing")->Get(2))),
              render::testing::packed(*closedLock));
    const auto plainMiddle =
        lockOf(std::dynamic_pointer_cast<render::Sequence>(plain->GetSub("opening"))->Get(1));
    const auto middle = lockOf(seq(d, "opening")->Get(1));
    ASSERT_EQ(middle == nullptr, !c.middleTinted);
    if (c.middleTinted) {
      EXPECT_EQ(render::testing::packed(*middle), render::testing::packed(tint(*plainMiddle)));
      EXPECT_NE(render::testing::packed(*middle), render::testing::packed(*plainMiddle));
      EXPECT_EQ(render::testing::packed(*lockOf(seq(d, "closing")->Get(1))),
                render::testing::packed(*plainMiddle));
    }
  }
  // A second LockWith tints the tinted lock again.
  auto d = door(RightDoorTileID, effects::GreenKeycard);
  d->LockWith(effects::GreenKeycard);
  const auto tint = render::ApplyColor(effects::ParseKeycardColor(effects::GreenKeycard));
  auto plain = std::dynamic_pointer_cast<render::Compound>(ParseTileRenderable(BaseClimate, 3));
  EXPECT_EQ(render::testing::packed(*lockOf(d->GetCompound()->GetSub("closed"))),
            render::testing::packed(tint(tint(*lockOf(plain->GetSub("closed"))))));
}

// Without a catalogued picture a door is inert; LockWith only stores the lock.
TEST_F(DoorTest, DoorWithoutPictureIsInert) {
  auto d = std::make_shared<DoorTile>();
  d->AssignRenderable(BaseClimate, FloorTileID);
  EXPECT_TRUE(d->IsNil());
  d->LockWith(effects::YellowKeycard);
  EXPECT_EQ(d->Lock, effects::YellowKeycard);
  d->ShiftPos(16, 16);
  vorn::event::Settle();
  hit(class_::DoorOpenLabel, 0);
  EXPECT_EQ(d->State(), "");
  EXPECT_TRUE(vorn::collision::Hits(vorn::collision::NewUnassignedSpace(0, 0, 64, 64)).empty());
}

}  // namespace
}  // namespace trelo::tile
