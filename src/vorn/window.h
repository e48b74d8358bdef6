// The window's lifecycle, the draw loop and the viewport.
//
// The window shell calls lifecycleLoop once on a task of its own. It makes
// the drawing buffer (ScreenWidth x ScreenHeight) and the window (Scale times
// that), then starts the draw loop, the key-hold timer, the input loop and
// the event bus's worker, and returns when the input loop reports that the
// window's life has ended.
//
// The draw loop is driven by values on drawCh, which mean in turn: start;
// pause (from running); show the loading animation (from paused); resume
// (from loading). Each running frame clears the buffer to black, lets the
// draw stack take in its pending additions, draws the stack at ViewPos and
// publishes the buffer scaled into windowRect.
//
// View moves pass through the draw loop: SetScreen waits until the draw loop
// takes the move between two frames, which sets ViewPos and triggers
// "ViewportUpdate" with the new position as std::array<double, 2>.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/window/window.h"
#include "task/chan.h"
#include "task/shared_slot.h"
#include "vorn/alg/intgeom/intgeom.h"
#include "vorn/event/bus.h"
#include "vorn/render/image.h"
#include "vorn/render/renderable.h"
#include "vorn/timing/timing.h"

namespace vorn {

// The process-wide values below are never destroyed: the draw loop and the
// input loop may still use them while the process exits.

// A small value that tasks read and write whole.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T v) : v_(v) {}
  T Load() const {
    std::lock_guard lock(mu_);
    return v_;
  }
  void Store(T v) {
    std::lock_guard lock(mu_);
    v_ = v;
  }

 private:
  mutable std::mutex mu_;
  T v_{};
};

// Letterboxing: when UseAspectRatio is set, the picture keeps aspectRatio
// (width / height) inside the window. The game sets both before Init.
extern bool UseAspectRatio;
extern double aspectRatio;

// The view's top-left corner in world pixels.
extern Guarded<alg::intgeom::Point>& ViewPos;
// The window pixels each frame is scaled into (min inclusive, max
// exclusive); the input loop maps mouse positions through it.
extern Guarded<alg::intgeom::Rect>& windowRect;

// The shell's screen and window, set by the lifecycle function.
extern std::atomic<platform::window::Screen*> screenControl;
extern task::SharedSlot<platform::window::Window>& windowControl;
// The drawing buffer, made once by the lifecycle function.
extern task::SharedSlot<render::Image>& winBuffer;
// Drawn while a scene loads (none: black frames). Set before Init.
extern std::shared_ptr<render::Renderable>& LoadingR;
// The draw loop's ticker, made when the draw loop starts.
extern task::SharedSlot<timing::DynamicTicker>& DrawTicker;
// The publish step, given a texture of the buffer's size: upload the buffer,
// show it scaled into windowRect. Replaceable before the lifecycle starts.
extern std::function<void(platform::window::Texture&)>& drawLoopPublish;
// The engine's reference to the current event bus (refreshed at scene end).
extern task::SharedSlot<event::Bus>& eb;

// Hand-offs: the draw signal (scene loop to draw loop), view moves (any task
// to the draw loop) and the quit signal (input loop to the lifecycle).
extern task::Chan<bool>& drawCh;
extern task::Chan<alg::intgeom::Point>& viewportCh;
extern task::Chan<bool>& quitCh;

// The entry handed to the window shell. A second call logs "Started
// lifecycle twice, aborting second call" and returns.
void lifecycleLoop(platform::window::Screen& screen);

// Makes the window (lifecycle only): ends the process when it cannot be made.
void changeWindow(std::int64_t width, std::int64_t height);
// A window of that size titled with the configured title.
Result<std::shared_ptr<platform::window::Window>> windowController(platform::window::Screen& screen,
                                                                   std::int64_t width,
                                                                   std::int64_t height);

// Asks the window shell for a window of width x height pixels (a size of
// zero or less is ignored; no window is logged as an error). The window's
// size event then calls windowResized.
void ChangeWindow(std::int64_t width, std::int64_t height);
// Clears the window and recomputes windowRect for a window that is now width
// x height pixels. A size of zero or less (a minimised window) keeps the last
// windowRect.
void windowResized(std::int64_t width, std::int64_t height);

// The draw loop; runs on a task of its own for the rest of the process.
void drawLoop();
// One running frame of the draw loop into buf: clear to black, take in the
// draw stack's pending additions, draw the stack at ViewPos, publish.
void drawFrame(render::Image& buf, platform::window::Texture& tex);

// Asks the draw loop to move the view; returns once it took the request.
void SetScreen(std::int64_t x, std::int64_t y);
// Sets ViewPos and triggers "ViewportUpdate" (draw loop and scene loop only).
void updateScreen(std::int64_t x, std::int64_t y);

}  // namespace vorn
