// bench-deps: trelo_characters
//
// The character model's hot paths.
//
// BM_StatusUpdate: one frame of a character's status update, as the
// "EnterFrame" handler runs it (entity lookup, the record's lock, the
// conversions, decay and status table, and the status damage's Hurt).
// Argument 0: a character at rest; argument 1: burning, oiled and stunned,
// with the conversions running and Hurt called every frame (the state is
// restored every 4096 frames, so a status stops and starts again now and
// then, as in play).
//
// BM_TintAndRevertAll: one status tint and the RevertAll that takes it off,
// on an animation compound of 43 reverting 16 by 32 drawings (the player's
// number of pictures).
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <string>

#include "fresh_scene.h"
#include "trelo/characters/character.h"
#include "trelo/characters/status.h"
#include "trelo/effects/reactions.h"
#include "vorn/render/compound.h"
#include "vorn/render/image.h"
#include "vorn/render/sprite.h"

namespace characters = trelo::characters;
namespace render = vorn::render;

namespace {

class BenchHuman : public characters::Character,
                   public characters::Human,
                   public trelo::effects::EffectConsumer {
 public:
  bool ConsumeStatus(characters::Label k, double a) override { return Human::ConsumeStatus(k, a); }
  double GetX() const override { return X(); }
  double GetY() const override { return Y(); }
};

// A 16 by 32 drawing, opaque with a transparent border column.
render::ImagePtr drawing(int i) {
  auto img = std::make_shared<render::Image>(16, 32);
  for (int y = 0; y < 32; ++y) {
    for (int x = 1; x < 15; ++x) {
      img->Set(
          x, y,
          render::Color::RGBA(static_cast<std::uint8_t>(40 + i), static_cast<std::uint8_t>(x * 12),
                              static_cast<std::uint8_t>(y * 6), 255));
    }
  }
  return img;
}

render::Compound::Map pictures(int n) {
  render::Compound::Map m;
  for (int i = 0; i < n; ++i) {
    m["p" + std::to_string(i)] = render::NewReverting(render::NewSprite(0, 0, drawing(i)));
  }
  return m;
}

void setBusy(characters::Effected& e) {
  std::lock_guard g(*e.Lock());
  e.moistureGradient = -0.9;
  e.oilGradient = 0.9;
  e.stunGradient = 0.9;
}

void BM_StatusUpdate(benchmark::State& state) {
  freshScene(5);
  auto h = std::make_shared<BenchHuman>();
  const auto id = h->Init();
  static_cast<characters::Character&>(*h) = characters::NewCharacter(id);
  static_cast<characters::Human&>(*h) = characters::NewHuman(pictures(1), "p0", *h);
  h->SetPos(100, 100);
  h->SetHealth(1'000'000'000);
  auto& e = *h->GetEffected();
  const bool busy = state.range(0) == 1;
  if (busy) setBusy(e);
  std::int64_t frame = 0;
  for (auto _ : state) {
    characters::effectedEnterFrame(id, frame);
    if (busy && (++frame & 4095) == 0) setBusy(e);
  }
  state.SetLabel(busy ? "burning, oiled, stunned" : "at rest");
}
BENCHMARK(BM_StatusUpdate)->Arg(0)->Arg(1);

void BM_TintAndRevertAll(benchmark::State& state) {
  auto anim = render::NewCompound("p0", pictures(43));
  for (auto _ : state) {
    anim->Modify({characters::ModWet});
    anim->RevertAll();
  }
  benchmark::DoNotOptimize(anim->GetRGBA());
}
BENCHMARK(BM_TintAndRevertAll)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
