// test-label: concurrency
#include "vorn/input.h"

#include <gtest/gtest.h>

#include <any>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/window/headless.h"
#include "task/spawn.h"
#include "testing/bus.h"
#include "vorn/collision/space.h"
#include "vorn/config.h"
#include "vorn/mouse/mouse.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
namespace pw = platform::window;

// Bus events seen, by name, with their payloads. Handlers hold it by shared
// pointer: a late trigger may run after its test has ended.
class recorder {
 public:
  // Notifies after the lock is released, so woken waiters don't block again at once on mu_.
  void add(const std::string& name, const std::any& payload) {
    {
      std::lock_guard lock(mu_);
      seen_.emplace(name, payload);
    }
    cv_.notify_all();
  }
  // Waits (generously) until name has been seen n times; returns the payloads.
  std::vector<std::any> waitFor(const std::string& name, std::size_t n = 1) {
    std::unique_lock lock(mu_);
    // On timeout the wait returns whatever was seen, so the size assertions fail instead of the
    // test hanging.
    cv_.wait_for(lock, 20s, [&] { return seen_.count(name) >= n; });
    std::vector<std::any> out;
    auto [a, b] = seen_.equal_range(name);
    for (auto it = a; it != b; ++it) out.push_back(it->second);
    return out;
  }
  std::size_t count(const std::string& name) {
    std::lock_guard lock(mu_);
    return seen_.count(name);
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Equal names keep their arrival order in the multimap, so waitFor returns payloads oldest
  // first.
  std::multimap<std::string, std::any> seen_;
};

event::Bindable handler(const std::shared_ptr<recorder>& rec, const std::string& name) {
  return [rec, name](event::CID, const std::any& payload) {
    rec->add(name, payload);
    // ResultKeep leaves the binding in place for the next event of the same name.
    return event::ResultKeep;
  };
}

// A headless window driven by the real input loop, with the bus worker running.
class InputLoopTest : public testing_support::BusFixture {
 protected:
  void SetUp() override {
    BusFixture::SetUp();
    // Entities left in the mouse tree by an earlier test would otherwise receive this test's
    // pointer events.
    mouse::DefTree()->Clear();
    eb.store(event::CurrentBus());
    // Screen, window and windowRect are all 640 by 480 with the aspect ratio off, so pointer
    // positions pass through unchanged: 320,240 stays 320,240.
    ScreenWidth = 640;
    ScreenHeight = 480;
    UseAspectRatio = false;
    window_ = std::make_shared<pw::headless::HeadlessWindow>(pw::WindowOptions{640, 480, ""});
    windowControl.store(window_);
    windowRect.Store({{0, 0}, {640, 480}});
  }
  void start() { task::Spawn(inputLoop); }
  void TearDown() override {
    // Sending Dead ends the input loop, and waiting on quitCh makes sure it has ended before the
    // next test stores a new window.
    window_->Send(pw::LifecycleEvent{pw::Stage::Alive, pw::Stage::Dead});
    EXPECT_TRUE(quitCh.Recv());
    // Gesture support is reset so that only the test that sets it runs through the filter.
    conf.GestureSupport = false;
  }
  void bind(std::initializer_list<const char*> names) {
    for (const char* n : names) event::GlobalBind(handler(rec_, n), n);
    event::Settle();
  }

  std::shared_ptr<pw::headless::HeadlessWindow> window_;
  std::shared_ptr<recorder> rec_ = std::make_shared<recorder>();
};

// Runs first: until the key-hold timer starts, held keys report no time.
TEST_F(InputLoopTest, HeldTimeIsZeroWithoutKeyHoldTimer) {
  // gtest runs a file's tests in declaration order by default; this test must come before the
  // first keyHoldLoop call, since from then on held times are reported.
  bind({"KeyDown"});
  start();
  // Usage code 5 is the key named "B", because the letters start at 4.
  window_->Send(pw::KeyEvent{5, pw::Direction::Press});
  rec_->waitFor("KeyDown");
  EXPECT_EQ(IsHeld("B"), std::make_pair(true, std::chrono::nanoseconds(0)));
  // Released so that B is not left down for later tests.
  window_->Send(pw::KeyEvent{5, pw::Direction::Release});
}

TEST_F(InputLoopTest, KeyPressAndReleaseEventsAndKeyState) {
  keyHoldLoop();
  bind({"KeyDown", "KeyDownW", "KeyUp", "KeyUpW", "KeyDownLeftShift"});
  start();
  // Code 26 is "W": 4 + 22.
  window_->Send(pw::KeyEvent{26, pw::Direction::Press});
  auto down = rec_->waitFor("KeyDown");
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(down[0]), "W");
  auto downW = rec_->waitFor("KeyDownW");
  ASSERT_EQ(downW.size(), 1u);
  // The per-key event carries no payload.
  EXPECT_FALSE(downW[0].has_value());
  EXPECT_TRUE(IsDown("W"));

  const auto pressed = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(30ms);
  auto [held, d] = IsHeld("W");
  EXPECT_TRUE(held);
  EXPECT_GE(d, 30ms);
  // The upper bound leaves a second of slack for scheduling delays.
  EXPECT_LE(d, std::chrono::steady_clock::now() - pressed + 1s);

  window_->Send(pw::KeyEvent{26, pw::Direction::Release});
  auto up = rec_->waitFor("KeyUp");
  ASSERT_EQ(up.size(), 1u);
  EXPECT_EQ(std::any_cast<std::string>(up[0]), "W");
  rec_->waitFor("KeyUpW");
  EXPECT_FALSE(IsDown("W"));
  EXPECT_EQ(IsHeld("W"), std::make_pair(false, std::chrono::nanoseconds(0)));

  // A new press counts its time afresh; a direction-less key event does nothing.
  window_->Send(pw::KeyEvent{26, pw::Direction::None});
  // Code 225 is "LeftShift", because the modifiers start at 224.
  window_->Send(pw::KeyEvent{225, pw::Direction::Press});
  rec_->waitFor("KeyDownLeftShift");
  // There are two KeyDown events, W's first press and LeftShift's; the None event added none.
  EXPECT_EQ(rec_->waitFor("KeyDown", 2).size(), 2u);
  EXPECT_LT(IsHeld("LeftShift").second, 10s);
  EXPECT_FALSE(IsDown("W"));
  window_->Send(pw::KeyEvent{225, pw::Direction::Release});
}

TEST_F(InputLoopTest, MouseEventsReachBusAndEntitiesUnderPointer) {
  // under's space, 40 by 40 at 300,220, covers the press at 320,240; elsewhere's space covers only
  // 0 to 10.
  auto under = testing_support::NewPlainEntity();
  auto elsewhere = testing_support::NewPlainEntity();
  mouse::Add(collision::NewSpace(300, 220, 40, 40, under));
  mouse::Add(collision::NewSpace(0, 0, 10, 10, elsewhere));
  under.Bind(handler(rec_, "under:MousePressOn"), "MousePressOn");
  elsewhere.Bind(handler(rec_, "elsewhere:MousePressOn"), "MousePressOn");
  bind({"MousePress", "MouseRelease", "MouseScrollUp", "MouseDrag"});
  start();

  window_->Send(pw::MouseEvent{320, 240, pw::ButtonLeft, pw::Direction::Press, {}});
  auto press = rec_->waitFor("MousePress");
  ASSERT_EQ(press.size(), 1u);
  const auto ev = std::any_cast<mouse::Event>(press[0]);
  EXPECT_EQ(ev.X, 320);
  EXPECT_EQ(ev.Y, 240);
  EXPECT_EQ(ev.Button, "LeftMouse");
  EXPECT_EQ(ev.EventName, "MousePress");
  auto on = rec_->waitFor("under:MousePressOn");
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(std::any_cast<mouse::Event>(on[0]).EventName, "MousePress");
  EXPECT_TRUE(IsDown("LeftMouse"));

  window_->Send(pw::MouseEvent{320, 240, pw::ButtonWheelUp, pw::Direction::None, {}});
  // A wheel button with no direction gives MouseScrollUp and marks nothing as down.
  EXPECT_EQ(std::any_cast<mouse::Event>(rec_->waitFor("MouseScrollUp")[0]).Button, "ScrollUpMouse");
  EXPECT_FALSE(IsDown("ScrollUpMouse"));

  window_->Send(pw::MouseEvent{5, 6, pw::ButtonNone, pw::Direction::None, {}});
  // No button and no direction gives MouseDrag with an empty button name.
  EXPECT_EQ(std::any_cast<mouse::Event>(rec_->waitFor("MouseDrag")[0]).Button, "");

  window_->Send(pw::MouseEvent{320, 240, pw::ButtonLeft, pw::Direction::Release, {}});
  rec_->waitFor("MouseRelease");
  EXPECT_FALSE(IsDown("LeftMouse"));

  // A button without a name marks the empty name as down.
  window_->Send(pw::MouseEvent{600, 400, 4, pw::Direction::Press, {}});
  rec_->waitFor("MousePress", 2);
  EXPECT_TRUE(IsDown(""));
  // Neither press, at 320,240 or at 600,400, fell inside elsewhere's space.
  EXPECT_EQ(rec_->count("elsewhere:MousePressOn"), 0u);
}

TEST_F(InputLoopTest, GesturesWhenConfigured) {
  conf.GestureSupport = true;
  bind({"GestureStart", "GestureTap", "GestureEnd", "MousePress"});
  start();
  const auto now = std::chrono::steady_clock::now();
  // A press and release 1 ms and 1 pixel apart make a tap, not a drag; the mouse press still
  // reaches the bus through the filter.
  window_->Send(pw::MouseEvent{100, 50, pw::ButtonLeft, pw::Direction::Press, now});
  window_->Send(pw::MouseEvent{101, 50, pw::ButtonLeft, pw::Direction::Release, now + 1ms});
  rec_->waitFor("MousePress");
  rec_->waitFor("GestureStart");
  rec_->waitFor("GestureTap");
  auto end = rec_->waitFor("GestureEnd");
  ASSERT_EQ(end.size(), 1u);
  const auto g = std::any_cast<mouse::GestureEvent>(end[0]);
  EXPECT_FALSE(g.Drag);
  EXPECT_EQ(g.InitialPos.X(), 100);
  EXPECT_EQ(g.CurrentPos.X(), 101);
}

TEST_F(InputLoopTest, SizeEventsMoveThePictureAndZeroSizesAreKept) {
  UseAspectRatio = true;
  aspectRatio = 1.333;
  start();
  // With aspect ratio 1.333, a 1920 by 1080 window fits a picture 1080 high and about 1440 wide,
  // centred with 240 on each side. The zero size that follows leaves that rect as it was.
  window_->Send(pw::SizeEvent{1920, 1080});
  window_->Send(pw::SizeEvent{0, 0});
  // The error event is only logged and must not stop the loop.
  window_->Send(pw::ErrorEvent{"shell trouble"});
  // Events are handled in order: once the key is down, the sizes were taken.
  window_->Send(pw::KeyEvent{4, pw::Direction::Press});
  // Polls up to 2000 times at 5 ms each, so about 10 seconds at most.
  for (int i = 0; i < 2000 && !IsDown("A"); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(IsDown("A"));
  EXPECT_EQ(windowRect.Load(), (alg::intgeom::Rect{{240, 0}, {1680, 1080}}));
  EXPECT_GE(window_->Published(), 1);  // the window was cleared
  window_->Send(pw::KeyEvent{4, pw::Direction::Release});
}

// ChangeWindow resizes the window itself; the window's size event then fits
// the picture to the new size. A size of zero or less asks for nothing.
TEST_F(InputLoopTest, ChangeWindowResizesTheWindowAndThePictureFollows) {
  start();
  // The first two calls each have a non-positive dimension and ask for nothing, so only 800 by 600
  // reaches the window.
  ChangeWindow(0, 600);
  ChangeWindow(800, -1);
  ChangeWindow(800, 600);
  EXPECT_EQ(window_->CurrentSize(), (pw::Size{800, 600}));
  window_->Send(pw::KeyEvent{4, pw::Direction::Press});
  for (int i = 0; i < 2000 && !IsDown("A"); ++i) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(IsDown("A"));
  // With the aspect ratio off, the picture fills the whole new window.
  EXPECT_EQ(windowRect.Load(), (alg::intgeom::Rect{{0, 0}, {800, 600}}));
  window_->Send(pw::KeyEvent{4, pw::Direction::Release});
}

}  // namespace
}  // namespace vorn
