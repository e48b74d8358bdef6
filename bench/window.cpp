// The draw loop's own cost per frame at 640x480 on the SDL shell (clear,
// upload, present; SDL's dummy video driver) against the same frame on the
// headless shell, and one logic frame of 300 trivial "EnterFrame" handlers
// against 300 plain function calls.
// bench-deps: vorn platform_window
#include "vorn/window.h"

#include <benchmark/benchmark.h>

#include <any>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/window/headless.h"
#include "platform/window/sdl.h"
#include "task/spawn.h"
#include "vorn/event/bus.h"
#include "vorn/values.h"

namespace pw = platform::window;

namespace {

pw::Screen* sdlScreen = nullptr;

// The window and texture of a screen, made at its first use (the SDL shell
// holds one window per process).
struct target {
  std::shared_ptr<pw::Window> win;
  std::shared_ptr<pw::Texture> tex;
};

target& targetOf(pw::Screen& screen) {
  static auto* made = new std::map<pw::Screen*, target>;
  auto& t = (*made)[&screen];
  if (!t.win) {
    if (auto w = screen.NewWindow({640, 480, "bench"})) t.win = *w;
    if (auto x = screen.NewTexture({640, 480})) t.tex = *x;
  }
  return t;
}

// Runs draw-loop frames into a 640x480 buffer published to the screen's window.
void frames(benchmark::State& state, pw::Screen& screen) {
  vorn::ScreenWidth = 640;
  vorn::ScreenHeight = 480;
  target& t = targetOf(screen);
  if (!t.win || !t.tex) {
    state.SkipWithError("no window");
    return;
  }
  vorn::windowControl.store(t.win);
  vorn::windowRect.Store({{0, 0}, {640, 480}});
  auto buf = std::make_shared<vorn::render::Image>(640, 480);
  vorn::winBuffer.store(buf);
  for (auto _ : state) vorn::drawFrame(*buf, *t.tex);
  vorn::windowControl.store(nullptr);
}

void BM_DrawFrameSDL640x480(benchmark::State& state) {
  frames(state, *sdlScreen);
}
BENCHMARK(BM_DrawFrameSDL640x480)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_DrawFrameHeadless640x480(benchmark::State& state) {
  static auto* screen = new pw::headless::HeadlessScreen;
  frames(state, *screen);
}
BENCHMARK(BM_DrawFrameHeadless640x480)->Unit(benchmark::kMicrosecond)->UseRealTime();

struct thing : vorn::event::Entity {
  vorn::event::CID Init() override { return vorn::event::NextID(shared_from_this()); }
};

void BM_EnterFrame300Handlers(benchmark::State& state) {
  vorn::event::ResetBus();
  vorn::event::ResetEntities();
  for (int i = 0; i < 300; ++i) {
    auto id = std::make_shared<thing>()->Init();
    id.Bind([](vorn::event::CID, const std::any&) { return vorn::event::ResultKeep; },
            "EnterFrame");
  }
  vorn::event::Settle();
  std::int64_t frame = 0;
  for (auto _ : state) vorn::event::CurrentBus()->TriggerBack("EnterFrame", frame++)->Recv();
}
BENCHMARK(BM_EnterFrame300Handlers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PlainCalls300(benchmark::State& state) {
  std::vector<std::function<std::int64_t(std::int64_t, const std::any&)>> fns(
      300, [](std::int64_t, const std::any&) { return std::int64_t{0}; });
  std::int64_t frame = 0;
  for (auto _ : state) {
    const std::any payload = frame++;
    for (auto& f : fns) benchmark::DoNotOptimize(f(0, payload));
  }
}
BENCHMARK(BM_PlainCalls300)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

// SDL's video calls need the main thread: the benchmarks run on the shell's
// entry task while the main thread runs the shell.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  task::Spawn(vorn::event::ResolvePending);
  auto res = pw::sdl::Main([](pw::Screen& s) {
    sdlScreen = &s;
    benchmark::RunSpecifiedBenchmarks();
  });
  benchmark::Shutdown();
  return res ? EXIT_SUCCESS : EXIT_FAILURE;
}
