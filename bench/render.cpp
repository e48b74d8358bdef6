// Draw-stack frames, the over blit against SDL's alpha blit, and cubic
// rotation of a sprite.
// bench-deps: vorn_render SDL2::SDL2
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "vorn/render/drawstack.h"
#include "vorn/render/mods.h"
#include "vorn/render/primitives.h"

namespace render = vorn::render;

namespace {

constexpr std::int64_t kW = 640, kH = 480;

// A 16 by 16 disc centred on (8, 8): a pixel is set where dx² + dy² < 56. Its inner part is opaque
// and its rim half transparent. For example (8, 8) gives 0 and alpha 255, (14, 8) gives 36 and
// alpha 255, and (15, 8) gives 49 and alpha 128. Pixels outside the disc are left as the new image
// holds them.
render::ImagePtr spriteImage() {
  auto img = std::make_shared<render::Image>(16, 16);
  for (std::int64_t y = 0; y < 16; ++y) {
    for (std::int64_t x = 0; x < 16; ++x) {
      const auto dx = x - 8, dy = y - 8;
      if (dx * dx + dy * dy < 56) {
        img->Set(x, y,
                 render::Color::NRGBA(static_cast<std::uint8_t>(x * 16), 90,
                                      static_cast<std::uint8_t>(y * 16),
                                      dx * dx + dy * dy > 40 ? 128 : 255));
      }
    }
  }
  return img;
}

// A world heap of 2,000 16 by 16 sprites spread over `spread` screens in each
// direction, drawn into a cleared 640 by 480 buffer.
void frame(benchmark::State& state, std::int64_t spread) {
  render::SetDrawStack({render::NewHeap(false)});
  std::mt19937 rng(7);
  const auto img = spriteImage();
  for (int i = 0; i < 2000; ++i) {
    // Positions run over kW * spread by kH * spread. With spread 4 that is 2,560 by 1,920, so only
    // about one sprite in sixteen lands in the 640 by 480 view. Each sprite gets a random layer
    // from 0 to 99.
    auto s = render::NewSprite(static_cast<double>(rng() % (kW * spread)),
                               static_cast<double>(rng() % (kH * spread)), img);
    (void)render::Draw(s, static_cast<std::int64_t>(rng() % 100));
  }
  render::PreDraw();
  render::Image buff(kW, kH);
  for (auto _ : state) {
    // Clears Stride() * kH bytes, so row padding beyond kW * 4 bytes is cleared too.
    std::memset(buff.Pix(), 0, static_cast<std::size_t>(buff.Stride() * kH));
    render::PreDraw();
    render::GlobalDrawStack()->Draw(buff, {0, 0}, kW, kH);
    benchmark::ClobberMemory();
  }
  // Restores the draw stack so later benchmarks do not draw this heap's 2,000 sprites.
  render::ResetDrawStack();
}

void BM_Frame2000SpritesAllVisible(benchmark::State& state) {
  frame(state, 1);
}
BENCHMARK(BM_Frame2000SpritesAllVisible)->Unit(benchmark::kMicrosecond);

void BM_Frame2000SpritesMostlyCulled(benchmark::State& state) {
  frame(state, 4);
}
BENCHMARK(BM_Frame2000SpritesMostlyCulled)->Unit(benchmark::kMicrosecond);

// The pictures blitted: 0 = translucent everywhere (every pixel blended),
// 1 = sprite-like (opaque shapes on transparent ground, soft edges).
std::uint8_t pictureAlpha(int kind, std::int64_t x, std::int64_t y) {
  // Kind 0 gives alpha 1 to 254 and never 0 or 255, so no pixel can be skipped or copied outright.
  // For example, x + y = 253 gives 254 and x + y = 254 gives 1.
  if (kind == 0) return static_cast<std::uint8_t>(1 + (x + y) % 254);
  // Kind 1 repeats a 32 by 32 tile: d < 120 is opaque, 120 to 159 is alpha 128, and the rest is
  // transparent. For example, (16, 16) gives d = 0 and alpha 255, and (0, 0) gives d = 512 and
  // alpha 0.
  const auto cx = x % 32 - 16, cy = y % 32 - 16, d = cx * cx + cy * cy;
  return d < 120 ? 255 : d < 160 ? 128 : 0;
}

void BM_ShinyDraw640x480(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  render::Image src(kW, kH), dst(kW, kH);
  for (std::int64_t y = 0; y < kH; ++y) {
    for (std::int64_t x = 0; x < kW; ++x) {
      src.Set(x, y,
              render::Color::NRGBA(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 99,
                                   pictureAlpha(kind, x, y)));
      dst.Set(x, y, render::Color::RGBA(30, 60, 90, 255));
    }
  }
  for (auto _ : state) {
    render::ShinyDraw(dst, src, 0, 0);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_ShinyDraw640x480)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// SDL's blit of the same picture with per-pixel alpha blending, in SDL's
// fastest 32-bit layout.
void BM_SDLBlitSurface640x480(benchmark::State& state) {
  const int kind = static_cast<int>(state.range(0));
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Surface* dst = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
  for (std::int64_t y = 0; y < kH; ++y) {
    // Rows are reached through pitch, as a row may be longer than kW * 4 bytes.
    auto* s =
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(src->pixels) + y * src->pitch);
    auto* d =
        reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(dst->pixels) + y * dst->pitch);
    for (std::int64_t x = 0; x < kW; ++x) {
      s[x] = SDL_MapRGBA(src->format, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                         99, pictureAlpha(kind, x, y));
      d[x] = SDL_MapRGBA(dst->format, 30, 60, 90, 255);
    }
  }
  // Sets per-pixel alpha blending explicitly, so SDL does the same over blend that ShinyDraw is
  // compared with.
  SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_BLEND);
  for (auto _ : state) {
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(src);
  SDL_FreeSurface(dst);
}
BENCHMARK(BM_SDLBlitSurface640x480)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_RotateCubic16x16(benchmark::State& state) {
  const auto img = spriteImage();
  // The rotation is built once outside the loop, with the angle from the argument (30 or 90), so
  // only applying it to the 16 by 16 sprite is timed.
  const auto rot = render::Rotate(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(rot(*img));
}
BENCHMARK(BM_RotateCubic16x16)->Arg(30)->Arg(90)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
