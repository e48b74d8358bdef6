// test-label: display
#include "platform/window/sdl.h"

#include <SDL.h>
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

// What a real window's system events become: SDL's own button numbers and
// scancodes pass through as the window's, and a held key's repeats are
// dropped. Pushed into SDL's queue as the system would.
TEST(SdlShell, SystemMouseAndKeyEventsReachTheWindowsQueue) {
  std::vector<Event> got;
  auto res = sdl::Main([&](Screen& s) {
    auto w = s.NewWindow({64, 48, "sdl events"});
    ASSERT_TRUE(w) << w.error().Text();
    const auto push = [](SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); };
    for (const auto type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.x = 10;
      e.button.y = 12;
      push(e);
    }
    for (const auto& [type, repeat] :
         {std::pair{SDL_KEYDOWN, 0}, {SDL_KEYDOWN, 1}, {SDL_KEYUP, 0}}) {
      SDL_Event e{};
      e.type = type;
      e.key.repeat = static_cast<Uint8>(repeat);
      e.key.keysym.scancode = SDL_SCANCODE_E;
      push(e);
    }
    // The events come in order; anything else the window reports meanwhile
    // (its size) is passed over.
    const auto deadline = Clock::now() + std::chrono::seconds(30);
    while (got.size() < 4) {
      auto e = (*w)->NextEventUntil(deadline);
      ASSERT_TRUE(e) << "only " << got.size() << " of the pushed events arrived";
      if (std::holds_alternative<MouseEvent>(*e) || std::holds_alternative<KeyEvent>(*e)) {
        got.push_back(*e);
      }
    }
  });
  ASSERT_TRUE(res) << res.error().Text();
  ASSERT_EQ(got.size(), 4u);
  const Direction mouseDirs[] = {Direction::Press, Direction::Release};
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* m = std::get_if<MouseEvent>(&got[i]);
    ASSERT_NE(m, nullptr) << "event " << i;
    EXPECT_EQ(m->Button, ButtonLeft);
    EXPECT_EQ(m->Dir, mouseDirs[i]);
    EXPECT_EQ(m->X, 10);
    EXPECT_EQ(m->Y, 12);
  }
  for (std::size_t i = 2; i < 4; ++i) {
    const auto* k = std::get_if<KeyEvent>(&got[i]);
    ASSERT_NE(k, nullptr) << "event " << i;
    EXPECT_EQ(k->Code, static_cast<std::uint32_t>(SDL_SCANCODE_E));
    EXPECT_EQ(k->Dir, i == 2 ? Direction::Press : Direction::Release);
  }
}

}  // namespace
}  // namespace platform::window
