/*
 * Starts the program's one lifecycle and publishes its controls as process-wide values: the
 * screen, the window, the logical frame buffer, the event bus and the quit channel. lifecycleLoop
 * runs the stages in order. It checks and allocates the buffer, opens a window scaled by
 * conf.Screen.Scale, and takes the current bus. Only then does it spawn the draw loop, the
 * optional key-hold timer, the input loop and the event resolver, and it blocks until something
 * arrives on quitCh.
 */
#include <cstdlib>
#include <mutex>

#include "task/spawn.h"
#include "vorn/config.h"
#include "vorn/dlog/dlog.h"
#include "vorn/input.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {

// changeWindow dereferences this pointer, so it must be set before the first window change;
// lifecycleLoop does that.
std::atomic<platform::window::Screen*> screenControl{nullptr};
task::SharedSlot<platform::window::Window>& windowControl =
    *new task::SharedSlot<platform::window::Window>();
task::SharedSlot<render::Image>& winBuffer = *new task::SharedSlot<render::Image>();
task::SharedSlot<event::Bus>& eb = *new task::SharedSlot<event::Bus>();
// lifecycleLoop stays blocked in Recv on this channel; whatever sends on it ends the lifecycle.
task::Chan<bool>& quitCh = *new task::Chan<bool>(1);

namespace {

std::mutex initControl;
// The flag is never reset, so any second call is refused, even after the first one has returned or
// failed.
bool lifecycleInit = false;

}  // namespace

Result<std::shared_ptr<platform::window::Window>> windowController(platform::window::Screen& screen,
                                                                   std::int64_t width,
                                                                   std::int64_t height) {
  return screen.NewWindow({width, height, conf.Title});
}

void changeWindow(std::int64_t width, std::int64_t height) {
  auto* screen = screenControl.load();
  auto w = windowController(*screen, width, height);
  // If the window cannot be created, the error is logged and the whole process exits with status
  // 1; there is no retry.
  if (!w) {
    dlog::Error(w.error());
    std::exit(1);
  }
  windowControl.store(*w);
  // Called after the new window is stored so that the letterbox rectangle matches the new size.
  windowResized(width, height);
}

void lifecycleLoop(platform::window::Screen& screen) {
  {
    std::lock_guard lock(initControl);
    if (lifecycleInit) {
      dlog::Error("Started lifecycle twice, aborting second call");
      return;
    }
    lifecycleInit = true;
  }
  dlog::Info("Init Lifecycle");
  screenControl.store(&screen);

  dlog::Info("Creating window buffer");
  // A failure here returns before any window exists, and lifecycleInit stays true, so the
  // lifecycle cannot be started again.
  if (ScreenWidth <= 0 || ScreenHeight <= 0 || ScreenWidth > render::kMaxImageSide ||
      ScreenHeight > render::kMaxImageSide) {
    dlog::Error("Window buffer size out of range:", ScreenWidth, ScreenHeight);
    return;
  }
  winBuffer.store(std::make_shared<render::Image>(ScreenWidth, ScreenHeight));

  dlog::Info("Creating window controller");
  // The window is sized in physical pixels and the buffer in logical ones. For example, a 64x48
  // buffer with Scale 2 gives a 128x96 window.
  changeWindow(conf.Screen.Scale * ScreenWidth, conf.Screen.Scale * ScreenHeight);

  dlog::Info("Getting event bus");
  eb.store(event::CurrentBus());

  dlog::Info("Starting draw loop");
  task::Spawn(drawLoop);

  if (!conf.DisableKeyhold) {
    dlog::Info("Starting key hold loop");
    keyHoldLoop();
  }

  dlog::Info("Starting input loop");
  task::Spawn(inputLoop);

  dlog::Info("Starting event handler");
  task::Spawn(event::ResolvePending);

  // Blocks the caller until quitCh receives; the spawned loops keep running on their own tasks.
  quitCh.Recv();
}

}  // namespace vorn
