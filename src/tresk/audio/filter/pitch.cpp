#include "tresk/audio/filter/pitch.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "tresk/audio/manip/manip.h"

namespace tresk::audio::filter {

struct FFTShifter::State {
  int fftFrameSize = 0;
  int oversampling = 0;
  int step = 0;
  int latency = 0;
  std::vector<double> stack, frame, workBuffer, magnitudes, frequencies, synthMagnitudes,
      synthFrequencies, lastPhase, sumPhase, outAcc;
  double expected = 0;
  std::vector<double> window, windowFactors;
  bool usable = false;
  // The lists are shared by every filter of the shifter: one sound at a time.
  std::mutex mu;

  void processFrame(double shiftBy, double binWidth);
  void shift(double shiftBy, supports::Encoding& e);
};

namespace {

constexpr double kPi = std::numbers::pi;

std::shared_ptr<FFTShifter> mustShifter(int n, int oversampling) {
  return *NewFFTShifter(n, oversampling);
}

}  // namespace

void ShortTimeFourierTransform(std::span<double> data, int fftFrameSize, int sign) {
  const long n2 = 2L * fftFrameSize;
  // Bit-reversed order, the reversed counter advanced in amortised O(1).
  for (long i = 1, j = 0; i < fftFrameSize; ++i) {
    long bit = fftFrameSize >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      std::swap(data[2 * i], data[2 * j]);
      std::swap(data[2 * i + 1], data[2 * j + 1]);
    }
  }
  const long stages = static_cast<long>(std::log(fftFrameSize) / std::log(2.0) + 0.5);
  // The twiddle factors of a stage, advanced by multiplication point by
  // point, are worked out first so that the butterflies can run block by
  // block through memory; each butterfly computes exactly what it would in
  // the twiddle-major order.
  thread_local std::vector<double> twiddles;
  twiddles.resize(std::max<std::size_t>(twiddles.size(), static_cast<std::size_t>(fftFrameSize)));
  long le = 2;
  for (long k = 0; k < stages; ++k) {
    le <<= 1;
    const long le2 = le >> 1;
    double ur = 1.0;
    double ui = 0.0;
    const double arg = kPi / static_cast<double>(le2 >> 1);
    const double wr = std::cos(arg);
    const double wi = sign * std::sin(arg);
    for (long j = 0; j < le2; j += 2) {
      twiddles[j] = ur;
      twiddles[j + 1] = ui;
      const double t = ur * wr - ui * wi;
      ui = ur * wi + ui * wr;
      ur = t;
    }
    for (long i0 = 0; i0 < n2; i0 += le) {
      double* p1 = &data[i0];
      double* p2 = p1 + le2;
      for (long j = 0; j < le2; j += 2) {
        const double twr = twiddles[j];
        const double twi = twiddles[j + 1];
        const double tr = p2[j] * twr - p2[j + 1] * twi;
        const double ti = p2[j] * twi + p2[j + 1] * twr;
        p2[j] = p1[j] - tr;
        p2[j + 1] = p1[j + 1] - ti;
        p1[j] += tr;
        p1[j + 1] += ti;
      }
    }
  }
}

void FFTShifter::State::processFrame(double shiftBy, double binWidth) {
  const int n = fftFrameSize;
  const int half = n / 2;
  for (int j = 0; j < n; ++j) {
    workBuffer[2 * j] = frame[j] * window[j];
    workBuffer[2 * j + 1] = 0;
  }
  ShortTimeFourierTransform(workBuffer, n, -1);

  for (int k = 0; k <= half; ++k) {
    const double re = workBuffer[2 * k];
    const double im = workBuffer[2 * k + 1];
    magnitudes[k] = 2 * std::sqrt(re * re + im * im);
    const double p = std::atan2(im, re);
    double d = p - lastPhase[k];
    lastPhase[k] = p;
    d -= k * expected;
    long q = static_cast<long>(d / kPi);
    if (q >= 0) {
      q += q & 1;
    } else {
      q -= q & 1;
    }
    d -= kPi * static_cast<double>(q);
    frequencies[k] = (k + oversampling * d / (2 * kPi)) * binWidth;
  }

  std::fill(synthMagnitudes.begin(), synthMagnitudes.end(), 0.0);
  std::fill(synthFrequencies.begin(), synthFrequencies.end(), 0.0);
  for (int k = 0; k < half; ++k) {
    const long idx = static_cast<long>(k * shiftBy);
    if (idx < half) {
      synthMagnitudes[idx] += magnitudes[k];
      synthFrequencies[idx] = frequencies[k] * shiftBy;
    }
  }

  for (int k = 0; k <= half; ++k) {
    const double d =
        (synthFrequencies[k] - k * binWidth) / binWidth * 2 * kPi / oversampling + k * expected;
    sumPhase[k] += d;
    workBuffer[2 * k] = synthMagnitudes[k] * std::cos(sumPhase[k]);
    workBuffer[2 * k + 1] = synthMagnitudes[k] * std::sin(sumPhase[k]);
  }
  for (int e = n + 2; e < 2 * n; ++e) workBuffer[e] = 0;
  ShortTimeFourierTransform(workBuffer, n, 1);

  for (int e = 0; e < n; ++e) outAcc[e] += windowFactors[e] * workBuffer[2 * e];
  std::copy_n(outAcc.begin(), step, stack.begin());
  for (int e = 0; e < n; ++e) outAcc[e] = outAcc[e + step];
  for (int e = 0; e < latency; ++e) frame[e] = frame[e + step];
}

void FFTShifter::State::shift(double shiftBy, supports::Encoding& e) {
  // NaN and negative factors, and bytes that are not 16-bit samples, are
  // left alone.
  if (!usable || !(shiftBy >= 0) || *e.GetBitDepth() != 16) return;
  const std::uint16_t channels = *e.GetChannels();
  if (channels == 0) return;
  auto& data = *e.GetData();
  std::vector<std::uint8_t> out = data;
  const double binWidth = static_cast<double>(*e.GetSampleRate()) / fftFrameSize;
  int rover = latency;
  const std::size_t frameBytes = std::size_t{channels} * 2;
  for (std::uint16_t c = 0; c < channels; ++c) {
    std::vector<double> samples = manip::BytesToF64(data, channels, 16, c);
    for (double& x : samples) {
      frame[rover] = x;
      x = stack[rover - latency];
      if (++rover >= fftFrameSize) {
        rover = latency;
        processFrame(shiftBy, binWidth);
      }
    }
    for (std::size_t f = 0; f + 1 < samples.size(); ++f) {
      const std::size_t pos = c * 2 + f * frameBytes;
      if (pos + 2 <= out.size()) manip::SetInt16_f64(out, pos, samples[f]);
    }
  }
  data = std::move(out);
}

vorn::Result<std::shared_ptr<FFTShifter>> NewFFTShifter(int fftFrameSize, int oversampling) {
  auto s = std::make_shared<FFTShifter::State>();
  const int n = fftFrameSize;
  s->fftFrameSize = n;
  s->oversampling = oversampling;
  s->usable = n >= 2 && (n & (n - 1)) == 0 && oversampling >= 1 && oversampling <= n;
  if (!s->usable) return std::make_shared<FFTShifter>(std::move(s));
  s->step = n / oversampling;
  s->latency = n - s->step;
  s->expected = 2 * kPi * s->step / n;
  for (auto* v : {&s->stack, &s->frame, &s->magnitudes, &s->frequencies, &s->synthMagnitudes,
                  &s->synthFrequencies, &s->window, &s->windowFactors}) {
    v->assign(n, 0.0);
  }
  s->workBuffer.assign(2 * n, 0.0);
  s->outAcc.assign(2 * n, 0.0);
  s->lastPhase.assign(n / 2 + 1, 0.0);
  s->sumPhase.assign(n / 2 + 1, 0.0);
  double t = 0;
  for (int i = 0; i < n; ++i) {
    s->window[i] = 0.5 - 0.5 * std::cos(t);
    s->windowFactors[i] = s->window[i] * 2 / (static_cast<double>(n) * oversampling);
    t += 2 * kPi / n;
  }
  return std::make_shared<FFTShifter>(std::move(s));
}

std::shared_ptr<Encoding> FFTShifter::PitchShift(double shiftBy) {
  return std::make_shared<Encoding>([state = state_, shiftBy](supports::Encoding& e) {
    std::lock_guard lock(state->mu);
    state->shift(shiftBy, e);
  });
}

int FFTShifter::Step() const {
  return state_->step;
}
int FFTShifter::Latency() const {
  return state_->latency;
}
double FFTShifter::Expected() const {
  return state_->expected;
}
double FFTShifter::Window(int i) const {
  return state_->window.at(i);
}

const std::shared_ptr<FFTShifter> LowQualityShifter = mustShifter(1024, 8);
const std::shared_ptr<FFTShifter> HighQualityShifter = mustShifter(1024, 32);

}  // namespace tresk::audio::filter
