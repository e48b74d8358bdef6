// Floating-point ranges: a quantity that is fixed (Constant) or drawn
// uniformly around a base (NewSpread). A uniform range owns a generator
// seeded from the clock; ranges made one after another get distinct seeds.
// Ranges are immutable and may be polled from several tasks at once.
//
// NewSpread(b, s) stores b - s in Max and b + s in Min, and every operation
// uses the fields as stored: for s > 0, Poll yields values in (b - s, b + s],
// InRange includes both bounds and Percentile(0) is b + s.
#pragma once

#include <memory>

#include "vorn/alg/random.h"

namespace dorva::floatrange {

class Range {
 public:
  virtual ~Range() = default;
  // The value clamped into the range.
  virtual double EnforceRange(double f) const = 0;
  virtual bool InRange(double f) const = 0;
  // The range with its bounds multiplied by f (sharing the generator).
  virtual std::shared_ptr<Range> Mult(double f) const = 0;
  // Min + f * (Max - Min).
  virtual double Percentile(double f) const = 0;
  // A value from the range.
  virtual double Poll() const = 0;
};

class Constant : public Range {
 public:
  explicit Constant(double v) : c(v) {}
  double EnforceRange(double) const override { return c; }
  bool InRange(double f) const override { return f == c; }
  std::shared_ptr<Range> Mult(double f) const override;
  double Percentile(double) const override { return c; }
  double Poll() const override { return c; }

  const double c;
};

class Linear : public Range {
 public:
  Linear(double max, double min, std::shared_ptr<vorn::alg::Rand> rng)
      : Max(max), Min(min), rng_(std::move(rng)) {}
  // f when InRange(f); otherwise the smaller bound when f is at or below it,
  // else the larger bound.
  double EnforceRange(double f) const override;
  bool InRange(double f) const override { return (Min < f) == (Max > f); }
  std::shared_ptr<Range> Mult(double f) const override;
  double Percentile(double f) const override { return Min + f * (Max - Min); }
  // u * (Max - Min) + Min for u uniform in [0, 1).
  double Poll() const override;

  const double Max;
  const double Min;

 private:
  std::shared_ptr<vorn::alg::Rand> rng_;
};

// Always a Linear with Max = base - spread and Min = base + spread.
std::shared_ptr<Range> NewSpread(double base, double spread);

}  // namespace dorva::floatrange
