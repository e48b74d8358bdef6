// bench-deps: trelo_packaged vorn_render PkgConfig::stb
//
// Decoding every PNG the game ships (the images generated from assets/ and
// packed into the embedded archive) into premultiplied RGBA, as the batch load
// does at start. The archive is inflated once beforehand: only the image
// decoding and conversion are timed. One decode per image, nothing cached.
// The yardstick: stb_image's decoder, which the loader used for PNG before
// libpng, with the same conversion to premultiplied pixels.
#include <benchmark/benchmark.h>
#include <stb_image.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "trelo/packaged/catalogue.h"
#include "trelo/packaged/packaged.h"
#include "vorn/render/loader.h"

namespace {

struct pngFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

const std::vector<pngFile>& gamePngs() {
  static const std::vector<pngFile> files = [] {
    std::vector<pngFile> out;
    for (const auto& e : trelo::packaged::EmbeddedCatalogue().entries) {
      if (!e.path.ends_with(".png")) continue;
      auto got = trelo::packaged::Asset(e.path);
      if (!got) std::abort();
      out.push_back({std::string(e.path), std::move(*got)});
    }
    return out;
  }();
  return files;
}

void BM_DecodeGamePngs(benchmark::State& state) {
  const auto& files = gamePngs();
  std::int64_t pixels = 0, bytes = 0;
  for (const auto& f : files) bytes += static_cast<std::int64_t>(f.bytes.size());
  for (auto _ : state) {
    pixels = 0;
    for (const auto& f : files) {
      auto img = vorn::render::decodeImage(f.name, f.bytes);
      if (!img) {
        state.SkipWithError((f.name + ": " + img.error().Text()).c_str());
        return;
      }
      pixels += (*img)->Bounds().Dx() * (*img)->Bounds().Dy();
      benchmark::DoNotOptimize((*img)->Pix());
    }
  }
  state.SetBytesProcessed(bytes * state.iterations());
  state.counters["images"] = static_cast<double>(files.size());
  state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(BM_DecodeGamePngs)->Unit(benchmark::kMillisecond);

// The same files through stb_image, converted as the loader converts.
void BM_DecodeGamePngsStb(benchmark::State& state) {
  const auto& files = gamePngs();
  for (auto _ : state) {
    for (const auto& f : files) {
      int w = 0, h = 0, n = 0;
      stbi_uc* px =
          stbi_load_from_memory(f.bytes.data(), static_cast<int>(f.bytes.size()), &w, &h, &n, 4);
      if (px == nullptr) std::abort();
      auto img = std::make_shared<vorn::render::Image>(w, h);
      for (std::int64_t i = 0; i < std::int64_t{w} * h; ++i) {
        const stbi_uc* p = px + i * 4;
        const auto q = vorn::render::Color::NRGBA(p[0], p[1], p[2], p[3]).Store();
        std::copy(q.begin(), q.end(), img->Pix() + i * 4);
      }
      stbi_image_free(px);
      benchmark::DoNotOptimize(img->Pix());
    }
  }
}
BENCHMARK(BM_DecodeGamePngsStb)->Unit(benchmark::kMillisecond);

// The largest of them alone.
void BM_DecodeLargestGamePng(benchmark::State& state) {
  const auto& files = gamePngs();
  const pngFile* largest = &files.front();
  for (const auto& f : files) {
    if (f.bytes.size() > largest->bytes.size()) largest = &f;
  }
  state.SetLabel(largest->name);
  for (auto _ : state) {
    auto img = vorn::render::decodeImage(largest->name, largest->bytes);
    if (!img) std::abort();
    benchmark::DoNotOptimize((*img)->Pix());
  }
}
BENCHMARK(BM_DecodeLargestGamePng)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
