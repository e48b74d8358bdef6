// The main of every test program: GoogleTest's own, with one rule more.
// When a suite's SetUpTestSuite fails, GoogleTest reports each of its tests
// as skipped, and CTest counts a skipped test as not run, not as failed: a
// broken fixture would pass unseen. Here each such test fails instead.
#include <gtest/gtest.h>

namespace {

class failedSuiteSetUp : public testing::EmptyTestEventListener {
  void OnTestStart(const testing::TestInfo&) override {
    const testing::TestSuite* suite = testing::UnitTest::GetInstance()->current_test_suite();
    if (suite != nullptr && suite->ad_hoc_test_result().Failed()) {
      ADD_FAILURE() << "the set-up of test suite " << suite->name() << " failed";
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  testing::UnitTest::GetInstance()->listeners().Append(new failedSuiteSetUp);
  return RUN_ALL_TESTS();
}
