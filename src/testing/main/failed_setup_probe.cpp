// A suite whose set-up fails: its test must be reported failed, never
// skipped (see main.cpp).
#include <gtest/gtest.h>

namespace {

class Probe : public testing::Test {
 protected:
  static void SetUpTestSuite() { FAIL() << "planted set-up failure"; }
};

TEST_F(Probe, Case) {
  SUCCEED();
}

}  // namespace
