// bench-deps: trelo_scenes trelo_class vorn_render vorn_event vorn_mouse task
//
// The results screen's start: the campaign's end, the "Main Menu" button,
// five tab buttons and their pages with every statistic line, from a fresh
// scene (empty bus, entity list, mouse tree and draw stack) with the game's
// fonts made once, as the setup scene makes them. Then the same start
// followed by the first frame of the screen level, as the draw loop draws it.
#include <benchmark/benchmark.h>

#include <mutex>

#include "task/spawn.h"
#include "trelo/class/fonts.h"
#include "trelo/scenes/results.h"
#include "trelo/ui/ui.h"
#include "vorn/event/bus.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/font.h"

namespace {

namespace render = vorn::render;

void gameFonts() {
  static std::once_flag once;
  std::call_once(once, [] {
    task::Spawn(vorn::event::ResolvePending);
    render::SetFontDefaults("", "", "", "none", "white", "", 12, 72);
    auto fonts = render::NewFontManager();
    render::FontGenerator black;
    black.Color = render::FontColor("black");
    (void)fonts->NewFont("black", black);
    black.Size = 25;
    (void)fonts->NewFont("largeBlack", black);
    trelo::class_::SetFonts(fonts);
  });
}

void freshScreen() {
  vorn::event::ResetBus();
  vorn::event::ResetEntities();
  vorn::mouse::DefTree()->Clear();
  render::SetDrawStack({render::NewCompositeR(), render::NewCompositeR(), render::NewHeap(false),
                        render::NewHeap(true)});
}

void BM_ResultsStart(benchmark::State& state) {
  gameFonts();
  for (auto _ : state) {
    state.PauseTiming();
    freshScreen();
    state.ResumeTiming();
    trelo::scenes::gameCompleteStart("gameLevel", {});
  }
  (void)trelo::scenes::gameCompleteEnd();
}
BENCHMARK(BM_ResultsStart)->Unit(benchmark::kMillisecond);

void BM_ResultsStartAndFirstFrame(benchmark::State& state) {
  gameFonts();
  render::Image img(640, 480);
  for (auto _ : state) {
    state.PauseTiming();
    freshScreen();
    state.ResumeTiming();
    trelo::scenes::gameCompleteStart("gameLevel", {});
    render::PreDraw();
    render::GlobalDrawStack()->Draw(img, {0, 0}, 640, 480);
  }
  (void)trelo::scenes::gameCompleteEnd();
}
BENCHMARK(BM_ResultsStartAndFirstFrame)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
