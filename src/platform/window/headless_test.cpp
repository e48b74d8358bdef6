// test-label: concurrency
#include "platform/window/headless.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "platform/window/gesture.h"
#include "task/signal.h"
#include "task/spawn.h"

namespace platform::window {
namespace {

using namespace std::chrono_literals;

// A w x h RGBA picture whose pixel (x, y) is (x, y, 7, 255).
std::vector<std::uint8_t> ramp(std::int64_t w, std::int64_t h) {
  // The buffer is packed with a stride of w * 4 bytes, and the casts wrap each coordinate mod 256;
  // the sizes used here stay below that, so each pixel's first two bytes equal its x and y.
  std::vector<std::uint8_t> p(static_cast<std::size_t>(w * h * 4));
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      auto* q = &p[static_cast<std::size_t>((y * w + x) * 4)];
      q[0] = static_cast<std::uint8_t>(x);
      q[1] = static_cast<std::uint8_t>(y);
      q[2] = 7;
      q[3] = 255;
    }
  }
  return p;
}

using Px = std::array<std::uint8_t, 4>;

// The 4x3 texture stretched over {2, 0, 10, 6} is 8 by 6, so it is 2x each way and columns 8 and 9
// fall off the 8-wide window. Frame pixel (x, y) takes source ((x - 2) / 2, y / 2): (4, 2) gives
// (1, 1), so {1, 1, 7, 255}, and (7, 5) gives (2, 2). Columns 0 and 1 lie outside the rectangle
// and stay black.
TEST(HeadlessShell, PublishScalesTextureIntoRectOverBlack) {
  auto screen = headless::NewScreen();
  headless::Main(*screen, [](Screen& s) {
    auto w = s.NewWindow({8, 6, "t"});
    ASSERT_TRUE(w);
    auto t = s.NewTexture({4, 3});
    ASSERT_TRUE(t);
    auto pix = ramp(4, 3);
    (*t)->Upload({pix.data(), 16, {4, 3}});
    (*w)->Publish(**t, {2, 0, 10, 6});  // scaled 2x, cut at the right edge
  });
  // Main returns only after the entry has returned, so the window already exists and a deadline of
  // now is enough.
  auto w = screen->WaitWindow(Clock::now());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->Options().Title, "t");
  EXPECT_EQ(w->Published(), 1);
  auto f = w->LastFrame();
  ASSERT_TRUE(f);
  ASSERT_EQ(f->Bounds, (Size{8, 6}));
  const struct {
    std::int64_t x, y;
    Px want;
  } cases[] = {
      {0, 0, {0, 0, 0, 255}}, {1, 5, {0, 0, 0, 255}}, {2, 0, {0, 0, 7, 255}},
      {3, 1, {0, 0, 7, 255}}, {4, 2, {1, 1, 7, 255}}, {7, 5, {2, 2, 7, 255}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(f->At(c.x, c.y), c.want) << c.x << "," << c.y;
  }
}

// The same size is copied one to one, alpha made opaque; frames after it
// (the window reuses its older frames) show black wherever a smaller
// picture leaves room, never an earlier picture.
TEST(HeadlessShell, SameSizeCopiesAndLaterFramesStartBlack) {
  auto screen = headless::NewScreen();
  auto w = *screen->NewWindow({5, 3, ""});
  auto t = *screen->NewTexture({5, 3});
  auto pix = ramp(5, 3);
  // Transparent pixels show their colour, opaque (in a block of four and in
  // a row's tail).
  pix[(1 * 5 + 2) * 4 + 3] = 0;
  // (y * 5 + x) * 4 + 3 is the alpha byte of pixel (x, y): here (4, 2), the fifth pixel of its
  // row, after one block of four.
  pix[(2 * 5 + 4) * 4 + 3] = 0;
  t->Upload({pix.data(), 20, {5, 3}});
  // Three rounds of two publishes each let later publishes land on frames the window has already
  // used, so a leftover full picture would show where the small one leaves black.
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    w->Publish(*t, {0, 0, 5, 3});
    auto f = w->LastFrame();
    ASSERT_TRUE(f);
    for (std::int64_t y = 0; y < 3; ++y) {
      for (std::int64_t x = 0; x < 5; ++x) {
        EXPECT_EQ(f->At(x, y),
                  (Px{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255}))
            << x << "," << y;
      }
    }
    // The 5x3 picture squeezed into a 2x1 rectangle takes source columns 0 and 2 of row 0; the
    // test expects (x - 1) * 2 in red, which is 0 and 2.
    w->Publish(*t, {1, 1, 3, 2});  // half the size: (1, 1) and (2, 1) only
    f = w->LastFrame();
    ASSERT_TRUE(f);
    for (std::int64_t y = 0; y < 3; ++y) {
      for (std::int64_t x = 0; x < 5; ++x) {
        const bool inside = y == 1 && (x == 1 || x == 2);
        const Px want =
            inside ? Px{static_cast<std::uint8_t>((x - 1) * 2), 0, 7, 255} : Px{0, 0, 0, 255};
        EXPECT_EQ(f->At(x, y), want) << x << "," << y;
      }
    }
  }
  // Two publishes in each of three rounds make 6.
  EXPECT_EQ(std::static_pointer_cast<headless::HeadlessWindow>(w)->Published(), 6);
}

// The texture is 2x2, so only the top-left 2x2 of the 5x5 upload, read with its own stride of 20,
// is kept. After the resize, frames take the new 6x2 size.
TEST(HeadlessShell, UploadOfLargerPictureIsCutAndResizeReportsSize) {
  auto screen = headless::NewScreen();
  auto w = screen->NewWindow({4, 4, ""});
  ASSERT_TRUE(w);
  auto t = screen->NewTexture({2, 2});
  ASSERT_TRUE(t);
  auto pix = ramp(5, 5);
  (*t)->Upload({pix.data(), 20, {5, 5}});
  (*w)->Resize({6, 2});
  // Resize pushes its SizeEvent before returning, so the 10s deadline only bounds a failure.
  auto ev = (*w)->NextEventUntil(Clock::now() + 10s);
  ASSERT_TRUE(ev);
  const auto* se = std::get_if<SizeEvent>(&*ev);
  ASSERT_NE(se, nullptr);
  EXPECT_EQ(se->WidthPx, 6);
  EXPECT_EQ(se->HeightPx, 2);
  (*w)->Publish(**t, {0, 0, 2, 2});
  auto f = (*w)->LastFrame();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->Bounds, (Size{6, 2}));
  EXPECT_EQ(f->At(1, 1), (Px{1, 1, 7, 255}));
  // The rectangle ends at x = 2, so column 2 lies outside it and is black.
  EXPECT_EQ(f->At(2, 1), (Px{0, 0, 0, 255}));
}

TEST(HeadlessShell, BadSizesRefused) {
  auto screen = headless::NewScreen();
  EXPECT_FALSE(screen->NewWindow({0, 10, ""}));
  EXPECT_FALSE(screen->NewTexture({10, -1}));
  // FailNextWindow affects only the next NewWindow; the call after it succeeds.
  screen->FailNextWindow();
  EXPECT_FALSE(screen->NewWindow({10, 10, ""}));
  EXPECT_TRUE(screen->NewWindow({10, 10, ""}));
}

TEST(HeadlessShell, EventsQueueWithoutBoundAndWaitingReaderWakes) {
  auto screen = headless::NewScreen();
  auto w = *screen->NewWindow({4, 4, ""});
  // Every Send lands before any read, so the queue must keep all 10000 events and their order.
  for (std::uint32_t i = 0; i < 10000; ++i) {
    std::static_pointer_cast<headless::HeadlessWindow>(w)->Send(KeyEvent{i, Direction::Press});
  }
  for (std::uint32_t i = 0; i < 10000; ++i) {
    auto e = w->NextEvent();
    ASSERT_EQ(std::get<KeyEvent>(e).Code, i);
  }
  // The queue is now empty, so the timed read gives up after about 1ms.
  EXPECT_FALSE(w->NextEventUntil(Clock::now() + 1ms));
  task::Done got;
  // The reader may start waiting before or after the Send; either way NextEvent returns, since the
  // wait checks for a queued event first, and got.Wait returns only once it has.
  task::Spawn([&] {
    w->NextEvent();
    got.Fire();
  });
  std::static_pointer_cast<headless::HeadlessWindow>(w)->Send(
      LifecycleEvent{Stage::Alive, Stage::Dead});
  got.Wait();
}

// ---- Gestures ----

// A scripted source: hands out its events, then reports a timeout.
class script : public EventSource {
 public:
  explicit script(std::vector<Event> evs) : evs_(std::move(evs)) {}
  Event NextEvent() override { return *NextEventUntil(Clock::time_point::max()); }
  std::optional<Event> NextEventUntil(Clock::time_point) override {
    // The deadline is ignored: once the script is used up, the empty result looks like a timeout
    // and ends the loop in kinds.
    if (i_ >= evs_.size()) return std::nullopt;
    return evs_[i_++];
  }

 private:
  std::vector<Event> evs_;
  std::size_t i_ = 0;
};

// Gesture kinds (by name) and "mouse" for handed-on mouse events, until the
// script runs dry.
std::vector<std::string> kinds(EventSource& f) {
  std::vector<std::string> out;
  // The loop ends at the first empty result, which the script gives once its events are used up.
  while (auto e = f.NextEventUntil(Clock::now() + 1h)) {
    if (auto* g = std::get_if<GestureEvent>(&*e)) {
      out.push_back(GestureTypeName(g->Type));
    } else if (std::holds_alternative<MouseEvent>(*e)) {
      out.push_back("mouse");
    } else {
      out.push_back("other");
    }
  }
  return out;
}

TEST(Gesture, SequencesTable) {
  // Times far in the future keep the long press from firing unless asked.
  const auto t0 = Clock::now() + 1h;
  auto press = [&](float x, float y, std::chrono::milliseconds at, std::int64_t b = 1) {
    return Event{MouseEvent{x, y, b, Direction::Press, t0 + at}};
  };
  auto release = [&](float x, float y, std::chrono::milliseconds at, std::int64_t b = 1) {
    return Event{MouseEvent{x, y, b, Direction::Release, t0 + at}};
  };
  auto move = [&](float x, float y, std::chrono::milliseconds at) {
    return Event{MouseEvent{x, y, ButtonNone, Direction::None, t0 + at}};
  };
  const struct {
    const char* name;
    std::vector<Event> in;
    std::vector<std::string> want;
  } cases[] = {
      {"tap", {press(5, 5, 0ms), release(6, 5, 50ms)}, {"mouse", "Start", "mouse", "Tap", "End"}},
      {"small move is no drag",
       {press(5, 5, 0ms), move(9, 5, 10ms), release(9, 5, 20ms)},
       {"mouse", "Start", "mouse", "mouse", "Tap", "End"}},
      {"drag",
       {press(5, 5, 0ms), move(20, 5, 10ms), move(30, 5, 20ms), release(30, 5, 30ms)},
       {"mouse", "Start", "mouse", "IsDrag", "Drag", "mouse", "Drag", "mouse", "End"}},
      {"double press",
       {press(5, 5, 0ms), release(5, 5, 50ms), press(5, 5, 200ms), release(5, 5, 250ms)},
       {"mouse", "Start", "mouse", "Tap", "End", "mouse", "Start", "IsDoublePress", "mouse", "Tap",
        "End"}},
      {"slow second press is no double press",
       {press(5, 5, 0ms), release(5, 5, 50ms), press(5, 5, 400ms), release(5, 5, 450ms)},
       {"mouse", "Start", "mouse", "Tap", "End", "mouse", "Start", "mouse", "Tap", "End"}},
      {"wheel and moves without a press pass alone",
       {Event{MouseEvent{1, 1, ButtonWheelUp, Direction::None, t0}}, move(3, 3, 1ms),
        Event{KeyEvent{4, Direction::Press}}},
       {"mouse", "mouse", "other"}},
      {"other button's release does not end it",
       {press(5, 5, 0ms), release(5, 5, 10ms, 3), release(5, 5, 20ms)},
       {"mouse", "Start", "mouse", "mouse", "Tap", "End"}},
  };
  // Each case gets a fresh script and filter, so no press or timing state carries over between
  // cases.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    script src(c.in);
    GestureFilter f(src);
    EXPECT_EQ(kinds(f), c.want);
  }
}

TEST(Gesture, LongPressFiresWhileHeldAndCarriesFlagsAndPositions) {
  EventQueue q;
  // The test expects the long press at t0 + 20ms, the second value here (see lp.Time below).
  GestureFilter f(q, {10, 20ms, 300ms});
  const auto t0 = Clock::now();
  q.Push(MouseEvent{5, 6, ButtonLeft, Direction::Press, t0});
  EXPECT_TRUE(std::holds_alternative<MouseEvent>(f.NextEvent()));
  EXPECT_EQ(std::get<GestureEvent>(f.NextEvent()).Type, GestureType::Start);
  // Nothing more arrives: the filter itself reports the long press.
  auto lp = std::get<GestureEvent>(f.NextEvent());
  EXPECT_EQ(lp.Type, GestureType::IsLongPress);
  EXPECT_TRUE(lp.LongPress);
  EXPECT_FALSE(lp.Drag);
  EXPECT_EQ(lp.Time, t0 + 20ms);
  // The move goes 35 pixels along x while the button is held, after the long press has fired.
  q.Push(MouseEvent{40, 6, ButtonNone, Direction::None, t0 + 30ms});
  q.Push(MouseEvent{40, 7, ButtonLeft, Direction::Release, t0 + 40ms});
  std::vector<GestureEvent> gs;
  // The raw mouse events the filter passes on are skipped, so only gesture events are collected;
  // the loop blocks if fewer than three come.
  while (gs.size() < 3) {
    Event e = f.NextEvent();
    if (auto* g = std::get_if<GestureEvent>(&e)) gs.push_back(*g);
  }
  ASSERT_EQ(gs.size(), 3u);
  EXPECT_EQ(gs[0].Type, GestureType::IsDrag);
  EXPECT_EQ(gs[1].Type, GestureType::Drag);
  EXPECT_EQ(gs[2].Type, GestureType::End);  // no tap after a long press
  // End keeps both flags, InitialX keeps the press position, and CurrentX and CurrentY follow the
  // release.
  EXPECT_TRUE(gs[2].LongPress && gs[2].Drag);
  EXPECT_EQ(gs[2].InitialX, 5);
  EXPECT_EQ(gs[2].CurrentX, 40);
  EXPECT_EQ(gs[2].CurrentY, 7);
}

}  // namespace
}  // namespace platform::window
