// bench-deps: trelo_effects
//
// Fifty effects at once, the game's busiest moments: smoke grenades, fire
// sprays (collision particles), EMP and explosion bursts, sparks, blood and
// debris, about 5,000 live particles in all. One iteration is one logic
// frame (every source cycles and adds) and one draw of the world level into
// a 640 by 480 buffer (argument 0); argument 1 times the logic frame alone,
// argument 2 the draw alone. Emission times are lifted so the load stays
// steady.
#include <benchmark/benchmark.h>

#include <functional>
#include <memory>
#include <vector>

#include "dorva/intrange/intrange.h"
#include "fresh_scene.h"
#include "trelo/effects/recipes.h"
#include "trelo/ui/ui.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/particle/source.h"

namespace effects = trelo::effects;
namespace particle = vorn::render::particle;
namespace render = vorn::render;
namespace event = vorn::event;

namespace {

std::int64_t liveParticles(const std::vector<std::shared_ptr<particle::Source>>& sources) {
  std::int64_t n = 0;
  for (const auto& s : sources) {
    for (std::int64_t slot = 0; slot < s->NextPID(); ++slot) {
      auto p = s->GetParticle(slot);
      if (p && p->GetBaseParticle().Life.load() > 0) ++n;
    }
  }
  return n;
}

void BM_FiftyEffectsFrame(benchmark::State& state) {
  freshScene(9);

  using Make = std::function<effects::Generator(double, double)>;
  const std::vector<std::pair<Make, int>> mix = {
      {[](double x, double y) { return effects::Smoke(x, y); }, 10},
      {[](double x, double y) { return effects::FireSpray(x, y, 0, 20, 1000, 1, 0); }, 10},
      {[](double x, double y) { return effects::EMP(x, y); }, 10},
      {[](double x, double y) { return effects::Explosion(x, y); }, 5},
      {[](double x, double y) { return effects::Sparks(x, y); }, 5},
      {[](double x, double y) { return effects::Blood(x, y, 90); }, 5},
      {[](double x, double y) { return effects::Debris(x, y, 0); }, 5},
  };
  std::vector<std::shared_ptr<particle::Source>> sources;
  int i = 0;
  for (const auto& [make, count] : mix) {
    for (int k = 0; k < count; ++k, ++i) {
      auto gen = make(40 + (i % 10) * 62, 50 + (i / 10) * 95);
      gen->ChangeBaseGenerator(
          [](particle::BaseGenerator& b) { b.Duration = dorva::intrange::NewInfinite(); });
      sources.push_back(gen->Generate(trelo::ui::WorldStackLevel));
    }
  }
  event::Settle();
  render::Image screen(640, 480);
  const auto step = [&] {
    frame();
    render::PreDraw();
    render::GlobalDrawStack()->Draw(screen, {0, 0}, 640, 480);
  };
  for (int w = 0; w < 90; ++w) step();  // lives of up to 60 frames reach steady state

  std::int64_t live = 0;
  const auto part = state.range(0);
  for (auto _ : state) {
    if (part != 2) frame();
    if (part != 1) {
      render::PreDraw();
      render::GlobalDrawStack()->Draw(screen, {0, 0}, 640, 480);
    }
    state.PauseTiming();
    if (part == 1) {
      // Untimed, so that the draw stack drops ended particles as in a game.
      render::PreDraw();
      render::GlobalDrawStack()->Draw(screen, {0, 0}, 640, 480);
    }
    live = liveParticles(sources);
    state.ResumeTiming();
  }
  state.counters["effects"] = static_cast<double>(sources.size());
  state.counters["live_particles"] = static_cast<double>(live);
  for (const auto& s : sources) s->Stop();
}
BENCHMARK(BM_FiftyEffectsFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
