// bench-deps: trelo_packaged ZLIB::ZLIB
//
// The embedded asset archive: inflating every entry (as a batch load does at
// start) and one small entry, each beside zlib's own gzip decoder over the same
// stored members as a yardstick.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

#include "trelo/packaged/catalogue.h"
#include "trelo/packaged/packaged.h"

namespace {

using trelo::packaged::CatalogueEntry;
using trelo::packaged::EmbeddedCatalogue;

// Returns the entry with the least size. On a tie, min_element keeps the first such entry in
// catalogue order, so the same asset is picked on every run.
const CatalogueEntry& smallest() {
  const auto& entries = EmbeddedCatalogue().entries;
  return *std::min_element(entries.begin(), entries.end(),
                           [](const auto& a, const auto& b) { return a.size < b.size; });
}

void zlibGunzip(const CatalogueEntry& e) {
  // The output is sized to the entry's size field, so the single inflate call below ends cleanly
  // only when the member inflates to no more than that many bytes.
  std::vector<std::uint8_t> out(static_cast<std::size_t>(e.size));
  z_stream zs{};
  // Adding 16 to MAX_WBITS makes zlib expect and check a gzip header and trailer rather than a
  // zlib wrapper.
  inflateInit2(&zs, 16 + MAX_WBITS);
  // zlib's next_in is non-const, so the cast lets it read the embedded blob at this entry's
  // offset; inflate only reads its input.
  zs.next_in = const_cast<std::uint8_t*>(EmbeddedCatalogue().blob.data() + e.offset);
  zs.avail_in = static_cast<uInt>(e.length);
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  // Z_FINISH asks for the whole member in one call. Anything short of Z_STREAM_END, such as bad
  // data or too small a buffer, aborts the run instead of timing partial work.
  if (inflate(&zs, Z_FINISH) != Z_STREAM_END) std::abort();
  inflateEnd(&zs);
  benchmark::DoNotOptimize(out.data());
}

void BM_InflateAll(benchmark::State& state) {
  // Summed over every iteration, so SetBytesProcessed reports total inflated bytes against total
  // elapsed time.
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const CatalogueEntry& e : EmbeddedCatalogue().entries) {
      auto got = trelo::packaged::Asset(e.path);
      // A failed lookup aborts, so a result never stands for a partial set of entries.
      if (!got) std::abort();
      bytes += static_cast<std::int64_t>(got->size());
      benchmark::DoNotOptimize(got->data());
    }
  }
  state.SetBytesProcessed(bytes);
  state.counters["entries"] = static_cast<double>(EmbeddedCatalogue().entries.size());
}
BENCHMARK(BM_InflateAll)->Unit(benchmark::kMillisecond);

void BM_InflateAllZlibGunzip(benchmark::State& state) {
  std::int64_t bytes = 0;
  for (auto _ : state) {
    for (const CatalogueEntry& e : EmbeddedCatalogue().entries) {
      zlibGunzip(e);
      // Adds each entry's declared size rather than a measured output size; a short output has
      // already aborted in zlibGunzip.
      bytes += e.size;
    }
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_InflateAllZlibGunzip)->Unit(benchmark::kMillisecond);

void BM_SmallEntry(benchmark::State& state) {
  const CatalogueEntry& e = smallest();
  // The label carries the chosen path, so the report shows which asset was timed.
  state.SetLabel(std::string(e.path));
  for (auto _ : state) {
    auto got = trelo::packaged::Asset(e.path);
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_SmallEntry);

void BM_SmallEntryZlibGunzip(benchmark::State& state) {
  const CatalogueEntry& e = smallest();
  for (auto _ : state) zlibGunzip(e);
}
BENCHMARK(BM_SmallEntryZlibGunzip);

void BM_AssetDir(benchmark::State& state) {
  for (auto _ : state) {
    auto got = trelo::packaged::AssetDir("assets/font");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_AssetDir);

}  // namespace

BENCHMARK_MAIN();
