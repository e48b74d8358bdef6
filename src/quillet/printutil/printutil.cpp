#include "quillet/printutil/printutil.h"

#include <fmt/format.h>

#include <limits>

namespace quillet::printutil {

std::string Stringf64(std::span<const double> values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    const double v = values[i];
    if (v >= std::numeric_limits<double>::max()) {
      out += "∞";
    } else if (v <= std::numeric_limits<double>::lowest()) {
      out += "-∞";
    } else {
      // printf's %g rule: exponent form below 1e-4 or from 10^precision up,
      // judged after rounding, so 99999.7 prints as 1e+05.
      fmt::format_to(std::back_inserter(out), "{:.5g}", v);
    }
  }
  return out;
}

}  // namespace quillet::printutil
