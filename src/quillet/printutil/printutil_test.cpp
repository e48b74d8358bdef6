// test-label: unit
#include "quillet/printutil/printutil.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace quillet::printutil {
namespace {

// Each case joins its inputs with ", ". -maxF equals lowest(), so it prints "-∞". 99999.7 rounds
// to 100000 at five digits, and that exponent of 5 reaches the precision, giving 1e+05.
TEST(Stringf64Test, Formats) {
  const double maxF = std::numeric_limits<double>::max();
  const struct {
    std::vector<double> in;
    const char* out;
  } cases[] = {
      {{0.5, 3, 123456}, "0.5, 3, 1.2346e+05"},
      {{}, ""},
      {{maxF, -maxF, 0}, "∞, -∞, 0"},
      {{std::numeric_limits<double>::infinity()}, "∞"},
      {{12345, 99999.7, 0.0001, 0.000012345678}, "12345, 1e+05, 0.0001, 1.2346e-05"},
      {{-2.5, 1.0 / 3, 2.0000001, 1e21}, "-2.5, 0.33333, 2, 1e+21"},
  };
  for (const auto& c : cases) EXPECT_EQ(Stringf64(c.in), c.out);
}

}  // namespace
}  // namespace quillet::printutil
