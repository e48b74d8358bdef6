// test-label: concurrency
// The whole lifecycle on the headless shell: one lifecycle per process, so
// one test walks through every stage.
#include <gtest/gtest.h>

#include <any>
#include <array>
#include <mutex>
#include <thread>

#include "platform/window/headless.h"
#include "task/signal.h"
#include "task/spawn.h"
#include "testing/poll.h"
#include "vorn/config.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {
namespace {

using namespace std::chrono_literals;
namespace pw = platform::window;
using Px = std::array<std::uint8_t, 4>;

constexpr Px red{255, 0, 0, 255};
constexpr Px green{0, 255, 0, 255};
constexpr Px blackPx{0, 0, 0, 255};

// Waits (generously) until the window's last frame satisfies ok.
bool waitFrame(pw::headless::HeadlessWindow& w, const std::function<bool(const pw::Frame&)>& ok) {
  const auto deadline = pw::Clock::now() + 20s;
  while (pw::Clock::now() < deadline) {
    const auto n = w.Published();
    if (auto f = w.LastFrame(); f && ok(*f)) return true;
    w.WaitPublished(n + 1, deadline);
  }
  return false;
}

// SetScreen returns once the draw loop took the move; the move itself
// follows at once on the draw loop's task.
bool waitView(alg::intgeom::Point want) {
  for (int i = 0; i < 4000; ++i) {
    if (ViewPos.Load() == want) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

TEST(Lifecycle, DrawLoopStatesViewMovesAndQuit) {
  ScreenWidth = 64;
  ScreenHeight = 48;
  DrawFrameRate = 200;
  conf = DefaultConfig();
  conf.Screen.Scale = 2;
  conf.Title = "Lifecycle Test";
  LoadingR = render::NewColorBox(64, 48, render::Color::RGBA(0, 255, 0, 255));

  struct updates {
    std::mutex mu;
    std::vector<std::array<double, 2>> seen;
  };
  auto views = std::make_shared<updates>();
  event::GlobalBind(
      [views](event::CID, const std::any& p) {
        std::lock_guard lock(views->mu);
        views->seen.push_back(std::any_cast<std::array<double, 2>>(p));
        return event::ResultKeep;
      },
      "ViewportUpdate");

  auto screen = pw::headless::NewScreen();
  task::Done ended;
  task::Spawn([&] {
    pw::headless::Main(*screen, lifecycleLoop);
    ended.Fire();
  });
  auto win = screen->WaitWindow(pw::Clock::now() + 20s);
  ASSERT_TRUE(win);
  // The lifecycle starts the bus worker: the "ViewportUpdate" handler must be
  // bound before the first view move is announced.
  event::Settle();
  EXPECT_EQ(win->Options().Width, 128);
  EXPECT_EQ(win->Options().Height, 96);
  EXPECT_EQ(win->Options().Title, "Lifecycle Test");

  testing::internal::CaptureStdout();
  lifecycleLoop(*screen);  // refused: returns at once
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Started lifecycle twice, aborting second call"), std::string::npos) << out;

  // Nothing is drawn before the start signal but the window's clear.
  auto box = render::NewColorBox(64, 48, render::Color::RGBA(255, 0, 0, 255));
  ASSERT_TRUE(render::Draw(box, 0));
  drawCh.Send(true);  // start
  ASSERT_TRUE(waitFrame(
      *win, [](const pw::Frame& f) { return f.At(0, 0) == red && f.At(127, 95) == red; }));

  // A view move is taken between frames and announced.
  SetScreen(10, 0);
  EXPECT_TRUE(waitView({10, 0}));
  ASSERT_TRUE(waitFrame(
      *win, [](const pw::Frame& f) { return f.At(107, 50) == red && f.At(108, 50) == blackPx; }));

  // Paused: no frames, and view requests wait.
  drawCh.Send(true);
  const auto before = win->Published();
  task::Done moved;
  task::Spawn([&] {
    SetScreen(20, 0);
    moved.Fire();
  });
  // The draw loop parks on the draw signal and the move waits for it.
  ASSERT_TRUE(testing_support::Eventually(
      [] { return drawCh.WaitingReceivers() == 1 && viewportCh.WaitingSenders() == 1; }));
  EXPECT_LE(win->Published(), before + 1);  // at most a frame already under way
  EXPECT_FALSE(moved.Fired());

  // Loading: the loading renderable shows and the waiting move goes through.
  drawCh.Send(true);
  moved.Wait();
  EXPECT_TRUE(waitView({20, 0}));
  ASSERT_TRUE(waitFrame(*win, [](const pw::Frame& f) { return f.At(127, 95) == green; }));

  // Running again: the stack at the new view.
  drawCh.Send(true);
  ASSERT_TRUE(waitFrame(
      *win, [](const pw::Frame& f) { return f.At(87, 10) == red && f.At(88, 10) == blackPx; }));

  win->Send(pw::LifecycleEvent{pw::Stage::Alive, pw::Stage::Dead});
  ended.Wait();
  // The draw loop outlives the lifecycle; paused, it draws nothing while the
  // test program exits.
  drawCh.Send(true);

  for (int i = 0; i < 2000; ++i) {
    {
      std::lock_guard lock(views->mu);
      if (views->seen.size() >= 2) break;
    }
    std::this_thread::sleep_for(5ms);
  }
  std::lock_guard lock(views->mu);
  ASSERT_EQ(views->seen.size(), 2u);
  std::sort(views->seen.begin(), views->seen.end());
  EXPECT_EQ(views->seen[0], (std::array<double, 2>{10, 0}));
  EXPECT_EQ(views->seen[1], (std::array<double, 2>{20, 0}));
}

}  // namespace
}  // namespace vorn
