// test-label: concurrency
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "trelo/characters/character.h"
#include "trelo/characters/fixture_test.h"
#include "trelo/characters/status.h"
#include "trelo/class/labels.h"
#include "vorn/alg/random.h"

namespace trelo::characters {
namespace {

using namespace std::chrono_literals;

// Runs fn(i) for i in [0, n) on n tasks released together; returns when all
// have returned.
template <class Fn>
void together(int n, Fn fn) {
  std::latch start(n);
  task::WaitGroup wg;
  wg.Add(n);
  for (int i = 0; i < n; ++i) {
    task::Spawn([&, i] {
      start.arrive_and_wait();
      fn(i);
      wg.Done();
    });
  }
  wg.Wait();
}

// Hits that come at the same moment find the character vulnerable once:
// one lands, the rest fall in its window, and a killing blow calls Die once.
TEST_F(CharacterTest, SimultaneousHitsLandOnce) {
  auto h = newTestHuman();
  for (int round = 0; round < 200; ++round) {
    h->SetHealth(10);
    std::atomic<int> dead{0};
    together(8, [&](int) {
      if (h->Hurt(10)) dead.fetch_add(1);
    });
    ASSERT_EQ(h->GetHealth(), 0) << "round " << round;
    ASSERT_EQ(dead.load(), 1);
    clock.Advance(100ms);

    h->SetHealth(10);
    together(8, [&](int) { onHitHealthy(h->id, effects::OnHitPayload{class_::NormalLabel, 10}); });
    ASSERT_EQ(h->GetHealth(), 0);
    ASSERT_EQ(h->deaths.load(), round + 1);
    clock.Advance(100ms);
  }
}

// Every start event followed by its own stop before the next start, checked
// in the order the record sends them.
class EventOrder {
 public:
  void operator()(vorn::event::CID, const std::string& name) {
    const bool start = name.ends_with("Start");
    const std::string status = name.substr(0, name.size() - (start ? 5 : 4));
    std::lock_guard g(mu_);
    bool& on = on_[status];
    if (on == start) ++violations_;
    on = start;
    ++(start ? starts_ : stops_);
  }
  int violations() {
    std::lock_guard g(mu_);
    return violations_;
  }
  int starts() {
    std::lock_guard g(mu_);
    return starts_;
  }
  std::map<std::string, bool> on() {
    std::lock_guard g(mu_);
    return on_;
  }

 private:
  std::mutex mu_;
  std::map<std::string, bool> on_;
  int violations_ = 0, starts_ = 0, stops_ = 0;
};

// Eight tasks for 5 s on one character: two hit it, two heal it, two offer
// it ground statuses and two run its status update, with a real 1 ms
// invulnerability window.
TEST_F(CharacterTest, StressHitsHealsStatusesAndUpdates) {
  SetDelayFunc(nullptr);
  auto order = std::make_shared<EventOrder>();
  SetStatusEventFunc([order](vorn::event::CID id, const std::string& name) { (*order)(id, name); });

  constexpr std::int64_t kMax = 100;
  auto h = newTestHuman(100, 100);
  h->SetMaxHealth(kMax);
  h->SetHealth(kMax);
  h->SetInvulnMs(1);

  const auto deadline = std::chrono::steady_clock::now() + 5s;
  std::atomic<std::int64_t> aboveMax{0}, hits{0}, heals{0}, offers{0}, updates{0};
  const auto check = [&] {
    if (h->GetHealth() > kMax) aboveMax.fetch_add(1);
  };
  const std::array<Label, 6> kinds = {class_::WaterLabel, class_::OilLabel,  class_::FireLabel,
                                      class_::TreloLabel, class_::BindLabel, class_::SleepLabel};
  const auto factorHit = effectFactorBindable(class_::FireLabel, 5);
  together(8, [&](int i) {
    vorn::alg::Rand rnd(i + 1);
    while (std::chrono::steady_clock::now() < deadline) {
      switch (i / 2) {
        case 0:
          if (i % 2 == 0) {
            onHitHealthy(h->id, effects::OnHitPayload{class_::NormalLabel, 1 + rnd.Below(30)});
          } else {
            h->Hurt(rnd.Below(20));
          }
          check();
          hits.fetch_add(1);
          break;
        case 1:
          h->Heal(1 + rnd.Below(50));
          check();
          heals.fetch_add(1);
          break;
        case 2:
          if (i % 2 == 0) {
            h->ConsumeStatus(kinds[rnd.Below(6)], 1000 + rnd.Below(8000));
          } else {
            factorHit(h->id, std::int64_t{1000});
          }
          offers.fetch_add(1);
          break;
        default:
          effectedEnterFrame(h->id, updates.fetch_add(1));
          check();
          break;
      }
    }
  });

  EXPECT_EQ(aboveMax.load(), 0) << "health went above its maximum";
  EXPECT_EQ(order->violations(), 0) << "a start or stop came out of turn";
  EXPECT_GT(order->starts(), 20) << "too few status changes to show anything";
  EXPECT_GT(hits.load(), 0);
  EXPECT_GT(heals.load(), 0);
  EXPECT_GT(offers.load(), 0);
  EXPECT_GT(updates.load(), 0);

  // The flags agree with the last event of each status.
  auto& e = *h->GetEffected();
  const auto on = order->on();
  const auto last = [&](const char* s) {
    auto it = on.find(s);
    return it != on.end() && it->second;
  };
  std::lock_guard g(*e.Lock());
  EXPECT_EQ(e.wet, last("Wet"));
  EXPECT_EQ(e.onFire, last("Fire"));
  EXPECT_EQ(e.oiled, last("Oil"));
  EXPECT_EQ(e.treloed, last("Trelo"));
  EXPECT_EQ(e.stunned, last("Stun"));
  EXPECT_EQ(e.slept, last("Sleep"));
}

}  // namespace
}  // namespace trelo::characters
