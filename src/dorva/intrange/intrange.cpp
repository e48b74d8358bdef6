/*
 * Out-of-line bodies of the integer ranges. The factories return Constant for a zero-width
 * interval; otherwise they return a linear with ordered bounds and a fresh clock-seeded generator.
 * Mult scales the bounds as stored and shares the generator, so Poll reorders the bounds itself
 * before drawing.
 */
#include "dorva/intrange/intrange.h"

#include <algorithm>

#include "vorn/alg/numeric.h"

namespace dorva::intrange {

namespace {

std::shared_ptr<vorn::alg::Rand> nowRand() {
  return std::make_shared<vorn::alg::Rand>(vorn::alg::ClockSeed());
}

}  // namespace

std::shared_ptr<Range> Constant::Mult(std::int64_t i) const {
  return std::make_shared<Constant>(c * i);
}

std::shared_ptr<Range> Infinite::Mult(std::int64_t) const {
  return std::make_shared<Infinite>();
}

std::int64_t linear::EnforceRange(std::int64_t i) const {
  if (i < Min) return Min;
  if (i > Max) return Max;
  return i;
}

std::shared_ptr<Range> linear::Mult(std::int64_t i) const {
  return std::make_shared<linear>(Min * i, Max * i, rng_);
}

std::int64_t linear::Percentile(double f) const {
  // The value is computed in double and then truncated, so NewLinear(0, 5) at 0.5 gives 2.5 and
  // hence 2.
  return vorn::alg::TruncToInt64(static_cast<double>(Min) +
                                 f * (static_cast<double>(Max) - static_cast<double>(Min)));
}

std::int64_t linear::Poll() const {
  // A negative Mult leaves Min above Max: draw between the two all the same.
  const auto lo = static_cast<std::uint64_t>(std::min(Min, Max));
  const auto hi = static_cast<std::uint64_t>(std::max(Min, Max));
  // The span hi - lo + 1 is taken in unsigned arithmetic, where wraparound is defined. For 2..5 a
  // draw below 4 lands on 2..5, and for -3..-1 the unsigned sum converts back to -3..-1.
  return static_cast<std::int64_t>(lo + rng_->BelowU64(hi - lo + 1));
}

std::shared_ptr<Range> NewLinear(std::int64_t a, std::int64_t b) {
  if (a == b) return std::make_shared<Constant>(a);
  return std::make_shared<linear>(std::min(a, b), std::max(a, b), nowRand());
}

std::shared_ptr<Range> NewSpread(std::int64_t base, std::int64_t spread) {
  if (spread == 0) return std::make_shared<Constant>(base);
  const std::int64_t s = spread < 0 ? -spread : spread;
  return std::make_shared<linear>(base - s, base + s, nowRand());
}

std::shared_ptr<Range> NewInfinite() {
  return std::make_shared<Infinite>();
}

}  // namespace dorva::intrange
