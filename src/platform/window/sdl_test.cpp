// test-label: display
#include "platform/window/sdl.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::window {
namespace {

using Px = std::array<std::uint8_t, 4>;

// Runs on SDL's dummy video driver (set for every test program).
TEST(SdlShell, PublishedFrameReadsBackLetterboxedAndShellEnds) {
  std::shared_ptr<Window> win;
  std::shared_ptr<Texture> tex;
  vorn::Result<Frame> frame;
  auto res = sdl::Main([&](Screen& s) {
    auto w = s.NewWindow({64, 48, "sdl test"});
    ASSERT_TRUE(w) << w.error().Text();
    win = *w;
    EXPECT_FALSE(s.NewWindow({64, 48, "second"}));
    auto t = s.NewTexture({4, 4});
    ASSERT_TRUE(t) << t.error().Text();
    tex = *t;
    std::vector<std::uint8_t> red(4 * 4 * 4);
    for (std::size_t i = 0; i < red.size(); i += 4) {
      red[i] = 255;
      red[i + 3] = 255;
    }
    tex->Upload({red.data(), 16, {4, 4}});
    win->Publish(*tex, {8, 0, 56, 48});
    frame = win->LastFrame();
  });
  ASSERT_TRUE(res) << res.error().Text();
  ASSERT_TRUE(frame) << frame.error().Text();
  ASSERT_EQ(frame->Bounds, (Size{64, 48}));
  for (std::int64_t x : {0, 7, 8, 30, 55, 56, 63}) {
    const bool inside = x >= 8 && x < 56;
    const Px want = inside ? Px{255, 0, 0, 255} : Px{0, 0, 0, 255};
    EXPECT_EQ(frame->At(x, 24), want) << "x=" << x;
  }
  // After the shell has ended, calls do nothing, and a reader of the events
  // learns that the window's life is over.
  EXPECT_FALSE(win->LastFrame());
  win->Publish(*tex, {0, 0, 1, 1});
  auto e = win->NextEventUntil(Clock::now() + std::chrono::seconds(10));
  ASSERT_TRUE(e);
  EXPECT_TRUE(std::holds_alternative<LifecycleEvent>(*e));
}

}  // namespace
}  // namespace platform::window
