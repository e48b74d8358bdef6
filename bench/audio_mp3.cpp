// MP3 decode of 60 s of 44.1 kHz stereo MPEG-1 Layer III (128 kbit/s frames
// made in memory; their zero side information decodes to silence, so this
// measures the decoder's framing, synthesis and our copying, not Huffman work).
// bench-deps: tresk_mp3
#include <benchmark/benchmark.h>

#include <sstream>

#include "tresk/mp3/mp3.h"

namespace {

std::string sixtySeconds() {
  std::string frame(417, '\0');
  frame[0] = '\xFF';
  frame[1] = '\xFB';
  frame[2] = '\x90';
  std::string s;
  for (int i = 0; i < 60 * 44100 / 1152 + 1; ++i) s += frame;
  return s;
}

void BM_Mp3Decode60s(benchmark::State& state) {
  const std::string bytes = sixtySeconds();
  for (auto _ : state) {
    std::istringstream in(bytes);
    auto enc = tresk::mp3::Decode(in);
    benchmark::DoNotOptimize(enc);
  }
}
BENCHMARK(BM_Mp3Decode60s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
