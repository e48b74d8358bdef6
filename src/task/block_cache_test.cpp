// test-label: concurrency
#include "task/block_cache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "task/chan.h"
#include "task/signal.h"
#include "task/spawn.h"

namespace task {
namespace {

struct Stamped {
  explicit Stamped(std::int64_t s) : a(s), b(~s) {}
  std::int64_t a, b;
};

// Objects live on while their blocks could be reused: each maker keeps some
// of its objects, hands the others to a dropper task (so blocks come back on
// another thread's cache, which makes objects too) and checks that what it
// kept still holds its own stamp. A block handed out again while its object
// lives would carry another stamp.
TEST(BlockAllocator, LiveObjectsKeepTheirBlocks) {
  constexpr int kMakers = 3;
  constexpr std::int64_t kObjects = 20000;
  Chan<std::shared_ptr<Stamped>> handOff(16);
  std::atomic<int> bad{0};
  const auto make = [](std::int64_t stamp) {
    return std::allocate_shared<Stamped>(BlockAllocator<Stamped>(), stamp);
  };
  const auto intact = [](const Stamped& s, std::int64_t stamp) {
    return s.a == stamp && s.b == ~stamp;
  };
  WaitGroup makers, dropper;
  dropper.Add(1);
  Spawn([&] {
    std::int64_t n = 0;
    while (auto p = handOff.Recv()) {
      if ((*p)->a != ~(*p)->b) bad.fetch_add(1);
      // Objects made here reuse the blocks just given back on this thread.
      if (!intact(*make(n), n)) bad.fetch_add(1);
      ++n;
    }
    dropper.Done();
  });
  makers.Add(kMakers);
  for (int m = 0; m < kMakers; ++m) {
    Spawn([&, m] {
      std::vector<std::pair<std::shared_ptr<Stamped>, std::int64_t>> kept;
      for (std::int64_t i = 0; i < kObjects; ++i) {
        const std::int64_t stamp = m * kObjects + i;
        auto p = make(stamp);
        if (i % 2 == 0) {
          kept.emplace_back(std::move(p), stamp);
        } else {
          handOff.Send(std::move(p));
        }
        if (kept.size() == 100) {
          for (const auto& [k, s] : kept) {
            if (!intact(*k, s)) bad.fetch_add(1);
          }
          kept.clear();
        }
      }
      makers.Done();
    });
  }
  makers.Wait();
  handOff.Close();
  dropper.Wait();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace task
