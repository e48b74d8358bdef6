// Vectors of float variables whose values are shared between copies.
//
//   env::F lo = env::NewF(3, 0), hi = env::NewF(3, 10);
//   env::F x = env::NewF(3, 0);
//   x.Randomize(lo, hi, rng);   // each x[i] uniform in [0, 10)
//   env::F y = x;               // y[i] and x[i] are the same value
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "vorn/alg/random.h"

namespace ulvar::env {

// A fixed-length vector of references to doubles. Copying an F copies the
// references: a change made through one copy shows in every other. An F made
// by default holds no values.
class F {
 public:
  F() = default;

  std::size_t size() const { return size_; }
  // The value at i (i < size()), shared with every copy of this F.
  double& operator[](std::size_t i) const { return values_[i]; }

  // Each entry i in index order = min[i] + (max[i] - min[i]) * u, u uniform
  // in [0, 1) from rng; entries past the end of min or max keep their value.
  void Randomize(const F& min, const F& max, vorn::alg::Rand& rng) const;
  // "[" then each value as Stringf64 prints it followed by a blank, then "]".
  std::string String() const;

 private:
  friend F NewF(std::int64_t size, double value);

  std::shared_ptr<double[]> values_;
  std::size_t size_ = 0;
};

// A vector of size new values (none for a size below 1), each set to value.
F NewF(std::int64_t size, double value);

}  // namespace ulvar::env
