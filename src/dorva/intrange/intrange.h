// Integer ranges: a quantity that is fixed (Constant), "infinite" (Infinite,
// the value 2147483647) or drawn uniformly from an interval (NewLinear,
// NewSpread). A uniform range owns a generator seeded from the clock; ranges
// made one after another get distinct seeds. Ranges are immutable and may be
// polled from several tasks at once.
//
//   auto life = intrange::NewSpread(500, 100);   // 400 .. 600
//   std::int64_t ms = life->Poll();
#pragma once

#include <cstdint>
#include <memory>

#include "vorn/alg/random.h"

namespace dorva::intrange {

class Range {
 public:
  virtual ~Range() = default;
  // The value clamped into the range.
  virtual std::int64_t EnforceRange(std::int64_t i) const = 0;
  virtual bool InRange(std::int64_t i) const = 0;
  // The range with its bounds multiplied by i (sharing the generator).
  virtual std::shared_ptr<Range> Mult(std::int64_t i) const = 0;
  // The value a fraction f of the way from the low bound to the high one,
  // truncated toward zero.
  virtual std::int64_t Percentile(double f) const = 0;
  // A value from the range.
  virtual std::int64_t Poll() const = 0;
};

class Constant : public Range {
 public:
  explicit Constant(std::int64_t v) : c(v) {}
  std::int64_t EnforceRange(std::int64_t) const override { return c; }
  bool InRange(std::int64_t i) const override { return i == c; }
  std::shared_ptr<Range> Mult(std::int64_t i) const override;
  std::int64_t Percentile(double) const override { return c; }
  std::int64_t Poll() const override { return c; }

  const std::int64_t c;
};

inline constexpr std::int64_t InfiniteValue = 2147483647;

class Infinite : public Range {
 public:
  std::int64_t EnforceRange(std::int64_t) const override { return InfiniteValue; }
  bool InRange(std::int64_t i) const override { return i == InfiniteValue; }
  std::shared_ptr<Range> Mult(std::int64_t) const override;
  std::int64_t Percentile(double) const override { return InfiniteValue; }
  std::int64_t Poll() const override { return InfiniteValue; }
};

// Uniform over [Min, Max], both bounds included.
class linear : public Range {
 public:
  linear(std::int64_t min, std::int64_t max, std::shared_ptr<vorn::alg::Rand> rng)
      : Min(min), Max(max), rng_(std::move(rng)) {}
  std::int64_t EnforceRange(std::int64_t i) const override;
  // Strictly between the bounds.
  bool InRange(std::int64_t i) const override { return (Min < i) == (i < Max); }
  // Bounds are multiplied as they stand, not reordered.
  std::shared_ptr<Range> Mult(std::int64_t i) const override;
  std::int64_t Percentile(double f) const override;
  std::int64_t Poll() const override;

  const std::int64_t Min;
  const std::int64_t Max;

 private:
  std::shared_ptr<vorn::alg::Rand> rng_;
};

// Constant when both bounds are equal; otherwise uniform between them.
std::shared_ptr<Range> NewLinear(std::int64_t a, std::int64_t b);
// Constant base for a spread of 0; otherwise uniform over base -/+ |spread|.
std::shared_ptr<Range> NewSpread(std::int64_t base, std::int64_t spread);
std::shared_ptr<Range> NewInfinite();

}  // namespace dorva::intrange
