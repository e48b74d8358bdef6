// Text forms of number lists for log lines and debug output.
#pragma once

#include <span>
#include <string>

namespace quillet::printutil {

// The values joined by ", ", each rounded to 5 significant digits without
// trailing zeros: plain decimal when the decimal exponent lies from -4 to 4,
// exponent form otherwise ("0.5, 3, 1.2346e+05"). The largest and the most
// negative finite double, which stand for unbounded values, print as "∞" and
// "-∞" (as do the infinities themselves).
std::string Stringf64(std::span<const double> values);

}  // namespace quillet::printutil
