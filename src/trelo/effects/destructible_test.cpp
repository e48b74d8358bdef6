// test-label: concurrency
#include "trelo/effects/destructible.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "testing/poll.h"
#include "trelo/class/labels.h"
#include "trelo/effects/fixture_test.h"
#include "vorn/render/primitives.h"

namespace trelo::effects {
namespace {

using namespace std::chrono_literals;
using vorn::render::Color;

// Counts destroy callbacks and keeps the last position.
struct Breaks {
  std::atomic<int> count{0};
  std::atomic<double> x{0}, y{0};
  std::function<void(double, double)> fn() {
    return [this](double bx, double by) {
      x = bx;
      y = by;
      count.fetch_add(1);
    };
  }
  // Waits (generously) for the expected number of callbacks, then for a task
  // started after every hit returned, as a marker: callbacks are started by
  // the hits, so one more would have come before it. Returns the count.
  int settled(int expected) {
    testing_support::Eventually([&] { return count.load() >= expected; });
    task::Done marker;
    task::Spawn([&] { marker.Fire(); });
    marker.Wait();
    return count.load();
  }
};

class DestructibleTest : public SceneTest {
 protected:
  static std::shared_ptr<Destructible> crate(std::int64_t hits, double mass, Breaks& b,
                                             double x = 32, double y = 48) {
    auto d =
        NewDestructible(x, y, hits, vorn::render::NewColorBox(16, 16, Color::RGBA(90, 60, 30, 255)),
                        mass, 0.7, class_::CrateLabel, b.fn());
    vorn::event::Settle();
    return d;
  }
  static bool inTree(const std::shared_ptr<Destructible>& d) {
    auto probe = vorn::collision::NewUnassignedSpace(d->X() + 4, d->Y() + 4, 8, 8);
    return vorn::collision::HitLabel(probe, class_::CrateLabel) != nullptr;
  }
  static OnHitPayload hit(std::int64_t amount) { return {class_::NormalLabel, amount}; }
};

TEST_F(DestructibleTest, BreaksAtTheHitThatLeavesLessThanOne) {
  const struct {
    const char* name;
    std::int64_t hits;
    std::vector<std::int64_t> amounts;  // -1: a "FireHit"
    int breaksAt;                       // index of the breaking hit; -1 never
  } cases[] = {
      {"five ones", 5, {1, 1, 1, 1, 1}, 4},  {"fire", 5, {-1}, 0},
      {"zero amounts", 3, {0, 0, 0, 0}, -1}, {"made with none", 0, {0}, 0},
      {"more than left", 2, {7}, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    Breaks b;
    auto d = crate(c.hits, 0, b);
    ASSERT_TRUE(inTree(d)) << c.name;
    const auto id = d->id;
    for (std::size_t i = 0; i < c.amounts.size(); ++i) {
      EXPECT_EQ(vorn::event::CID(id).E() != nullptr,
                c.breaksAt < 0 || static_cast<int>(i) <= c.breaksAt)
          << c.name << " before hit " << i;
      if (c.amounts[i] < 0) {
        destructibleFireG(id, {});
      } else {
        onHitDestructible(id, hit(c.amounts[i]));
      }
    }
    const bool broken = c.breaksAt >= 0;
    EXPECT_EQ(b.settled(broken ? 1 : 0), broken ? 1 : 0) << c.name;
    EXPECT_EQ(vorn::event::CID(id).E() == nullptr, broken) << c.name;
    EXPECT_EQ(inTree(d), !broken) << c.name;
    EXPECT_EQ(d->R->GetLayer() == vorn::render::UndrawnLayer, broken) << c.name;
    if (broken) {
      EXPECT_EQ(b.x.load(), 32);
      EXPECT_EQ(b.y.load(), 48);
    }
  }
}

TEST_F(DestructibleTest, ConcurrentHitsBreakItExactlyOnce) {
  for (int round = 0; round < 30; ++round) {
    Breaks b;
    auto d = crate(5, 0, b);
    task::Done go;
    task::WaitGroup wg;
    for (int i = 0; i < 8; ++i) {
      wg.Add(1);
      task::Spawn([&, id = d->id] {
        go.Wait();
        onHitDestructible(id, hit(1));
        wg.Done();
      });
    }
    go.Fire();
    wg.Wait();
    ASSERT_EQ(b.settled(1), 1) << "round " << round;
  }
}

// Hits, pushes and frames race on pushable crates: the frame handler that
// lets a crate's space follow its position may be running when the breaking
// hit takes the space out of the world tree. Once broken, the space never
// comes back.
TEST_F(DestructibleTest, ABrokenCratesSpaceNeverComesBack) {
  constexpr int crates = 12;
  const auto push = vorn::physics::ForceVector(vorn::physics::NewVector(1, 0.5), 30);
  for (int round = 0; round < 60; ++round) {
    Breaks b;
    std::vector<std::shared_ptr<Destructible>> ds;
    for (int i = 0; i < crates; ++i) ds.push_back(crate(3, 1, b, 32 + 64 * i, 48));
    std::atomic<int> framesRun{0};
    std::atomic<int> broken{0};
    task::Done go;
    task::WaitGroup wg;
    wg.Add(2 + crates);
    task::Spawn([&] {
      go.Wait();
      while (broken.load() < crates) {
        for (const auto& d : ds) PushBinding(d->id, push);
        std::this_thread::yield();
      }
      wg.Done();
    });
    task::Spawn([&] {
      go.Wait();
      while (broken.load() < crates) {
        frame();
        framesRun.fetch_add(1);
      }
      wg.Done();
    });
    for (int i = 0; i < crates; ++i) {
      // Each crate breaks at its own point of the frames.
      task::Spawn([&, id = ds[static_cast<std::size_t>(i)]->id, wait = (round + i) % 5] {
        go.Wait();
        while (framesRun.load() < wait) std::this_thread::yield();
        for (int h = 0; h < 3; ++h) onHitDestructible(id, hit(1));
        broken.fetch_add(1);
        wg.Done();
      });
    }
    go.Fire();
    wg.Wait();
    frames(2);  // the handlers of the racing frames have all returned
    for (int i = 0; i < 5000 && b.count.load() < crates; ++i) std::this_thread::sleep_for(1ms);
    ASSERT_EQ(b.count.load(), crates) << "round " << round;
    for (const auto& d : ds) {
      ASSERT_EQ(vorn::collision::DefTree()->Remove(d->Space), 0) << "round " << round;
    }
    ASSERT_EQ(vorn::collision::DefTree()->Size(), 0) << "round " << round;
  }
}

TEST_F(DestructibleTest, HandlersSkipIdsOfOtherKindsAndBadPayloads) {
  Breaks b;
  auto d = crate(1, 0, b);
  struct Other : vorn::event::Entity {
    vorn::event::CID Init() override { return vorn::event::NextID(shared_from_this()); }
  };
  auto other = std::make_shared<Other>();
  const auto otherID = other->Init();
  for (const vorn::event::CID id : {otherID, vorn::event::CID(4242), vorn::event::CID(0)}) {
    EXPECT_EQ(onHitDestructible(id, hit(9)), vorn::event::ResultKeep);
    EXPECT_EQ(destructibleFireG(id, {}), vorn::event::ResultKeep);
    EXPECT_EQ(destructibleEnter(id, {}), vorn::event::ResultKeep);
    EXPECT_EQ(destructibleResolve(id, {}), vorn::event::ResultKeep);
  }
  onHitDestructible(d->id, std::int64_t{5});
  onHitDestructible(d->id, OnHitPayload{1});
  EXPECT_EQ(d->HitsLeft(), 1);
  EXPECT_EQ(b.settled(0), 0);
}

TEST_F(DestructibleTest, WithoutMassPushesAndFramesMoveNothing) {
  Breaks b;
  auto d = crate(5, 0, b);
  // The entity's own handler after the push handler marks that the push arrived.
  task::Done pushed;
  vorn::event::CID(d->id).BindPriority(
      [&](vorn::event::CID, const std::any&) {
        pushed.Fire();
        return vorn::event::ResultKeep;
      },
      "push", -1);
  vorn::event::Settle();
  vorn::event::CID(d->id).Trigger("push",
                                  vorn::physics::ForceVector(vorn::physics::NewVector(1, 0), 10));
  pushed.Wait();
  frames(3);
  EXPECT_EQ(d->X(), 32);
  EXPECT_EQ(d->GetDelta().X(), 0);
}

TEST_F(DestructibleTest, APushFadesByFriction) {
  Breaks b;
  auto d = crate(5, 1, b);
  EXPECT_EQ(d->GetEnvFriction(), 0.85);
  ASSERT_EQ(PushBinding(d->id, vorn::physics::ForceVector(vorn::physics::NewVector(1, 0), 10)),
            vorn::event::ResultKeep);
  EXPECT_EQ(d->GetDelta().X(), 10);
  double x = 32, delta = 10;
  for (int i = 0; i < 12; ++i) {
    frame();
    delta *= 1 - 0.85 * 0.7;
    if (delta < 0.01) delta = 0;
    x += delta;
    EXPECT_NEAR(d->X(), x, 1e-9) << "frame " << i;
    EXPECT_NEAR(d->R->GetX(), x, 1e-9);  // the picture shares the position
  }
  EXPECT_EQ(d->GetDelta().X(), 0);
  // The space has followed the position.
  EXPECT_NEAR(d->Space->GetX(), x, 1e-9);
  EXPECT_EQ(d->R->GetLayer(), 48 + 32);
}

TEST_F(DestructibleTest, BlockingTerrainPushesItOutAcrossTheShorterOverlap) {
  // A wall reaching 3 pixels into the crate's right side, 10 pixels along it.
  vorn::collision::Add(vorn::collision::NewLabeledSpace(45, 52, 20, 10, class_::WallLabel));
  Breaks b;
  auto d = crate(5, 1, b);
  frame();
  EXPECT_NEAR(d->X(), 29, 1e-9);  // out in the first frame
  EXPECT_EQ(d->Y(), 48);          // movement along the wall untouched
  frame();
  EXPECT_NEAR(d->X(), 29 - 3 * 0.405, 1e-9);  // then friction slows it
  EXPECT_EQ(d->Resolve().Magnitude(), 0);
}

}  // namespace
}  // namespace trelo::effects
