/*
 * Creates F vectors and fills them with one value or with uniform draws, writing through the
 * shared storage so every copy sees the change.
 */
#include "ulvar/env/env.h"

#include <algorithm>

#include "quillet/printutil/printutil.h"

namespace ulvar::env {

F NewF(std::int64_t size, double value) {
  F f;
  // A size below 1 gives the empty default F with no storage.
  if (size < 1) return f;
  f.size_ = static_cast<std::size_t>(size);
  f.values_ = std::make_shared<double[]>(f.size_, value);
  return f;
}

void F::Randomize(const F& min, const F& max, vorn::alg::Rand& rng) const {
  const std::size_t n = std::min({size_, min.size(), max.size()});
  // Only entries that all three vectors have are drawn, one draw each in index order.
  for (std::size_t i = 0; i < n; ++i) values_[i] = min[i] + (max[i] - min[i]) * rng.Uniform();
}

std::string F::String() const {
  std::string out = "[";
  for (std::size_t i = 0; i < size_; ++i) {
    const double v = values_[i];
    out += quillet::printutil::Stringf64({&v, 1});
    out += ' ';
  }
  out += ']';
  return out;
}

}  // namespace ulvar::env
