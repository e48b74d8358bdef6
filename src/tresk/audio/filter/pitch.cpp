#include "tresk/audio/filter/pitch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <numbers>
#include <utility>
#include <vector>

#include "tresk/audio/manip/manip.h"
#include "vorn/alg/cpu.h"

namespace tresk::audio::filter {

struct FFTShifter::State {
  int fftFrameSize = 0;
  int oversampling = 0;
  int step = 0;
  int latency = 0;
  // The transform works on the real and imaginary parts in separate lists
  // (workRe, workIm), which lets the butterflies run several points at once.
  std::vector<double> stack, frame, workRe, workIm, magnitudes, frequencies, synthMagnitudes,
      synthFrequencies, lastPhase, sumPhase, outAcc, phases;
  // The last values of bins whose phase has not been worked out yet.
  std::vector<double> lastRe, lastIm;
  std::vector<std::uint8_t> lastPhaseStale;
  double expected = 0;
  std::vector<double> window, windowFactors;
  // Made once for the frame size: the bit-reversed index of every point and
  // the twiddle factors of both directions.
  std::vector<std::uint32_t> bitReverse;
  std::vector<double> forwardRe, forwardIm, inverseRe, inverseIm;
  bool usable = false;
  // The lists are shared by every filter of the shifter: one sound at a time.
  std::mutex mu;

  // Bins 0 .. landing - 1 are those whose frequency times shiftBy lands
  // below half the frame size.
  void processFrame(double shiftBy, double binWidth, int landing);
  void shift(double shiftBy, supports::Encoding& e);
};

namespace {

constexpr double kPi = std::numbers::pi;

std::shared_ptr<FFTShifter> mustShifter(int n, int oversampling) {
  return *NewFFTShifter(n, oversampling);
}

bool isPowerOfTwo(long n) {
  return n >= 1 && (n & (n - 1)) == 0;
}

std::vector<std::uint32_t> makeBitReverse(int n) {
  std::vector<std::uint32_t> rev(n);
  int bits = 0;
  while ((1 << bits) < n) ++bits;
  for (int i = 0; i < n; ++i) {
    std::uint32_t r = 0;
    for (int b = 0; b < bits; ++b)
      r |= ((static_cast<std::uint32_t>(i) >> b) & 1u) << (bits - 1 - b);
    rev[i] = r;
  }
  return rev;
}

// The twiddle factors of every butterfly stage of an n-point transform; the
// stage with half blocks of h points keeps its h factors from index h - 1.
// Each stage starts at 1 and advances its factor by multiplication with
// cos(pi / h) + i * sign * sin(pi / h), point after point.
void makeTwiddles(int n, int sign, std::vector<double>& re, std::vector<double>& im) {
  re.assign(std::max(n - 1, 0), 0.0);
  im.assign(std::max(n - 1, 0), 0.0);
  for (int h = 1; h < n; h *= 2) {
    const double arg = kPi / static_cast<double>(h);
    const double wr = std::cos(arg);
    const double wi = sign * std::sin(arg);
    double ur = 1.0;
    double ui = 0.0;
    for (int j = 0; j < h; ++j) {
      re[h - 1 + j] = ur;
      im[h - 1 + j] = ui;
      const double t = ur * wr - ui * wi;
      ui = ur * wi + ui * wr;
      ur = t;
    }
  }
}

// Two and four doubles side by side, read and written at any double's
// address.
using Lanes2 = double __attribute__((vector_size(16), aligned(8), may_alias));
using Lanes4 = double __attribute__((vector_size(32), aligned(8), may_alias));

// One butterfly stage with half blocks of h points, W neighbouring
// butterflies at a time (V holds W doubles; h is a multiple of W).
template <typename V, int W>
[[gnu::always_inline]] inline void stage(double* re, double* im, int n, int h, const double* wr,
                                         const double* wi) {
  for (int i0 = 0; i0 < n; i0 += 2 * h) {
    double* r1 = re + i0;
    double* i1 = im + i0;
    double* r2 = r1 + h;
    double* i2 = i1 + h;
    for (int j = 0; j < h; j += W) {
      const V cr = *reinterpret_cast<const V*>(wr + j);
      const V ci = *reinterpret_cast<const V*>(wi + j);
      const V ar = *reinterpret_cast<const V*>(r2 + j);
      const V ai = *reinterpret_cast<const V*>(i2 + j);
      const V br = *reinterpret_cast<const V*>(r1 + j);
      const V bi = *reinterpret_cast<const V*>(i1 + j);
      const V tr = ar * cr - ai * ci;
      const V ti = ar * ci + ai * cr;
      *reinterpret_cast<V*>(r2 + j) = br - tr;
      *reinterpret_cast<V*>(i2 + j) = bi - ti;
      *reinterpret_cast<V*>(r1 + j) = br + tr;
      *reinterpret_cast<V*>(i1 + j) = bi + ti;
    }
  }
}

// The butterfly stages of a radix-2 decimation-in-time transform of n points
// already in bit-reversed order. Every butterfly does the same arithmetic as
// in the classic twiddle-major loop; only the order of independent
// butterflies differs, so the results are the same to the bit.
[[gnu::always_inline]] inline void butterflyStages(double* re, double* im, int n,
                                                   const double* twRe, const double* twIm) {
  for (int h = 1; h < n; h *= 2) {
    const double* wr = twRe + h - 1;
    const double* wi = twIm + h - 1;
    if (h == 1) {
      stage<double, 1>(re, im, n, h, wr, wi);
    } else if (h == 2) {
      stage<Lanes2, 2>(re, im, n, h, wr, wi);
    } else {
      stage<Lanes4, 4>(re, im, n, h, wr, wi);
    }
  }
}

#if defined(VORN_HAS_AVX2_PATH)
__attribute__((target("avx2"))) void butterfliesAvx2(double* re, double* im, int n,
                                                     const double* twRe, const double* twIm) {
  butterflyStages(re, im, n, twRe, twIm);
}
#endif

void butterflies(double* re, double* im, int n, const double* twRe, const double* twIm) {
#if defined(VORN_HAS_AVX2_PATH)
  if (vorn::alg::hasAvx2) {
    butterfliesAvx2(re, im, n, twRe, twIm);
    return;
  }
#endif
  butterflyStages(re, im, n, twRe, twIm);
}

}  // namespace

void ShortTimeFourierTransform(std::span<double> data, int fftFrameSize, int sign) {
  const int n = fftFrameSize;
  // Sizes that are no power of two, or larger than the data, would index
  // beyond it: such calls leave the data alone.
  if (!isPowerOfTwo(n) || data.size() < 2 * static_cast<std::size_t>(n)) return;
  thread_local std::vector<double> re, im, twRe, twIm;
  makeTwiddles(n, sign, twRe, twIm);
  const std::vector<std::uint32_t> rev = makeBitReverse(n);
  re.resize(n);
  im.resize(n);
  for (int j = 0; j < n; ++j) {
    re[rev[j]] = data[2 * j];
    im[rev[j]] = data[2 * j + 1];
  }
  butterflies(re.data(), im.data(), n, twRe.data(), twIm.data());
  for (int j = 0; j < n; ++j) {
    data[2 * j] = re[j];
    data[2 * j + 1] = im[j];
  }
}

void FFTShifter::State::processFrame(double shiftBy, double binWidth, int landing) {
  const int n = fftFrameSize;
  const int half = n / 2;
  // The windowed frame goes straight to its bit-reversed place.
  for (int j = 0; j < n; ++j) workRe[bitReverse[j]] = frame[j] * window[j];
  std::fill(workIm.begin(), workIm.end(), 0.0);
  butterflies(workRe.data(), workIm.data(), n, forwardRe.data(), forwardIm.data());

  // Only bins below `landing` move to a bin of the shifted frame. The phase
  // of a bin above it is needed once the bin lands again (a later sound may
  // shift by less): until then the bin keeps its last value and works out
  // the phase from it when asked, which gives the same number.
  for (int k = 0; k <= half; ++k) {
    const double re = workRe[k];
    const double im = workIm[k];
    if (k >= landing) {
      lastRe[k] = re;
      lastIm[k] = im;
      lastPhaseStale[k] = 1;
      continue;
    }
    if (lastPhaseStale[k] != 0) {
      lastPhase[k] = std::atan2(lastIm[k], lastRe[k]);
      lastPhaseStale[k] = 0;
    }
    magnitudes[k] = 2 * std::sqrt(re * re + im * im);
    phases[k] = std::atan2(im, re);
  }
  // The arithmetic apart from the library calls, so that its divisions
  // overlap from one bin to the next.
  for (int k = 0; k < landing; ++k) {
    const double p = phases[k];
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
  for (int k = 0; k < landing; ++k) {
    const long idx = static_cast<long>(k * shiftBy);
    synthMagnitudes[idx] += magnitudes[k];
    synthFrequencies[idx] = frequencies[k] * shiftBy;
  }

  std::fill(workRe.begin(), workRe.end(), 0.0);
  std::fill(workIm.begin(), workIm.end(), 0.0);
  for (int k = 0; k <= half; ++k) {
    sumPhase[k] +=
        (synthFrequencies[k] - k * binWidth) / binWidth * 2 * kPi / oversampling + k * expected;
  }
  for (int k = 0; k <= half; ++k) {
    // A silent bin stays zero (up to the sign of the zero, which no later
    // sum can tell apart), so its phase needs no sine and cosine.
    if (synthMagnitudes[k] != 0 || !std::isfinite(sumPhase[k])) {
      double s;
      double c;
      sincos(sumPhase[k], &s, &c);
      workRe[bitReverse[k]] = synthMagnitudes[k] * c;
      workIm[bitReverse[k]] = synthMagnitudes[k] * s;
    }
  }
  butterflies(workRe.data(), workIm.data(), n, inverseRe.data(), inverseIm.data());

  for (int e = 0; e < n; ++e) outAcc[e] += windowFactors[e] * workRe[e];
  std::copy_n(outAcc.begin(), step, stack.begin());
  std::copy(outAcc.begin() + step, outAcc.begin() + step + n, outAcc.begin());
  std::copy(frame.begin() + step, frame.begin() + step + latency, frame.begin());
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
  // The products grow with k; one beyond the integers (a huge or infinite
  // factor) or NaN (0 times infinity) compares false and lands nowhere.
  int landing = 0;
  while (landing < fftFrameSize / 2 && landing * shiftBy < fftFrameSize / 2) ++landing;
  int rover = latency;
  const std::size_t frameBytes = std::size_t{channels} * 2;
  for (std::uint16_t c = 0; c < channels; ++c) {
    std::vector<double> samples = manip::BytesToF64(data, channels, 16, c);
    for (double& x : samples) {
      frame[rover] = x;
      x = stack[rover - latency];
      if (++rover >= fftFrameSize) {
        rover = latency;
        processFrame(shiftBy, binWidth, landing);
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
  s->usable = n >= 2 && isPowerOfTwo(n) && oversampling >= 1 && oversampling <= n;
  if (!s->usable) return std::make_shared<FFTShifter>(std::move(s));
  s->step = n / oversampling;
  s->latency = n - s->step;
  s->expected = 2 * kPi * s->step / n;
  for (auto* v : {&s->stack, &s->frame, &s->workRe, &s->workIm, &s->magnitudes, &s->frequencies,
                  &s->synthMagnitudes, &s->synthFrequencies, &s->window, &s->windowFactors}) {
    v->assign(n, 0.0);
  }
  s->outAcc.assign(2 * n, 0.0);
  s->lastPhase.assign(n / 2 + 1, 0.0);
  s->sumPhase.assign(n / 2 + 1, 0.0);
  s->phases.assign(n / 2 + 1, 0.0);
  s->lastRe.assign(n / 2 + 1, 0.0);
  s->lastIm.assign(n / 2 + 1, 0.0);
  s->lastPhaseStale.assign(n / 2 + 1, 0);
  double t = 0;
  for (int i = 0; i < n; ++i) {
    s->window[i] = 0.5 - 0.5 * std::cos(t);
    s->windowFactors[i] = s->window[i] * 2 / (static_cast<double>(n) * oversampling);
    t += 2 * kPi / n;
  }
  s->bitReverse = makeBitReverse(n);
  makeTwiddles(n, -1, s->forwardRe, s->forwardIm);
  makeTwiddles(n, 1, s->inverseRe, s->inverseIm);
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

// Never destroyed: filters may still run on tasks while the process exits.
const std::shared_ptr<FFTShifter>& LowQualityShifter =
    *new std::shared_ptr<FFTShifter>(mustShifter(1024, 8));
const std::shared_ptr<FFTShifter>& HighQualityShifter =
    *new std::shared_ptr<FFTShifter>(mustShifter(1024, 32));

}  // namespace tresk::audio::filter
