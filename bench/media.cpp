// Text drawing per frame (20 texts of 20 characters, glyphs cached) and the
// batch load of 150 small PNGs, against plain stb decoding of the same files.
// bench-deps: vorn_render
#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "vorn/render/font.h"
#include "vorn/render/loader.h"
#include "vorn/render/text.h"

namespace render = vorn::render;
namespace fs = std::filesystem;

namespace {

void textFrame(benchmark::State& state) {
  render::SetFontDefaults("", "", "", "none", "white", "", 12, 72);
  auto font = render::DefFont();
  std::vector<std::shared_ptr<render::Text>> texts;
  for (int i = 0; i < 20; ++i) {
    texts.push_back(font->NewStrText("Score 0123456789 abc", 10, 20 + 22 * i));
  }
  render::Image screen(640, 480);
  for (auto _ : state) {
    for (const auto& t : texts) t->Draw(screen);
    benchmark::DoNotOptimize(screen.Pix());
  }
}
BENCHMARK(textFrame)->Unit(benchmark::kMicrosecond);

// 150 PNGs of 32 by 32 (half of them cut into 16 by 16 frames) in a folder
// tree of their own per run: the caches keep every name for good.
struct pngTree {
  fs::path root;
  std::vector<std::string> files;  // relative names

  explicit pngTree(int run) {
    root = fs::temp_directory_path() /
           ("vorn_bench_media_" + std::to_string(::getpid()) + "_" + std::to_string(run));
    fs::remove_all(root);
    std::vector<unsigned char> px(32 * 32 * 4);
    for (std::size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned char>(i * 7 + run);
    for (int i = 0; i < 150; ++i) {
      const std::string folder = i % 2 ? "raw" : "16";
      const std::string name =
          folder + "/r" + std::to_string(run) + "_" + std::to_string(i) + ".png";
      fs::create_directories(root / folder);
      stbi_write_png((root / name).c_str(), 32, 32, 4, px.data(), 32 * 4);
      files.push_back(name);
    }
  }
  ~pngTree() { fs::remove_all(root); }
};

void batchLoad150(benchmark::State& state) {
  int run = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto tree = std::make_unique<pngTree>(run++);
    state.ResumeTiming();
    auto res = render::BatchLoad(tree->root.string());
    if (!res) state.SkipWithError(res.error().Text().c_str());
    state.PauseTiming();
    tree.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(batchLoad150)->Unit(benchmark::kMillisecond)->Iterations(10);

void stbLoad150(benchmark::State& state) {
  pngTree tree(1000);
  for (auto _ : state) {
    for (const auto& f : tree.files) {
      int w = 0, h = 0, n = 0;
      stbi_uc* p = stbi_load((tree.root / f).c_str(), &w, &h, &n, 4);
      benchmark::DoNotOptimize(p);
      stbi_image_free(p);
    }
  }
}
BENCHMARK(stbLoad150)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
