// A fixture for tests of builders that print their door cells and log: the
// output is captured and the log silenced, and what was printed is shown
// only when the test fails (at most maxShown bytes).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <iostream>
#include <string>

#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {

class QuietTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
    testing::internal::CaptureStdout();
  }
  void TearDown() override {
    const std::string out = testing::internal::GetCapturedStdout();
    if (HasFailure()) std::cout << out.substr(0, maxShown);
    vorn::dlog::SetDebugLevel(vorn::dlog::ERROR);
  }

  std::size_t maxShown = std::string::npos;
};

}  // namespace trelo::structure::room
