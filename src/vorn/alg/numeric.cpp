#include "vorn/alg/numeric.h"

#include <cmath>

namespace vorn::alg {

// std::round rather than floor(a + 0.5): the sum rounds 0.49999999999999994
// up to 1.
std::int64_t RoundF64(double a) {
  return TruncToInt64(std::round(a));
}

}  // namespace vorn::alg
