/*
 * Out-of-line bodies of the float ranges. Scaling makes a new range over the same generator,
 * clamping picks one of the stored bounds, and NewSpread builds a Linear with its own clock-seeded
 * generator.
 */
#include "dorva/floatrange/floatrange.h"

#include <algorithm>

namespace dorva::floatrange {

std::shared_ptr<Range> Constant::Mult(double f) const {
  return std::make_shared<Constant>(c * f);
}

double Linear::EnforceRange(double f) const {
  if (InRange(f)) return f;
  const double lo = std::min(Min, Max);
  // With Max 8 and Min 12, 13 clamps to 12 and 7 clamps to 8.
  return f <= lo ? lo : std::max(Min, Max);
}

std::shared_ptr<Range> Linear::Mult(double f) const {
  return std::make_shared<Linear>(Max * f, Min * f, rng_);
}

double Linear::Poll() const {
  return rng_->Uniform() * (Max - Min) + Min;
}

std::shared_ptr<Range> NewSpread(double base, double spread) {
  return std::make_shared<Linear>(base - spread, base + spread,
                                  std::make_shared<vorn::alg::Rand>(vorn::alg::ClockSeed()));
}

}  // namespace dorva::floatrange
