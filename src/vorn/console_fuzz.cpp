// Fuzz target: console lines through the debug console's handler. The
// game's commands are fakes that only count; "skip scene" reaches a fake
// scene loop that takes every request. Bindings made by a line are dropped
// with the bus after each input.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>

#include "vorn/console.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"
#include "vorn/scene.h"

namespace {

std::atomic<std::int64_t> commandsRun{0};
std::atomic<std::int64_t> scenesSkipped{0};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  // Answers go nowhere: only crashes and sanitizer reports matter here.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  for (const char* name : {"quit", "exit", "scene", "level", "give"}) {
    vorn::commands[name] = [](const std::vector<std::string>&) { ++commandsRun; };
  }
  vorn::render::UpdateDebugMap(
      "box", vorn::render::NewColorBox(4, 4, vorn::render::Color::RGBA(1, 2, 3, 255)));
  std::thread([] {
    for (;;) {
      vorn::skipSceneCh.Recv();
      ++scenesSkipped;
    }
  }).detach();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  for (int lines = 0; !rest.empty() && lines < 16; ++lines) {
    const auto end = rest.find('\n');
    vorn::handleConsoleLine(std::string(rest.substr(0, end)));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
  }
  vorn::event::ResetBus();
  vorn::viewportLocked.store(true);
  return 0;
}
