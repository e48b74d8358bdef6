// Pitch shift of one second of 16-bit stereo at 44.1 kHz by the low- and
// high-quality shifters.
// bench-deps: tresk_audio_filter tresk_audio_manip testing
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "testing/audio.h"
#include "tresk/audio/filter/pitch.h"
#include "tresk/audio/manip/manip.h"

namespace {

using namespace tresk::audio;
using Raw = testing_support::RawEncoding;

// Builds a 440 Hz sine at 0.4 of full scale with the right channel the negation of the left. Frame
// f holds left at byte 4f and right at 4f + 2.
std::vector<std::uint8_t> oneSecond() {
  std::vector<std::uint8_t> d(4 * 44100);
  for (std::size_t f = 0; f < 44100; ++f) {
    const double v = 0.4 * std::sin(2 * std::numbers::pi * 440 * f / 44100);
    manip::SetInt16_f64(d, 4 * f, v);
    manip::SetInt16_f64(d, 4 * f + 2, -v);
  }
  return d;
}

void shift(benchmark::State& state, const std::shared_ptr<filter::FFTShifter>& shifter) {
  const auto src = oneSecond();
  // The 1.5 shift filter is built once, before the timed loop.
  auto f = shifter->PitchShift(1.5);
  Raw r;
  for (auto _ : state) {
    // The input is copied back untimed before each run, so every call starts from the same
    // unshifted second whatever the previous call left in r.
    state.PauseTiming();
    r.data = src;
    state.ResumeTiming();
    (*f)(r);
    benchmark::DoNotOptimize(r.data.data());
  }
}

// The two benchmarks differ only in the shifter handed to shift.
void BM_PitchShiftLowQuality1s(benchmark::State& s) {
  shift(s, filter::LowQualityShifter);
}
void BM_PitchShiftHighQuality1s(benchmark::State& s) {
  shift(s, filter::HighQualityShifter);
}
BENCHMARK(BM_PitchShiftLowQuality1s)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PitchShiftHighQuality1s)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
