/*
 * Derives a drawing layer from a vector's y.
 */
#include "trelo/class/layer.h"

#include "vorn/alg/numeric.h"

namespace trelo::class_ {

std::int64_t DrawParticle(const vorn::physics::Vector& v) {
  // Example: y 100.7 gives 148 and y -1.5 gives 47.
  return vorn::alg::TruncToInt64(v.Y()) + 48;
}

}  // namespace trelo::class_
