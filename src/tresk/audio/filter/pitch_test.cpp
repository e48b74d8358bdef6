/*
 * Tests the radix-2 transform against the direct DFT sum, and the FFT shifter against its
 * parameters, the pitch it produces, its length and lag, and a plain step-by-step Reference.
 * Sounds are built as 16-bit RawEncoding values by sine and busySound, run through a PitchShift
 * filter, and read back with peakHz or compared sample by sample. Reference keeps its lists across
 * apply calls just as the shifter does, so both must take the same run of sounds in the same
 * order.
 */
#include "tresk/audio/filter/pitch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <limits>
#include <numbers>
#include <utility>
#include <vector>

#include "testing/audio.h"
#include "tresk/audio/manip/manip.h"

namespace tresk::audio::filter {
namespace {

using Raw = testing_support::RawEncoding;

// A 0.5-amplitude sine written identically to every channel, so 16-bit peaks sit near ±16384.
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
  // Bin 0 and bins from n/2 up are skipped. For 880 Hz at 44100 Hz with n = 4096, bin 82 wins: 82
  // × 44100 / 4096 ≈ 882.9 Hz.
  int best = 1;
  for (int k = 1; k < n / 2; ++k) {
    if (std::hypot(buf[2 * k], buf[2 * k + 1]) > std::hypot(buf[2 * best], buf[2 * best + 1])) {
      best = k;
    }
  }
  return best * static_cast<double>(r.rate) / n;
}

// The shifter written out plainly, step after step, with the transform in
// its textbook twiddle-major order: the yardstick for the tuned one.
struct Reference {
  // Integer division sets step and latency: 512/3 gives step 170 and latency 342.
  int n, oversampling, step, latency;
  double expected;
  // frame holds the input window, outAcc the overlap-added output with n spare slots for its left
  // shift, and stack the finished step of output. lastPhase and sumPhase carry per-bin phases from
  // frame to frame.
  std::vector<double> stack, frame, work, magnitudes, frequencies, synthMagnitudes,
      synthFrequencies, lastPhase, sumPhase, outAcc, window, windowFactors;

  Reference(int size, int os)
      : n(size),
        oversampling(os),
        step(size / os),
        latency(size - size / os),
        expected(2 * std::numbers::pi * (size / os) / size),
        stack(size),
        frame(size),
        work(2 * size),
        magnitudes(size),
        frequencies(size),
        synthMagnitudes(size),
        synthFrequencies(size),
        lastPhase(size / 2 + 1),
        sumPhase(size / 2 + 1),
        outAcc(2 * size),
        window(size),
        windowFactors(size) {
    double t = 0;
    for (int i = 0; i < n; ++i) {
      window[i] = 0.5 - 0.5 * std::cos(t);
      // One factor holds the synthesis window and a 2/(n × oversampling) scale, which covers the
      // inverse transform's missing 1/n and the overlapping frames.
      windowFactors[i] = window[i] * 2 / (static_cast<double>(n) * oversampling);
      t += 2 * std::numbers::pi / n;
    }
  }

  static void fft(std::vector<double>& d, int size, int sign) {
    const long n2 = 2L * size;
    for (long i = 2; i < n2 - 2; i += 2) {
      long j = 0;
      for (long bitm = 2; bitm < n2; bitm <<= 1) {
        if (i & bitm) ++j;
        j <<= 1;
      }
      if (i < j) {
        std::swap(d[i], d[j]);
        std::swap(d[i + 1], d[j + 1]);
      }
    }
    // log2(size) is rounded because log gives no exact integer; size 1 gives no stages.
    const long stages = static_cast<long>(std::log(size) / std::log(2.0) + 0.5);
    for (long k = 0, le = 2; k < stages; ++k) {
      le <<= 1;
      const long le2 = le >> 1;
      double ur = 1.0;
      double ui = 0.0;
      // At stage k, le2 is the distance in doubles between butterfly partners (2^k points), and
      // arg is the twiddle step π / 2^k; sign −1 turns it clockwise.
      const double arg = std::numbers::pi / static_cast<double>(le2 >> 1);
      const double wr = std::cos(arg);
      const double wi = sign * std::sin(arg);
      for (long j = 0; j < le2; j += 2) {
        for (long i = j; i < n2; i += le) {
          double* p1 = &d[i];
          double* p2 = p1 + le2;
          const double tr = p2[0] * ur - p2[1] * ui;
          const double ti = p2[0] * ui + p2[1] * ur;
          p2[0] = p1[0] - tr;
          p2[1] = p1[1] - ti;
          p1[0] += tr;
          p1[1] += ti;
        }
        const double t = ur * wr - ui * wi;
        ui = ur * wi + ui * wr;
        ur = t;
      }
    }
  }

  void processFrame(double shiftBy, double binWidth) {
    const double pi = std::numbers::pi;
    for (int j = 0; j < n; ++j) {
      work[2 * j] = frame[j] * window[j];
      work[2 * j + 1] = 0;
    }
    fft(work, n, -1);
    for (int k = 0; k <= n / 2; ++k) {
      const double re = work[2 * k];
      const double im = work[2 * k + 1];
      // Doubled to account for the mirrored bin, which the synthesis zeroes.
      magnitudes[k] = 2 * std::sqrt(re * re + im * im);
      const double p = std::atan2(im, re);
      // The phase change since the last frame, less the k × expected advance of a sinusoid centred
      // on bin k, leaves the deviation within the bin.
      double d = p - lastPhase[k];
      lastPhase[k] = p;
      d -= k * expected;
      // Wraps d into about [−π, π]: q is d/π truncated, and an odd q moves one away from zero. For
      // d = 4.0, q = 1 becomes 2, and d = 4 − 2π ≈ −2.28.
      long q = static_cast<long>(d / pi);
      if (q % 2 != 0) q += q > 0 ? 1 : -1;
      d -= pi * static_cast<double>(q);
      frequencies[k] = (k + oversampling * d / (2 * pi)) * binWidth;
    }
    std::fill(synthMagnitudes.begin(), synthMagnitudes.end(), 0.0);
    std::fill(synthFrequencies.begin(), synthFrequencies.end(), 0.0);
    // Bin k moves to trunc(k × shiftBy). Bins landing together add magnitudes and the last one's
    // frequency wins; targets at n/2 or above are dropped. With 1.5, bin 2 goes to 3 and bin 3 to
    // 4.
    for (int k = 0; k < n / 2; ++k) {
      const long idx = static_cast<long>(k * shiftBy);
      if (idx < n / 2) {
        synthMagnitudes[idx] += magnitudes[k];
        synthFrequencies[idx] = frequencies[k] * shiftBy;
      }
    }
    for (int k = 0; k <= n / 2; ++k) {
      const double d =
          (synthFrequencies[k] - k * binWidth) / binWidth * 2 * pi / oversampling + k * expected;
      sumPhase[k] += d;
      work[2 * k] = synthMagnitudes[k] * std::cos(sumPhase[k]);
      work[2 * k + 1] = synthMagnitudes[k] * std::sin(sumPhase[k]);
    }
    // Bins above n/2 are zeroed, so the inverse sees only the positive half.
    for (int e = n + 2; e < 2 * n; ++e) work[e] = 0;
    fft(work, n, 1);
    for (int e = 0; e < n; ++e) outAcc[e] += windowFactors[e] * work[2 * e];
    // The first step of outAcc has had its last overlapping frame and becomes output; outAcc and
    // frame then slide left by step.
    for (int e = 0; e < step; ++e) stack[e] = outAcc[e];
    for (int e = 0; e < n; ++e) outAcc[e] = outAcc[e + step];
    for (int e = 0; e < latency; ++e) frame[e] = frame[e + step];
  }

  void apply(double shiftBy, Raw& r) {
    std::vector<std::uint8_t> out = r.data;
    const double binWidth = static_cast<double>(r.rate) / n;
    // rover starts at latency because the first latency slots of frame hold the previous frame's
    // tail. It is not reset between channels, so each channel continues where the last stopped.
    int rover = latency;
    for (std::uint16_t c = 0; c < r.channels; ++c) {
      std::vector<double> samples = manip::BytesToF64(r.data, r.channels, 16, c);
      for (double& x : samples) {
        frame[rover] = x;
        // Until the first frame is processed, this reads the zeroed stack.
        x = stack[rover - latency];
        if (++rover >= n) {
          rover = latency;
          processFrame(shiftBy, binWidth);
        }
      }
      // samples has one element past the frames. It still advances rover above but is not written
      // back, so the byte length never changes.
      for (std::size_t f = 0; f + 1 < samples.size(); ++f) {
        manip::SetInt16_f64(out, (f * r.channels + c) * 2, samples[f]);
      }
    }
    r.data = std::move(out);
  }
};

// Tones, a glide and a little deterministic noise, different on each channel.
Raw busySound(std::size_t frames, std::uint16_t channels, std::uint32_t seed) {
  Raw r;
  r.channels = channels;
  r.data.resize(frames * channels * 2);
  std::uint32_t lcg = seed;
  for (std::size_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(f) / r.rate;
    for (std::uint16_t c = 0; c < channels; ++c) {
      lcg = lcg * 1664525u + 1013904223u;
      const double noise = (static_cast<double>(lcg >> 8) / (1 << 24) - 0.5) * 0.05;
      // Peaks stay within 0.3 + 0.2 + 0.025 = 0.525, so no sample clips.
      const double v = 0.3 * std::sin(2 * std::numbers::pi * (330 + 110 * c) * t) +
                       0.2 * std::sin(2 * std::numbers::pi * (200 + 900 * t) * t) + noise;
      manip::SetInt16_f64(r.data, (f * channels + c) * 2, v);
    }
  }
  return r;
}

// Walks a's length only, so callers check that the sizes match first.
int maxSampleDifference(const Raw& a, const Raw& b) {
  int worst = 0;
  for (std::size_t i = 0; i + 1 < a.data.size(); i += 2) {
    worst = std::max(worst, std::abs(manip::GetInt16(a.data, i) - manip::GetInt16(b.data, i)));
  }
  return worst;
}

TEST(FFT, MatchesTheDefinition) {
  for (const int n : {1, 2, 4, 16, 512}) {
    SCOPED_TRACE(n);
    std::vector<double> data(2 * n);
    std::vector<std::complex<double>> x(n);
    for (int j = 0; j < n; ++j) {
      x[j] = {std::sin(j * 1.3) + 0.25 * j, std::cos(j * 0.7)};
      data[2 * j] = x[j].real();
      data[2 * j + 1] = x[j].imag();
    }
    const double tolerance = 1e-9 * n;
    ShortTimeFourierTransform(data, n, -1);
    for (int k = 0; k < n; ++k) {
      std::complex<double> want = 0;
      for (int j = 0; j < n; ++j) {
        want += x[j] * std::polar(1.0, -2 * std::numbers::pi * j * k / n);
      }
      EXPECT_NEAR(data[2 * k], want.real(), tolerance);
      EXPECT_NEAR(data[2 * k + 1], want.imag(), tolerance);
    }
    // The inverse lacks the 1/n factor, hence the division by n below.
    ShortTimeFourierTransform(data, n, 1);
    for (int j = 0; j < n; ++j) {
      EXPECT_NEAR(data[2 * j] / n, x[j].real(), 1e-9);
      EXPECT_NEAR(data[2 * j + 1] / n, x[j].imag(), 1e-9);
    }
  }
}

TEST(FFT, LeavesDataItCannotTransformAlone) {
  // 12 doubles hold 6 complex points: 6 is no power of two, and 8 points need 16 doubles.
  std::vector<double> data(12, 0.5);
  const auto before = data;
  ShortTimeFourierTransform(data, 6, -1);  // no power of two
  ShortTimeFourierTransform(data, 8, -1);  // more points than the data holds
  ShortTimeFourierTransform(data, 0, 1);
  EXPECT_EQ(data, before);
}

TEST(FFTShifter, Parameters) {
  auto s = NewFFTShifter(1024, 8);
  ASSERT_TRUE(s.has_value());
  // 1024 / 8 = 128 and 1024 − 128 = 896; 2π × 128 / 1024 = π/4. The Hann window is 0 at its start
  // and 0.5 − 0.5 cos π = 1 at its middle.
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
  // The first step of 128 outputs comes from the zeroed stack; f × 4 is channel 0 of each stereo
  // 16-bit frame.
  for (std::size_t f = 0; f < 128; ++f) EXPECT_EQ(manip::GetInt16(r.data, f * 4), 0);
}

// A run of sounds through one shifter, its lists carrying over from each
// sound to the next, gives the plain version's samples.
TEST(FFTShifter, MatchesThePlainVersion) {
  struct Case {
    int size, oversampling;
  };
  // 512/3 has a step that does not divide the size; 8/8 has step 1.
  for (const Case& c : {Case{1024, 8}, Case{1024, 32}, Case{256, 4}, Case{512, 3}, Case{8, 8}}) {
    SCOPED_TRACE(::testing::Message() << c.size << "/" << c.oversampling);
    auto shifter = NewFFTShifter(c.size, c.oversampling);
    ASSERT_TRUE(shifter.has_value());
    Reference ref(c.size, c.oversampling);
    std::uint32_t seed = 7;
    // 0 folds every bin onto bin 0, and the mono sound at 0.75 sits between stereo ones while the
    // lists carry over.
    for (const double shiftBy : {1.5, 0.75, 2.0, 1.0, 0.0, 1.37}) {
      SCOPED_TRACE(shiftBy);
      Raw got = busySound(6000, shiftBy == 0.75 ? 1 : 2, ++seed);
      Raw want = got;
      (*(*shifter)->PitchShift(shiftBy))(got);
      ref.apply(shiftBy, want);
      ASSERT_EQ(got.data.size(), want.data.size());
      // Both do the same arithmetic in the same order; one step of the
      // 16-bit samples leaves room for a library whose sincos rounds
      // differently from its sin and cos.
      EXPECT_LE(maxSampleDifference(got, want), 1);
    }
  }
}

// Products of bin and factor beyond the integers land on no bin, instead of
// piling up on a wrapped index: only bin 0 is left, which holds little of a
// 3 kHz tone.
TEST(FFTShifter, HugeFactorsLandOnNoBin) {
  for (const double shiftBy : {1e30, 1e300, std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(shiftBy);
    auto s = NewFFTShifter(256, 4);
    Raw r = sine(3000, 3000, 2);
    const std::size_t size = r.data.size();
    (*(*s)->PitchShift(shiftBy))(r);
    ASSERT_EQ(r.data.size(), size);
    int peak = 0;
    for (std::size_t i = 0; i < size; i += 2) {
      peak = std::max(peak, std::abs(manip::GetInt16(r.data, i)));
    }
    EXPECT_LT(peak, 1000);
  }
}

TEST(FFTShifter, LeavesWhatItCannotShiftAlone) {
  // 1000 is no power of two, yet the shifter is still made.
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
