// test-label: display
// The engine's lifecycle on the SDL shell with SDL's dummy video driver: a
// frame drawn through the draw stack, letterboxed after a resize and read
// back from the renderer.
#include <SDL.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/window/sdl.h"
#include "task/signal.h"
#include "task/spawn.h"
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

TEST(Display, RedBoxLetterboxedInResizedWindow) {
  ScreenWidth = 640;
  ScreenHeight = 480;
  conf = DefaultConfig();
  UseAspectRatio = true;
  aspectRatio = 1.333;

  vorn::Result<pw::Frame> frame = vorn::Fail("no frame");
  bool rectOk = false;
  task::Spawn([&] {
    // Waits for the window, starts drawing, resizes, reads back, closes.
    std::shared_ptr<pw::Window> win;
    for (int i = 0; i < 4000 && !(win = windowControl.load()); ++i) {
      std::this_thread::sleep_for(5ms);
    }
    if (win) {
      auto box = render::NewColorBox(640, 480, render::Color::RGBA(255, 0, 0, 255));
      render::Draw(box, 0);
      drawCh.Send(true);
      win->Resize({1280, 720});
      const alg::intgeom::Rect want{{160, 0}, {1120, 720}};
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (std::chrono::steady_clock::now() < deadline) {
        rectOk = windowRect.Load() == want;
        if (rectOk) {
          frame = win->LastFrame();
          if (frame && frame->Bounds == pw::Size{1280, 720} && frame->At(640, 360)[0] == 255) {
            break;
          }
        }
        std::this_thread::sleep_for(10ms);
      }
    }
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    SDL_PushEvent(&quit);
  });
  auto res = pw::sdl::Main(lifecycleLoop);
  drawCh.Send(true);  // pause the draw loop, which outlives the shell
  ASSERT_TRUE(res) << res.error().Text();
  ASSERT_TRUE(rectOk);
  ASSERT_TRUE(frame) << frame.error().Text();
  ASSERT_EQ(frame->Bounds, (pw::Size{1280, 720}));
  for (std::int64_t y : {0, 360, 719}) {
    for (std::int64_t x : {0, 159, 160, 640, 1119, 1120, 1279}) {
      const Px want = x >= 160 && x < 1120 ? Px{255, 0, 0, 255} : Px{0, 0, 0, 255};
      EXPECT_EQ(frame->At(x, y), want) << x << "," << y;
    }
  }
}

}  // namespace
}  // namespace vorn
