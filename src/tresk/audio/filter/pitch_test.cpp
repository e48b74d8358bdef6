#include "tresk/audio/filter/pitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "tresk/audio/manip/manip.h"

namespace tresk::audio::filter {
namespace {

struct Raw : supports::Encoding {
  std::uint16_t bits = 16;
  std::uint16_t channels = 1;
  std::uint32_t rate = 44100;
  std::vector<std::uint8_t> data;
  std::uint16_t* GetBitDepth() override { return &bits; }
  std::uint16_t* GetChannels() override { return &channels; }
  std::vector<std::uint8_t>* GetData() override { return &data; }
  std::uint32_t* GetSampleRate() override { return &rate; }
};

Raw sine(double hz, std::size_t frames, std::uint16_t channels) {
  Raw r;
  r.channels = channels;
  r.data.resize(frames * channels * 2);
  for (std::size_t f = 0; f < frames; ++f) {
    const double v = 0.5 * std::sin(2 * std::numbers::pi * hz * f / r.rate);
    for (std::uint16_t c = 0; c < channels; ++c)
      manip::SetInt16_f64(r.data, (f * channels + c) * 2, v);
  }
  return r;
}

// The frequency of the strongest bin of `n` samples of channel 0 from `from`.
double peakHz(const Raw& r, std::size_t from, int n) {
  auto ch = manip::BytesToF64(r.data, r.channels, 16, 0);
  std::vector<double> buf(2 * n);
  for (int i = 0; i < n; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * i / n);
    buf[2 * i] = ch[from + i] * w;
  }
  ShortTimeFourierTransform(buf, n, -1);
  int best = 1;
  for (int k = 1; k < n / 2; ++k) {
    if (std::hypot(buf[2 * k], buf[2 * k + 1]) > std::hypot(buf[2 * best], buf[2 * best + 1])) {
      best = k;
    }
  }
  return best * static_cast<double>(r.rate) / n;
}

TEST(FFT, MatchesTheDefinition) {
  constexpr int n = 16;
  std::vector<double> data(2 * n);
  std::vector<std::complex<double>> x(n);
  for (int j = 0; j < n; ++j) {
    x[j] = {std::sin(j * 1.3) + 0.25 * j, std::cos(j * 0.7)};
    data[2 * j] = x[j].real();
    data[2 * j + 1] = x[j].imag();
  }
  ShortTimeFourierTransform(data, n, -1);
  for (int k = 0; k < n; ++k) {
    std::complex<double> want = 0;
    for (int j = 0; j < n; ++j) want += x[j] * std::polar(1.0, -2 * std::numbers::pi * j * k / n);
    EXPECT_NEAR(data[2 * k], want.real(), 1e-9);
    EXPECT_NEAR(data[2 * k + 1], want.imag(), 1e-9);
  }
  ShortTimeFourierTransform(data, n, 1);
  for (int j = 0; j < n; ++j) {
    EXPECT_NEAR(data[2 * j] / n, x[j].real(), 1e-9);
    EXPECT_NEAR(data[2 * j + 1] / n, x[j].imag(), 1e-9);
  }
}

TEST(FFTShifter, Parameters) {
  auto s = NewFFTShifter(1024, 8);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ((*s)->Step(), 128);
  EXPECT_EQ((*s)->Latency(), 896);
  EXPECT_DOUBLE_EQ((*s)->Expected(), std::numbers::pi / 4);
  EXPECT_EQ((*s)->Window(0), 0);
  EXPECT_NEAR((*s)->Window(512), 1, 1e-12);
  EXPECT_EQ(HighQualityShifter->Step(), 32);
  EXPECT_EQ(LowQualityShifter->Latency(), 896);
}

TEST(FFTShifter, ShiftBy2DoublesTheFrequency) {
  auto s = NewFFTShifter(1024, 8);
  Raw r = sine(440, 44100, 1);
  (*(*s)->PitchShift(2))(r);
  // One bin of a 4096-point look is 44100 / 4096 Hz wide.
  EXPECT_NEAR(peakHz(r, 8192, 4096), 880, 44100.0 / 4096);
}

TEST(FFTShifter, KeepsLengthAndLagsByItsLatency) {
  auto s = NewFFTShifter(1024, 8);
  Raw r = sine(440, 4000, 2);
  const std::size_t size = r.data.size();
  (*(*s)->PitchShift(1))(r);
  EXPECT_EQ(r.data.size(), size);
  EXPECT_EQ(r.channels, 2);
  for (std::size_t f = 0; f < 128; ++f) EXPECT_EQ(manip::GetInt16(r.data, f * 4), 0);
}

TEST(FFTShifter, LeavesWhatItCannotShiftAlone) {
  auto bad = NewFFTShifter(1000, 8);
  ASSERT_TRUE(bad.has_value());
  Raw r = sine(440, 2000, 1);
  const auto before = r.data;
  (*(*bad)->PitchShift(2))(r);
  (*LowQualityShifter->PitchShift(-1))(r);
  (*LowQualityShifter->PitchShift(std::nan("")))(r);
  r.bits = 8;
  (*LowQualityShifter->PitchShift(2))(r);
  EXPECT_EQ(r.data, before);
}

}  // namespace
}  // namespace tresk::audio::filter
