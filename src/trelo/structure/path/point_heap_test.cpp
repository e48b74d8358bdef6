#include "trelo/structure/path/point_heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace trelo::structure::path {
namespace {

// A single column of cells (0, 0) .. (0, n-1); priorities by y.
class PointHeapTest : public ::testing::Test {
 protected:
  Weights grid_{std::vector<std::int64_t>(8, 0)};
  GridShape shape_{grid_};
  std::vector<std::int64_t> f_ = std::vector<std::int64_t>(8, 0);
  PointHeap heap_{shape_, f_};

  static Point c(std::int64_t y) { return Point{0, y}; }

  std::vector<std::int64_t> drain() {
    std::vector<std::int64_t> ys;
    while (!heap_.Empty()) ys.push_back(heap_.Pop().Y);
    return ys;
  }
};

TEST_F(PointHeapTest, PopsInPriorityOrder) {
  f_ = {7, 3, 9, 1, 5, 8, 2, 6};
  for (std::int64_t y : {0, 1, 2, 3, 4, 5, 6, 7}) heap_.Push(c(y));
  EXPECT_EQ(heap_.Len(), 8u);
  EXPECT_EQ(drain(), (std::vector<std::int64_t>{3, 6, 1, 4, 7, 0, 5, 2}));
}

TEST_F(PointHeapTest, TiesStayInPlaceAndRightChildWins) {
  // Equal items never move up: pushed a, b, c come out a, c, b.
  f_ = {1, 1, 1};
  for (std::int64_t y : {0, 1, 2}) heap_.Push(c(y));
  EXPECT_EQ(drain(), (std::vector<std::int64_t>{0, 2, 1}));

  // Two equal children under a larger item: the right one moves up.
  f_ = {1, 3, 3, 9};
  for (std::int64_t y : {0, 1, 2, 3}) heap_.Push(c(y));
  EXPECT_EQ(drain(), (std::vector<std::int64_t>{0, 2, 1, 3}));
}

TEST_F(PointHeapTest, ComparesByCurrentPriority) {
  // Lowering a cell's priority and pushing it again: both copies sort by the
  // new value, so they come out before the cell that was lower at first.
  f_[0] = 5;
  f_[1] = 6;
  heap_.Push(c(0));
  heap_.Push(c(1));
  f_[1] = 1;
  heap_.Push(c(1));
  EXPECT_EQ(drain(), (std::vector<std::int64_t>{1, 1, 0}));
}

}  // namespace
}  // namespace trelo::structure::path
