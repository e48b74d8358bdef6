// The SDL2 shell. Every SDL video call runs on the thread that called Main
// (the process's main thread): it runs SDL's event loop and carries out the
// requests other tasks post (make the window or a texture, upload, publish,
// read back). Window events go to the window's unbounded queue, so a task
// reading them never waits on the main thread.
//
//   int main() {
//     auto res = platform::window::sdl::Main([](Screen& s) { ... });
//   }
//
// One window per process. With SDL's "dummy" video driver (headless runs
// and tests) windows render in memory and no system events arrive.
#pragma once

#include "platform/window/window.h"

namespace platform::window::sdl {

// Starts SDL's video, runs entry(screen) on a task of its own and the event
// loop on the calling thread until entry returns, then closes the window and
// SDL's video and returns. Fails when SDL's video cannot start. After the
// return, window and texture operations do nothing (LastFrame fails).
vorn::Result<void> Main(const Entry& entry);

}  // namespace platform::window::sdl
