// The window shell: one window of a size and title, textures that hold
// uploaded pictures, publishing of frames scaled into a rectangle of the
// window, and the window's events (keys, mouse, size, lifecycle).
//
//   sdl::Main([](Screen& s) {                  // message loop on this thread,
//     auto w = *s.NewWindow({640, 480, "T"});  // the entry on a task
//     auto t = *s.NewTexture({640, 480});
//     t->Upload(pixels);
//     w->Publish(*t, {0, 0, 640, 480});
//     for (;;) if (std::holds_alternative<LifecycleEvent>(w->NextEvent())) break;
//   });
//
// Two backends share this interface: sdl.h (a real window; every SDL video
// call runs on the main thread) and headless.h (windows in memory, for tests).
// Every operation may be called from any task.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vorn/vornerr/error.h"

namespace platform::window {

using Clock = std::chrono::steady_clock;

struct Size {
  std::int64_t W = 0;
  std::int64_t H = 0;
  bool operator==(const Size&) const = default;
};

// Window pixels [MinX, MaxX) x [MinY, MaxY).
struct Rect {
  std::int64_t MinX = 0, MinY = 0, MaxX = 0, MaxY = 0;
  bool operator==(const Rect&) const = default;
};

// Rows of RGBA pixels, one byte per channel, premultiplied by alpha; rows are
// Stride bytes apart. Windows are opaque: a picture shows as if drawn over
// black.
struct Pixels {
  const std::uint8_t* Pix = nullptr;
  std::int64_t Stride = 0;
  Size Bounds;
};

// A picture read back from a window: W x H RGBA pixels, rows W * 4 bytes.
struct Frame {
  Size Bounds;
  std::vector<std::uint8_t> Pix;
  // The pixel at (x, y); (x, y) must lie inside Bounds.
  std::array<std::uint8_t, 4> At(std::int64_t x, std::int64_t y) const;
};

// ---- Events ----

enum class Direction { None, Press, Release };

// A key press or release. Code is the key's usage code on the USB HID
// keyboard page (SDL scancodes have the same numbers); held-key repeats are
// not delivered.
struct KeyEvent {
  std::uint32_t Code = 0;
  Direction Dir = Direction::None;
};

// Mouse buttons: 1 left, 2 middle, 3 right, other positive numbers for extra
// buttons, -1 a wheel step up, -2 a wheel step down, 0 a move.
inline constexpr std::int64_t ButtonNone = 0;
inline constexpr std::int64_t ButtonLeft = 1;
inline constexpr std::int64_t ButtonMiddle = 2;
inline constexpr std::int64_t ButtonRight = 3;
inline constexpr std::int64_t ButtonWheelUp = -1;
inline constexpr std::int64_t ButtonWheelDown = -2;

// A mouse press, release, wheel step or move at window pixel (X, Y).
struct MouseEvent {
  float X = 0;
  float Y = 0;
  std::int64_t Button = ButtonNone;
  Direction Dir = Direction::None;
  Clock::time_point Time;
};

// The window's size in pixels changed.
struct SizeEvent {
  std::int64_t WidthPx = 0;
  std::int64_t HeightPx = 0;
};

enum class Stage { Dead, Alive };

// The window's life moved to a new stage; To == Dead: it has ended.
struct LifecycleEvent {
  Stage From = Stage::Alive;
  Stage To = Stage::Dead;
};

enum class GestureType { Start, End, IsLongPress, IsDoublePress, IsDrag, Tap, Drag };

// "Start", "End", "IsLongPress", "IsDoublePress", "IsDrag", "Tap", "Drag".
const char* GestureTypeName(GestureType t);

// A gesture made of mouse events (gesture.h); positions in window pixels.
struct GestureEvent {
  GestureType Type = GestureType::Start;
  bool Drag = false;
  bool LongPress = false;
  bool DoublePress = false;
  float InitialX = 0, InitialY = 0;
  float CurrentX = 0, CurrentY = 0;
  Clock::time_point Time;
};

// A failure the shell reports through the event stream.
struct ErrorEvent {
  std::string Text;
};

using Event =
    std::variant<LifecycleEvent, SizeEvent, KeyEvent, MouseEvent, GestureEvent, ErrorEvent>;

// Something events are taken from, one at a time.
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Waits until an event is there and returns it.
  virtual Event NextEvent() = 0;
  // As NextEvent, but gives up at the deadline.
  virtual std::optional<Event> NextEventUntil(Clock::time_point deadline) = 0;
};

// ---- Resources ----

class Texture {
 public:
  virtual ~Texture() = default;
  virtual Size Bounds() const = 0;
  // Copies src into the texture at (0, 0); what lies beyond the texture is
  // cut off. Returns once src is no longer read.
  virtual void Upload(const Pixels& src) = 0;
};

struct WindowOptions {
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  std::string Title;
};

class Window : public EventSource {
 public:
  // Shows a new picture: black, with the whole texture scaled into dst
  // (nearest pixel). The texture's content is taken at the call.
  virtual void Publish(const Texture& src, Rect dst) = 0;
  // Shows a black picture.
  virtual void Clear() = 0;
  // Asks for a new size in pixels; a SizeEvent reports the size it gets.
  virtual void Resize(Size s) = 0;
  // The picture last shown, read back.
  virtual vorn::Result<Frame> LastFrame() = 0;
};

class Screen {
 public:
  virtual ~Screen() = default;
  virtual vorn::Result<std::shared_ptr<Window>> NewWindow(const WindowOptions& opts) = 0;
  // A texture of the given size, all black and transparent.
  virtual vorn::Result<std::shared_ptr<Texture>> NewTexture(Size s) = 0;
};

// The shell's start: runs entry(screen) on a task of its own and returns once
// it has returned (the main thread runs the message loop meanwhile).
using Entry = std::function<void(Screen&)>;

}  // namespace platform::window
