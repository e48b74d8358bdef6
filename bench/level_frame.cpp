// bench-deps: trelo_core trelo_scenes trelo_structure_pipeline vorn platform_window task
//
// The real game on the headless window shell (SDL's dummy drivers), from the
// menu and the hub into a generated standard level of size 5 with 10
// enemies, chosen as a truck's hit would choose it. Two figures:
//   start_ms     the level's start (generation, player, enemies, HUD): from
//                the choice to the start function having built all of it
//                and bound its handlers, waiting only to hand the view to
//                the draw loop (which takes it once the scene's fade has
//                played). It also holds the hub's last frame and the scene
//                change, so it bounds the start from above; target <= 300 ms.
//   shown_ms     from the choice to the level's first logic frame: the start
//                and the 100-frame fade that plays meanwhile (no target; the
//                fade's length is fixed).
//   frame_cpu_ms the process's CPU time per logic frame over 5 s of the
//                running level (logic, draw and everything else the game's
//                tasks do); target <= 2 ms.
// The game runs once; the benchmark's reported time is the frame figure.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/window/headless.h"
#include "task/spawn.h"
#include "trelo/core/core.h"
#include "trelo/scenes/level.h"
#include "trelo/scenes/scenes.h"
#include "trelo/structure/pipeline/pipeline.h"
#include "vorn/config.h"
#include "vorn/dlog/dlog.h"
#include "vorn/init.h"
#include "vorn/scene.h"
#include "vorn/window.h"

namespace {

namespace pw = platform::window;
namespace scenes = trelo::scenes;
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double processCpuSeconds() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <class F>
bool waitFor(F f, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (f()) return true;
    std::this_thread::sleep_for(100us);
  }
  return false;
}

struct Figures {
  double generatedMs = -1;
  double playerMs = -1;
  double contextMs = -1;
  double startMs = -1;
  double shownMs = -1;
  double frameCpuMs = -1;
  std::int64_t frames = 0;
  std::size_t enemies = 0;
};

void drive(const std::shared_ptr<pw::headless::HeadlessScreen>& screen, Figures& out) {
  auto win = screen->WaitWindow(Clock::now() + 60s);
  if (!win) std::_Exit(5);
  if (!waitFor([] { return vorn::CurrentScene.Load() == "menu"; }, 120s)) std::_Exit(6);
  std::this_thread::sleep_for(500ms);
  win->Send(pw::MouseEvent{320, 316, pw::ButtonLeft, pw::Direction::Press, pw::Clock::now()});
  win->Send(pw::MouseEvent{320, 316, pw::ButtonLeft, pw::Direction::Release, pw::Clock::now()});
  // The hub running: its player's rappel has taken a logic frame.
  if (!waitFor(
          [] {
            const auto p = scenes::player.load();
            return vorn::CurrentScene.Load() == "levelSelect" && p && p->rappelStep.load() != 0;
          },
          120s))
    std::_Exit(7);
  std::this_thread::sleep_for(1s);

  // The choice a truck's hit makes: the values under the lock, the size last.
  const auto chosen = Clock::now();
  {
    std::lock_guard lock(scenes::levelChoiceMu);
    scenes::levelType = trelo::structure::pipeline::StandardLevelType;
    scenes::nextEnemyCount = 10;
    scenes::enemyFreq = {1, 1, 1, 1};
    scenes::nextSize.store(5);
  }
  const auto hubPlayer = scenes::player.load();
  const auto since = [&] {
    return std::chrono::duration<double, std::milli>(Clock::now() - chosen).count();
  };
  // The steps as they become visible: the level generated, the player made,
  // the enemies placed and the context published.
  if (!waitFor([] { return scenes::levelWeights.load() != nullptr; }, 120s)) std::_Exit(8);
  out.generatedMs = since();
  if (!waitFor([&] { return scenes::player.load() != hubPlayer; }, 120s)) std::_Exit(8);
  out.playerMs = since();
  if (!waitFor([] { return scenes::currentLevel.load() != nullptr; }, 120s)) std::_Exit(8);
  out.contextMs = since();
  const auto levelPlayer = scenes::player.load();
  const auto running = [&] { return levelPlayer->rappelStep.load() != 0; };
  // Built and bound: the start waits for the draw loop to take its view
  // move, or has already returned.
  if (!waitFor(
          [&] {
            return vorn::viewportCh.WaitingSenders() > 0 ||
                   vorn::transitionCh.WaitingSenders() > 0 || running();
          },
          120s))
    std::_Exit(8);
  out.startMs = since();
  if (!waitFor(running, 120s)) std::_Exit(9);
  out.shownMs = since();

  // The level running after its fade.
  if (!waitFor([] { return vorn::framesElapsed.load() >= 60; }, 120s)) std::_Exit(9);
  out.enemies = scenes::enemies.Snapshot().size();
  const auto f0 = vorn::framesElapsed.load();
  const double c0 = processCpuSeconds();
  std::this_thread::sleep_for(5s);
  const double c1 = processCpuSeconds();
  out.frames = vorn::framesElapsed.load() - f0;
  if (out.frames > 0) out.frameCpuMs = (c1 - c0) * 1e3 / static_cast<double>(out.frames);

  win->Send(pw::LifecycleEvent{pw::Stage::Alive, pw::Stage::Dead});
}

void BM_GeneratedLevel(benchmark::State& state) {
  std::string dir = (fs::temp_directory_path() / "trelo_bench_XXXXXX").string();
  if (::mkdtemp(dir.data()) == nullptr || ::chdir(dir.c_str()) != 0) {
    state.SkipWithError("no working folder");
    return;
  }
  std::ofstream(fs::path(dir) / "buildinfo.json")
      << R"({"next-version": "0.2.0", "last-version": "0.1.0", "hash": "bench"})";
  std::ofstream(fs::path(dir) / "vorn.config")
      << R"({"batchLoad": true, "font": {"file": "luxisr.ttf"}})";
  auto screen = pw::headless::NewScreen();
  vorn::shellMain = [screen](const pw::Entry& entry) { pw::headless::Main(*screen, entry); };
  Figures f;
  for (auto _ : state) {
    task::Spawn([&] { drive(screen, f); });
    char name[] = "trelo";
    char* argv[] = {name, nullptr};
    (void)trelo::core::Main(1, argv);
    state.SetIterationTime(f.frameCpuMs / 1e3);
  }
  fs::remove_all(dir);
  state.counters["generated_ms"] = f.generatedMs;
  state.counters["player_ms"] = f.playerMs;
  state.counters["context_ms"] = f.contextMs;
  state.counters["start_ms"] = f.startMs;
  state.counters["shown_ms"] = f.shownMs;
  state.counters["frame_cpu_ms"] = f.frameCpuMs;
  state.counters["frames"] = static_cast<double>(f.frames);
  state.counters["enemies"] = static_cast<double>(f.enemies);
}
BENCHMARK(BM_GeneratedLevel)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
