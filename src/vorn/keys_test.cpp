/*
 * Checks three input mappings: key codes to key names, mouse button numbers to button names, and
 * window sizes to the letterboxed picture rectangle. It also checks how a raw pointer position
 * passes through that rectangle into logical screen pixels. The tests share process-wide values,
 * so each test sets the ones it reads before it calls anything: UseAspectRatio, aspectRatio,
 * ScreenWidth, ScreenHeight and windowRect.
 */
#include <gtest/gtest.h>

#include "vorn/input.h"
#include "vorn/mouse/mouse.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {
namespace {

namespace pw = platform::window;

// A code with no name comes back as its number in parentheses, as 1, 50, 70, 100 and 232 show. The
// table expects the same for a code far above the named ones, such as 4000000000.
TEST(KeyNames, UsageCodesTable) {
  const struct {
    std::uint32_t code;
    const char* name;
  } cases[] = {
      {0, "Unknown"},
      {1, "(1)"},
      {4, "A"},
      {26, "W"},
      {29, "Z"},
      {30, "1"},
      {38, "9"},
      {39, "0"},
      {40, "ReturnEnter"},
      {44, "Spacebar"},
      {49, "Backslash"},
      {50, "(50)"},
      {51, "Semicolon"},
      {57, "CapsLock"},
      {58, "F1"},
      {69, "F12"},
      {70, "(70)"},
      {72, "Pause"},
      {76, "DeleteForward"},
      {82, "UpArrow"},
      {83, "KeypadNumLock"},
      {88, "KeypadEnter"},
      {89, "Keypad1"},
      {98, "Keypad0"},
      {99, "KeypadFullStop"},
      {100, "(100)"},
      {101, "Compose"},
      {103, "KeypadEqualSign"},
      {104, "F13"},
      {115, "F24"},
      {117, "Help"},
      {127, "Mute"},
      {129, "VolumeDown"},
      {224, "LeftControl"},
      {225, "LeftShift"},
      {231, "RightGUI"},
      {232, "(232)"},
      {4000000000u, "(4000000000)"},
  };
  for (const auto& c : cases) EXPECT_EQ(KeyName(c.code), c.name) << c.code;
}

// Only 1, 2, 3, -1 and -2 have names. Every other number, including 0, gives an empty string, not
// a number in parentheses.
TEST(KeyNames, MouseButtons) {
  const struct {
    std::int64_t button;
    const char* name;
  } cases[] = {{1, "LeftMouse"},
               {2, "MiddleMouse"},
               {3, "RightMouse"},
               {-1, "ScrollUpMouse"},
               {-2, "ScrollDownMouse"},
               {0, ""},
               {4, ""},
               {-3, ""}};
  for (const auto& c : cases) EXPECT_EQ(MouseButtonName(c.button), c.name) << c.button;
}

using R = alg::intgeom::Rect;

// windowRect holds the picture's min and max corners in window pixels. With aspectRatio 1.333, a
// 1920x1080 window gets a picture 1440 wide (1080 × 1.333 ≈ 1440), which leaves 240 columns of bar
// on each side and gives corners (240,0) and (1680,1080). A 640x960 window is too tall instead, so
// its 480 rows start at 240.
TEST(WindowRect, LetterboxTable) {
  // These globals outlive the test, so later tests in the process see whatever is set here.
  UseAspectRatio = true;
  aspectRatio = 1.333;
  const struct {
    std::int64_t w, h;
    R want;
  } cases[] = {
      {640, 480, {{0, 0}, {640, 480}}},       {800, 600, {{0, 0}, {800, 600}}},
      {1024, 768, {{0, 0}, {1024, 768}}},     {1920, 1080, {{240, 0}, {1680, 1080}}},
      {1921, 1080, {{240, 0}, {1680, 1080}}}, {1280, 720, {{160, 0}, {1120, 720}}},
      {640, 960, {{0, 240}, {640, 720}}},     {641, 480, {{0, 0}, {640, 480}}},
      {640, 481, {{0, 0}, {640, 480}}},
  };
  // 641x480 and 640x481 both expect a 640x480 picture at (0,0), so a single spare pixel does not
  // move the picture off the corner.
  for (const auto& c : cases) {
    windowResized(c.w, c.h);
    EXPECT_EQ(windowRect.Load(), c.want) << c.w << "x" << c.h;
  }
  // A minimised window keeps the last rectangle; the next real size counts.
  windowResized(1280, 720);
  // A zero or negative width or height must leave the stored rectangle unchanged.
  windowResized(0, 720);
  windowResized(1280, 0);
  windowResized(-5, -5);
  EXPECT_EQ(windowRect.Load(), (R{{160, 0}, {1120, 720}}));
  windowResized(1920, 1080);
  EXPECT_EQ(windowRect.Load(), (R{{240, 0}, {1680, 1080}}));

  UseAspectRatio = false;
  // With the aspect ratio off, the picture fills the window whatever its shape, even 3x1000.
  for (auto [w, h] : {std::pair{640, 480}, {1921, 1080}, {3, 1000}}) {
    windowResized(w, h);
    EXPECT_EQ(windowRect.Load(), (R{{0, 0}, {w, h}}));
  }
}

// Mouse events mapped to logical pixels (no bus: only the stored last event).
TEST(MouseMapping, ThroughLetterboxTable) {
  // The pointer is scaled into this logical size. For the rectangle (240,0)-(1680,1080), x = 1680
  // maps to (1680 − 240) / 1440 × 640 = 640 and y = 1080 maps to 480. The point (960,540) maps to
  // (320,240).
  ScreenWidth = 640;
  ScreenHeight = 480;
  const struct {
    R rect;
    float x, y;
    std::int64_t button;
    pw::Direction dir;
    float wantX, wantY;
    const char* wantButton;
    const char* wantEvent;
  } cases[] = {
      {{{0, 0}, {640, 480}},
       320,
       240,
       1,
       pw::Direction::Press,
       320,
       240,
       "LeftMouse",
       "MousePress"},
      {{{240, 0}, {1680, 1080}}, 240, 0, 0, pw::Direction::None, 0, 0, "", "MouseDrag"},
      {{{240, 0}, {1680, 1080}},
       1680,
       1080,
       3,
       pw::Direction::Release,
       640,
       480,
       "RightMouse",
       "MouseRelease"},
      {{{240, 0}, {1680, 1080}},
       960,
       540,
       -1,
       pw::Direction::None,
       320,
       240,
       "ScrollUpMouse",
       "MouseScrollUp"},
      {{{0, 240}, {640, 720}},
       0,
       0,
       -2,
       pw::Direction::None,
       0,
       -240,
       "ScrollDownMouse",
       "MouseScrollDown"},
      {{{0, 0}, {1280, 960}}, 1, 1, 2, pw::Direction::Press, 0.5, 0.5, "MiddleMouse", "MousePress"},
  };
  // Button 0 with no direction is expected as a "MouseDrag" with an empty button name, and -1 and
  // -2 as scroll events. A 1280x960 rectangle halves the coordinates, so (1,1) becomes (0.5,0.5).
  for (const auto& c : cases) {
    windowRect.Store(c.rect);
    handleEvent(pw::MouseEvent{c.x, c.y, c.button, c.dir, {}});
    const mouse::Event got = mouse::LastMouseEvent();
    EXPECT_FLOAT_EQ(got.X, c.wantX) << c.wantEvent;
    EXPECT_FLOAT_EQ(got.Y, c.wantY) << c.wantEvent;
    EXPECT_EQ(got.Button, c.wantButton);
    EXPECT_EQ(got.EventName, c.wantEvent);
  }
  // In the bar left of the picture: negative, not clamped.
  windowRect.Store({{240, 0}, {1680, 1080}});
  // (100 − 240) / 1440 × 640 is about −62, so the point lies left of the picture.
  handleEvent(pw::MouseEvent{100, 0, 0, pw::Direction::None, {}});
  EXPECT_LT(mouse::LastMouseEvent().X, 0);
}

}  // namespace
}  // namespace vorn
