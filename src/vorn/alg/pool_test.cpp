// test-label: concurrency
#include "vorn/alg/pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"

namespace vorn::alg {
namespace {

// Counts its live instances and checks its payload is still its own.
struct probe : std::enable_shared_from_this<probe> {
  static inline std::atomic<int> live{0};
  explicit probe(std::int64_t v) : value(v) {
    payload.fill(v);
    live.fetch_add(1);
  }
  ~probe() { live.fetch_sub(1); }
  bool intact() const {
    for (std::int64_t p : payload) {
      if (p != value) return false;
    }
    return true;
  }
  std::int64_t value;
  std::array<std::int64_t, 12> payload{};
};

TEST(KeptPoolTest, ObjectsLiveAndDieAsWithMakeShared) {
  const std::size_t before = KeptPoolInUse();
  const int liveBefore = probe::live.load();
  std::vector<std::shared_ptr<probe>> made;
  for (std::int64_t i = 0; i < 1000; ++i) made.push_back(MakeKept<probe>(i));
  EXPECT_GE(KeptPoolInUse(), before + 1000 * sizeof(probe));
  for (std::int64_t i = 0; i < 1000; ++i) {
    ASSERT_EQ(made[static_cast<std::size_t>(i)]->value, i);
    ASSERT_TRUE(made[static_cast<std::size_t>(i)]->intact());
  }

  // shared_from_this and a weak pointer that outlives the object.
  std::weak_ptr<probe> weak = made.front()->weak_from_this();
  EXPECT_EQ(weak.lock(), made.front());
  made.clear();
  EXPECT_EQ(probe::live.load(), liveBefore);
  EXPECT_TRUE(weak.expired());
  EXPECT_GT(KeptPoolInUse(), before);  // the weak pointer still holds the count
  weak.reset();
  EXPECT_EQ(KeptPoolInUse(), before);

  // Freed memory is kept and handed out again: a second round takes
  // nothing more from the heap.
  for (std::int64_t i = 0; i < 1000; ++i) made.push_back(MakeKept<probe>(-i));
  made.clear();
  [[maybe_unused]] const std::size_t held = KeptPoolHeld();
  for (std::int64_t i = 0; i < 1000; ++i) made.push_back(MakeKept<probe>(i));
  for (const auto& p : made) ASSERT_TRUE(p->intact());
  made.clear();
  EXPECT_EQ(KeptPoolInUse(), before);
#if !defined(__SANITIZE_ADDRESS__)  // there every object is its own heap block
  EXPECT_GE(held, 1000 * sizeof(probe));
  EXPECT_EQ(KeptPoolHeld(), held);
#endif
}

// Tasks make objects and hand them to other tasks, which check and drop
// them while the makers go on: no object is handed out twice or changed
// under its owner, and everything returns to the pool.
TEST(KeptPoolTest, TasksMakeAndFreeEachOthersObjects) {
  constexpr int kTasks = 8, kRounds = 400, kBatch = 16;
  const std::size_t before = KeptPoolInUse();
  const int liveBefore = probe::live.load();
  std::mutex mu;
  std::vector<std::shared_ptr<probe>> handed;
  std::atomic<int> broken{0};
  task::WaitGroup wg;
  wg.Add(kTasks);
  for (int t = 0; t < kTasks; ++t) {
    task::Spawn([&, t] {
      for (int r = 0; r < kRounds; ++r) {
        std::vector<std::shared_ptr<probe>> mine;
        for (int i = 0; i < kBatch; ++i) {
          mine.push_back(MakeKept<probe>((t * kRounds + r) * kBatch + i));
        }
        std::vector<std::shared_ptr<probe>> theirs;
        {
          std::lock_guard l(mu);
          theirs.swap(handed);
          handed = mine;
        }
        for (const auto& p : theirs) {
          if (!p->intact()) broken.fetch_add(1);
        }
        for (const auto& p : mine) {
          if (!p->intact()) broken.fetch_add(1);
        }
      }
      wg.Done();
    });
  }
  wg.Wait();
  handed.clear();
  EXPECT_EQ(broken.load(), 0);
  EXPECT_EQ(probe::live.load(), liveBefore);
  EXPECT_EQ(KeptPoolInUse(), before);
}

}  // namespace
}  // namespace vorn::alg
