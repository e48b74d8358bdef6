// bench-deps: vorn_render_particle
//
// Particles: drawing 2,000 colour particles of size 3 (each builds its 3 x 3
// picture anew), against blitting 2,000 ready-made 3 x 3 sprites in the same
// run; and one frame of a source with 2,048 collision particles whose spaces
// are tested against a world tree of 1,000 spaces.
#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>
#include <vector>

#include "fresh_scene.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/particle/options.h"
#include "vorn/render/particle/source.h"
#include "vorn/render/primitives.h"

namespace particle = vorn::render::particle;
namespace render = vorn::render;
namespace event = vorn::event;

namespace {

// Generates the source, lets the event bus settle, then calls frame() once before any timing. The
// draw benchmark afterwards reads particles by index, so it relies on this first frame having made
// them. The source is returned so the caller can Stop it at the end.
std::shared_ptr<particle::Source> start(const std::shared_ptr<particle::Generator>& g) {
  auto src = g->Generate(2);
  event::Settle();
  frame();
  return src;
}

// The particles are centred on (320, 240) with a spread of 310 by 230, so they fall inside a 640
// by 480 image. A huge life span and zero speed keep every particle alive and in place for the
// whole run, and size 3 gives each one a 3 by 3 picture.
std::vector<particle::Option> field(double perFrame) {
  return {particle::Pos(320, 240),
          particle::NewPerFrame(particle::FloatConstant(perFrame)),
          particle::LifeSpan(particle::FloatConstant(1e9)),
          particle::Speed(particle::FloatConstant(0)),
          particle::Spread(310, 230),
          particle::Size(std::make_shared<dorva::intrange::Constant>(3)),
          particle::Color(render::Color::RGBA(255, 200, 40, 255), render::Color{3000, 3000, 0, 0},
                          render::Color::RGBA(80, 0, 0, 128), {})};
}

void BM_DrawColorParticles2000(benchmark::State& state) {
  freshScene(5);
  auto src = start(particle::NewColorGenerator(field(2000)));
  // Fetching the particles before the loop keeps the timed part to drawing alone.
  std::vector<std::shared_ptr<particle::Particle>> ps;
  for (std::int64_t i = 0; i < 2000; ++i) ps.push_back(src->GetParticle(i));
  render::Image screen(640, 480);
  for (auto _ : state) {
    for (const auto& p : ps) p->Draw(screen);
    // Keeps the writes into screen from being optimised away, as the image is never read
    // otherwise.
    benchmark::DoNotOptimize(screen.Pix());
  }
  src->Stop();
}
BENCHMARK(BM_DrawColorParticles2000)->Unit(benchmark::kMillisecond);

// The baseline: 2,000 ready-made 3 by 3 boxes in the particles' colour, placed at 10 + 620 * u and
// 10 + 460 * u (u = 0.5 gives (320, 240)), so they cover about the same area as the particle
// field.
void BM_DrawReadySprites2000(benchmark::State& state) {
  std::vector<std::shared_ptr<render::Sprite>> ss;
  vorn::alg::Rand rng(5);
  for (int i = 0; i < 2000; ++i) {
    ss.push_back(render::NewColorBox(3, 3, render::Color::RGBA(255, 200, 40, 255)));
    ss.back()->SetPos(10 + 620 * rng.Uniform(), 10 + 460 * rng.Uniform());
  }
  render::Image screen(640, 480);
  for (auto _ : state) {
    for (const auto& s : ss) s->Draw(screen);
    benchmark::DoNotOptimize(screen.Pix());
  }
}
BENCHMARK(BM_DrawReadySprites2000)->Unit(benchmark::kMillisecond);

void BM_CollisionFrame2048In1000(benchmark::State& state) {
  freshScene(5);
  vorn::alg::Rand rng(9);
  // state.range(0) spaces of 8 by 8, all labelled 5; the Arg(0) run measures the frame with an
  // empty world tree as the reference.
  for (int i = 0; i < state.range(0); ++i) {
    vorn::collision::Add(
        vorn::collision::NewLabeledSpace(640 * rng.Uniform(), 480 * rng.Uniform(), 8, 8, 5));
  }
  std::atomic<std::int64_t> hits{0};
  // The key 5 matches the label given to the world spaces, so only hits on them are counted.
  vorn::collision::OnHitMap m{
      {5, [&](const vorn::collision::SpacePtr&, const vorn::collision::SpacePtr&) { ++hits; }}};
  auto src = start(particle::NewCollisionGenerator(particle::NewColorGenerator(field(2048)),
                                                   {particle::HitMap(m)}));
  for (auto _ : state) frame();
  // The total also holds any hits from the frame that start() ran before the loop. For example,
  // 4,096 hits over 2 iterations show as 2,048 per frame.
  state.counters["hits/frame"] = benchmark::Counter(static_cast<double>(hits.load()) /
                                                    static_cast<double>(state.iterations()));
  src->Stop();
  // Empties the default tree so the spaces added here do not carry over into the next run in the
  // same process.
  vorn::collision::DefTree()->Clear();
}
BENCHMARK(BM_CollisionFrame2048In1000)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
