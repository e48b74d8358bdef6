// test-label: concurrency
#include "vorn/event/bus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "testing/bus.h"
#include "testing/poll.h"
#include "vorn/event/internal.h"

using namespace std::chrono_literals;

namespace vorn::event {
namespace {

using testing_support::Eventually;
using testing_support::NewPlainEntity;
using Thing = testing_support::PlainEntity;

// Records handler runs in order.
struct Log {
  std::mutex mu;
  std::vector<std::string> runs;
  void add(std::string s) {
    std::lock_guard l(mu);
    runs.push_back(std::move(s));
  }
  std::vector<std::string> get() {
    std::lock_guard l(mu);
    return runs;
  }
};

Bindable record(Log& log, std::string tag, std::int64_t code = ResultKeep) {
  return [&log, tag, code](CID, const std::any&) {
    log.add(tag);
    return code;
  };
}

void triggerAndWait(const std::string& name, std::any payload = {}) {
  CurrentBus()->TriggerBack(name, std::move(payload))->Recv();
}

class BusTest : public testing_support::BusFixture {};

TEST_F(BusTest, EntityIds) {
  EXPECT_EQ(NewPlainEntity(), 1);
  EXPECT_EQ(NewPlainEntity(), 2);
  EXPECT_EQ(CID(0).E(), nullptr);
  EXPECT_EQ(CID(3).E(), nullptr);
  EXPECT_NE(CID(1).E(), nullptr);
  DropEntity(1);
  EXPECT_EQ(CID(1).E(), nullptr);
  EXPECT_EQ(NewPlainEntity(), 3);
  Thing t;
  EXPECT_EQ(CID(7).Parse(t), 7);
  auto owned = std::make_shared<Thing>();
  EXPECT_EQ(CID(0).Parse(*owned), 4);
  ResetEntities();
  EXPECT_EQ(NewPlainEntity(), 1);
}

TEST_F(BusTest, BindingTakesEffectOnlyWhenApplied) {
  Log log;
  GlobalBind(record(log, "g"), "Ev");
  // Triggered before the worker may have run: a later trigger surely sees it.
  Settle();
  triggerAndWait("Ev");
  EXPECT_EQ(log.get(), std::vector<std::string>{"g"});
}

TEST_F(BusTest, BindBeforeResetNeverTakesEffect) {
  Log log;
  // The worker is held, so the reset surely comes before it could apply the
  // bind. The bind queued after the reset wakes the worker and must be the
  // only one applied.
  HoldWorker();
  GlobalBind(record(log, "late"), "Ev");
  ResetBus();
  GlobalBind(record(log, "after reset"), "Ev");
  ReleaseWorker();
  Settle();
  triggerAndWait("Ev");
  EXPECT_EQ(log.get(), std::vector<std::string>{"after reset"});
}

// The worker applies one batch queue by queue: replacements, single unbinds,
// unbinds of all, then binds, whatever order the requests came in. Each case
// queues its requests in the reverse of that order while the worker is held.
TEST_F(BusTest, WorkerAppliesABatchInQueueOrder) {
  enum Kind { replace, unbindSlot0, unbindSlot1, unbindAll, bind };
  const struct {
    const char* what;
    std::vector<Kind> queued;       // in request order; the entity has "old" in slot 0
    std::vector<std::string> runs;  // sorted handlers that run afterwards
  } cases[] = {
      // A bind applied first would be removed by the replacement.
      {"replacement before bind", {bind, replace}, {"bound", "replacement"}},
      // The replacement takes slot 0, which the single unbind then empties.
      {"replacement before single unbind", {unbindSlot0, replace}, {}},
      {"replacement before unbind of all", {unbindAll, replace}, {}},
      // Slot 1 is still empty when the unbind comes; the bind then fills it.
      {"single unbind before bind", {bind, unbindSlot1}, {"bound", "old"}},
      {"unbind of all before bind", {bind, unbindAll}, {"bound"}},
      {"all kinds in one batch", {bind, unbindAll, unbindSlot1, replace}, {"bound"}},
  };
  for (const auto& c : cases) {
    ResetBus();
    ResetEntities();
    Log log;
    CID e = NewPlainEntity();
    e.Bind(record(log, "old"), "Ev");
    Settle();
    HoldWorker();
    for (Kind k : c.queued) {
      switch (k) {
        case replace:
          e.UnbindAllAndRebind({record(log, "replacement")}, {"Ev"});
          break;
        case unbindSlot0:
          requestUnbind({{"Ev", e}, 0}, 0);
          break;
        case unbindSlot1:
          requestUnbind({{"Ev", e}, 0}, 1);
          break;
        case unbindAll:
          UnbindAll({{"Ev", e}, 0});
          break;
        case bind:
          e.Bind(record(log, "bound"), "Ev");
          break;
      }
    }
    ReleaseWorker();
    Settle();
    triggerAndWait("Ev");
    auto runs = log.get();
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, c.runs) << c.what;
  }
}

// A handler that leaves (ResultUnbindSelf) in the frame its binding is
// replaced takes only itself: the replacement, applied first into the same
// slot, stays bound.
TEST_F(BusTest, LeavingHandlerSparesItsReplacement) {
  Log log;
  CID e = NewPlainEntity();
  e.Bind(record(log, "leaving", ResultUnbindSelf), "Ev");
  Settle();
  HoldWorker();
  triggerAndWait("Ev");  // queues the leaving handler's unbind
  e.UnbindAllAndRebind({record(log, "replacement")}, {"Ev"});
  ReleaseWorker();
  Settle();
  triggerAndWait("Ev");
  triggerAndWait("Ev");
  EXPECT_EQ(log.get(), (std::vector<std::string>{"leaving", "replacement", "replacement"}));
}

TEST_F(BusTest, PriorityPassesAcrossEntities) {
  Log log;
  CID e4 = NewPlainEntity(), e9 = NewPlainEntity();
  e4.BindPriority(record(log, "e4:+1"), "Ev", 1);
  e4.BindPriority(record(log, "e4:-1"), "Ev", -1);
  e9.Bind(record(log, "e9:0"), "Ev");
  e9.BindPriority(record(log, "e9:+5"), "Ev", 5);
  e9.BindPriority(record(log, "e9:-2"), "Ev", -2);
  GlobalBind(record(log, "g:0"), "Ev");
  Settle();
  triggerAndWait("Ev");
  auto runs = log.get();
  ASSERT_EQ(runs.size(), 6u);
  auto pos = [&](const std::string& s) {
    return std::find(runs.begin(), runs.end(), s) - runs.begin();
  };
  for (auto pre : {"e4:+1", "e9:+5"}) {
    for (auto zero : {"e9:0", "g:0"}) EXPECT_LT(pos(pre), pos(zero));
  }
  for (auto zero : {"e9:0", "g:0"}) {
    for (auto neg : {"e4:-1", "e9:-2"}) EXPECT_LT(pos(zero), pos(neg));
  }
}

TEST_F(BusTest, MissingPriorityLevelsAreSkipped) {
  Log log;
  CID e = NewPlainEntity();
  e.BindPriority(record(log, "-2"), "Ev", -2);
  e.Bind(record(log, "0"), "Ev");
  e.BindPriority(record(log, "2"), "Ev", 2);
  Settle();
  triggerAndWait("Ev");
  EXPECT_EQ(log.get(), (std::vector<std::string>{"2", "0", "-2"}));
}

// Within one entity the positive priorities run from the highest down and
// the negative ones from -1 down, whether the whole event is triggered or only
// the entity.
TEST_F(BusTest, PrioritiesOfOneEntityRunHighestFirst) {
  Log log;
  CID e = NewPlainEntity();
  e.BindPriority(record(log, "-1"), "Ev", -1);
  e.BindPriority(record(log, "2"), "Ev", 2);
  e.BindPriority(record(log, "-3"), "Ev", -3);
  e.Bind(record(log, "0"), "Ev");
  e.BindPriority(record(log, "5"), "Ev", 5);
  Settle();
  const std::vector<std::string> order{"5", "2", "0", "-1", "-3"};
  triggerAndWait("Ev");
  EXPECT_EQ(log.get(), order);

  Log own;
  for (std::int64_t pr : {-3, -1, 0, 2, 5}) {
    e.BindPriority(record(own, std::to_string(pr)), "Own", pr);
  }
  Settle();
  e.Trigger("Own");
  ASSERT_TRUE(Eventually([&] { return own.get().size() == order.size(); }));
  EXPECT_EQ(own.get(), order);
}

TEST_F(BusTest, OutOfRangePriorityIsRefused) {
  Log log;
  CID e = NewPlainEntity();
  e.BindPriority(record(log, "33"), "Ev", 33);
  e.BindPriority(record(log, "-33"), "Ev", -33);
  Settle();
  triggerAndWait("Ev");
  EXPECT_TRUE(log.get().empty());
}

TEST_F(BusTest, EntityTriggerRunsOnlyThatEntity) {
  Log log;
  CID e1 = NewPlainEntity(), e2 = NewPlainEntity();
  e1.Bind(record(log, "e1"), "Ev");
  e2.Bind(record(log, "e2"), "Ev");
  GlobalBind(record(log, "g"), "Ev");
  Settle();
  // An entity trigger has no done signal: the entity's own handler at a lower
  // priority is the marker that its walk is over.
  task::Done walked;
  e1.BindPriority(
      [&](CID, const std::any&) {
        walked.Fire();
        return ResultKeep;
      },
      "Ev", -1);
  Settle();
  e1.Trigger("Ev");
  walked.Wait();
  EXPECT_EQ(log.get(), std::vector<std::string>{"e1"});
}

// One trigger walks the entities one after another: all handlers of one
// entity (its lists in priority order) return before the next entity's start,
// while the handlers of one list do run together.
TEST_F(BusTest, OneTriggerRunsEntitiesOneAfterAnother) {
  std::mutex mu;
  std::vector<std::string> passLog;  // "<id>:<priority>" in the order handlers start
  std::map<std::int64_t, int> inFlight;
  int overlaps = 0;
  std::atomic<int> pairsTogether{0};
  auto handler = [&](std::int64_t priority, std::shared_ptr<std::atomic<int>> listStarted) {
    return [&, priority, listStarted](CID id, const std::any&) {
      {
        std::lock_guard l(mu);
        for (const auto& [other, n] : inFlight) overlaps += other != id && n > 0;
        ++inFlight[id];
        passLog.push_back(id.String() + ":" + std::to_string(priority));
      }
      // Stay in flight until the list's other handler started: a walk that
      // overlapped entities would be seen.
      listStarted->fetch_add(1);
      if (Eventually([&] { return listStarted->load() >= 2; }, std::chrono::seconds(5))) {
        pairsTogether++;
      }
      std::lock_guard l(mu);
      --inFlight[id];
      return ResultKeep;
    };
  };
  constexpr int kEntities = 4;
  for (int i = 0; i < kEntities; ++i) {
    CID e = NewPlainEntity();
    for (std::int64_t p : {2, 1, 0, -1}) {
      auto started = std::make_shared<std::atomic<int>>(0);
      e.BindPriority(handler(p, started), "Ev", p);
      e.BindPriority(handler(p, started), "Ev", p);
    }
  }
  Settle();
  triggerAndWait("Ev");
  EXPECT_EQ(overlaps, 0);
  EXPECT_EQ(pairsTogether.load(), kEntities * 4 * 2);
  // In the positive and negative passes each entity's levels come together.
  ASSERT_EQ(passLog.size(), std::size_t{kEntities * 4 * 2});
  const struct {
    int from, to, levels;  // the pass's entries and each entity's levels in it
  } passes[] = {{0, 4 * kEntities, 2}, {6 * kEntities, 8 * kEntities, 1}};
  for (const auto& [from, to, levels] : passes) {
    for (int start = from; start < to; start += 2 * levels) {
      const std::string id = passLog[start].substr(0, passLog[start].find(':'));
      for (int k = start; k < start + 2 * levels; ++k) {
        EXPECT_EQ(passLog[k].substr(0, passLog[k].find(':')), id) << "entry " << k;
      }
    }
  }
}

TEST_F(BusTest, DroppedEntitiesAreSkipped) {
  Log log;
  CID e1 = NewPlainEntity(), e2 = NewPlainEntity();
  e1.Bind(record(log, "e1"), "Ev");
  e2.Bind(record(log, "e2"), "Ev");
  GlobalBind(record(log, "g"), "Ev");
  Settle();
  DropEntity(e1);
  triggerAndWait("Ev");
  auto runs = log.get();
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(runs, (std::vector<std::string>{"e2", "g"}));
}

TEST_F(BusTest, DroppedAndResetIdsAreSkippedAmongManyEntities) {
  Log log;
  for (int i = 0; i < 3100; ++i) NewPlainEntity();
  // Ids at both ends of the ranges the entity list grows by.
  const std::vector<CID> bound = {1, 1024, 1025, 3072, 3073, 3100};
  for (CID id : bound) id.Bind(record(log, id.String()), "Ev");
  Settle();
  DropEntity(1024);
  DropEntity(3073);
  triggerAndWait("Ev");
  auto runs = log.get();
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(runs, (std::vector<std::string>{"1", "1025", "3072", "3100"}));

  // A new scene's list is short again: the old bindings of higher ids find nothing.
  log.runs.clear();
  ResetEntities();
  NewPlainEntity();
  NewPlainEntity();
  triggerAndWait("Ev");
  EXPECT_EQ(log.get(), std::vector<std::string>{"1"});
}

TEST_F(BusTest, UnbindSelfEmptiesItsOwnSlotAmongHoles) {
  Log log;
  std::atomic<int> round{0};
  CID e = NewPlainEntity();
  // Slot i's handler unbinds itself in round unbindIn[i].
  const int unbindIn[] = {3, 1, 2, 1};
  for (int i = 0; i < 4; ++i) {
    e.Bind(
        [&log, &round, i, when = unbindIn[i]](CID, const std::any&) {
          log.add("s" + std::to_string(i));
          return round.load() == when ? ResultUnbindSelf : ResultKeep;
        },
        "Ev");
  }
  Settle();
  const std::vector<std::vector<std::string>> runsPerRound = {
      {"s0", "s1", "s2", "s3"},
      {"s0", "s2"},  // holes at 1 and at the end
      {"s0"},        // a single handler left
      {},
  };
  for (const auto& want : runsPerRound) {
    ++round;
    log.runs.clear();
    triggerAndWait("Ev");
    Settle();
    auto runs = log.get();
    std::sort(runs.begin(), runs.end());
    EXPECT_EQ(runs, want) << "round " << round.load();
  }
}

// A handler's result code acts on its own bindings only: another entity's
// handler and a global one for the same event run on in every case.
TEST_F(BusTest, ResultCodes) {
  struct Case {
    const char* what;
    std::int64_t code;
    std::int64_t priority;
    std::vector<std::string> secondRun;  // sorted handlers of e that run on the 2nd trigger
  };
  const Case cases[] = {
      {"keep", ResultKeep, 0, {"other0", "otherEvent?", "x"}},
      {"unbind self at 0", ResultUnbindSelf, 0, {"other0", "otherEvent?"}},
      {"unbind self at -1", ResultUnbindSelf, -1, {"other0", "otherEvent?"}},
      {"unbind event", ResultUnbindEvent, 0, {"otherEvent?"}},
      {"unknown code keeps", 9, 0, {"other0", "otherEvent?", "x"}},
  };
  for (const auto& c : cases) {
    ResetBus();
    ResetEntities();
    Log log;
    CID e = NewPlainEntity();
    e.BindPriority(record(log, "x", c.code), "Ev", c.priority);
    e.Bind(record(log, "other0"), "Ev");
    e.Bind(record(log, "otherEvent?"), "Other");
    NewPlainEntity().Bind(record(log, "bystander"), "Ev");
    GlobalBind(record(log, "global"), "Ev");
    Settle();
    triggerAndWait("Ev");
    Settle();
    log.runs.clear();
    triggerAndWait("Ev");
    triggerAndWait("Other");
    auto runs = log.get();
    auto want = c.secondRun;
    want.insert(want.end(), {"bystander", "global"});
    std::sort(runs.begin(), runs.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(runs, want) << c.what;
  }
}

TEST_F(BusTest, GlobalUnbindEventRemovesEveryBindingOfTheEvent) {
  Log log;
  CID e = NewPlainEntity();
  e.Bind(record(log, "e"), "Ev");
  GlobalBind(record(log, "g", ResultUnbindEvent), "Ev");
  GlobalBind(record(log, "keep"), "Other");
  Settle();
  triggerAndWait("Ev");
  Settle();
  log.runs.clear();
  triggerAndWait("Ev");
  triggerAndWait("Other");
  EXPECT_EQ(log.get(), std::vector<std::string>{"keep"});
}

TEST_F(BusTest, SlotsAreReusedFirstEmptyFirst) {
  Bus bus;
  bindableList& l = bus.getBindableList({{"Ev", 1}, 0});
  auto fn = [](CID, const std::any&) { return ResultKeep; };
  EXPECT_EQ(l.storeBindable(fn), 0);
  EXPECT_EQ(l.storeBindable(fn), 1);
  EXPECT_EQ(l.storeBindable(fn), 2);
  l.removeAt(1);
  EXPECT_EQ(l.nextEmpty, 1);
  EXPECT_EQ(l.storeBindable(fn), 1);
  EXPECT_EQ(l.nextEmpty, 3);
  l.removeAt(10);  // beyond the list: ignored
  EXPECT_EQ(l.sl.size(), 3u);

  bus.getBindableList({{"Ev", 2}, 2});
  const auto* store = &bus.stores("Ev")->at(2);
  EXPECT_EQ(store->highIndex, 2);
  EXPECT_EQ(store->list(1), nullptr);
}

TEST_F(BusTest, SameHandlerTwiceRunsTwice) {
  std::atomic<int> runs{0};
  Bindable fn = [&](CID, const std::any&) {
    runs++;
    return ResultKeep;
  };
  GlobalBind(fn, "Ev");
  GlobalBind(fn, "Ev");
  Settle();
  triggerAndWait("Ev");
  EXPECT_EQ(runs.load(), 2);
}

TEST_F(BusTest, UnbindAllScopes) {
  Log log;
  CID e5 = NewPlainEntity(), e6 = NewPlainEntity();
  e5.Bind(record(log, "e5a"), "A");
  e5.Bind(record(log, "e5b"), "B");
  e6.Bind(record(log, "e6a"), "A");
  GlobalBind(record(log, "ga"), "A");
  // Within one batch the worker applies unbinds before binds, so an unbind
  // requested together with the binds would find nothing yet.
  Settle();
  e5.UnbindAll();
  Settle();
  triggerAndWait("A");
  triggerAndWait("B");
  auto runs = log.get();
  std::sort(runs.begin(), runs.end());
  EXPECT_EQ(runs, (std::vector<std::string>{"e6a", "ga"}));

  log.runs.clear();
  UnbindAll({{"A", 0}, 0});
  Settle();
  triggerAndWait("A");
  EXPECT_TRUE(log.get().empty());
}

TEST_F(BusTest, UnbindAllAndRebindReplacesEverything) {
  Log log;
  CID e = NewPlainEntity();
  e.Bind(record(log, "old-A"), "A");
  e.BindPriority(record(log, "old-C"), "C", -1);
  Settle();
  e.UnbindAllAndRebind({record(log, "f"), record(log, "g")}, {"A", "B"});
  Settle();
  triggerAndWait("A");
  triggerAndWait("B");
  triggerAndWait("C");
  EXPECT_EQ(log.get(), (std::vector<std::string>{"f", "g"}));

  // More handlers than names: the pairs that exist are bound, the worker lives.
  log.runs.clear();
  e.UnbindAllAndRebind({record(log, "h"), record(log, "i")}, {"A"});
  Settle();
  triggerAndWait("A");
  triggerAndWait("B");
  EXPECT_EQ(log.get(), std::vector<std::string>{"h"});

  BindingSet set;
  set.Set("s", {{{"X", record(log, "x")}}, {{"Y", record(log, "y")}}});
  log.runs.clear();
  e.RebindMapping(*set.Get("s"));
  Settle();
  triggerAndWait("X");
  triggerAndWait("Y");
  triggerAndWait("A");
  EXPECT_EQ(log.get(), (std::vector<std::string>{"x", "y"}));
}

TEST_F(BusTest, HandlersOfOneListRunTogether) {
  task::Done firstStarted;
  std::atomic<bool> secondSawFirst{false};
  CID e = NewPlainEntity();
  // Whichever starts first waits for the other: only concurrent running ends.
  std::atomic<int> started{0};
  auto h = [&](CID, const std::any&) {
    started++;
    for (int i = 0; i < 10000 && started.load() < 2; ++i) std::this_thread::sleep_for(1ms);
    if (started.load() == 2) secondSawFirst = true;
    return ResultKeep;
  };
  e.Bind(h, "Ev");
  e.Bind(h, "Ev");
  Settle();
  triggerAndWait("Ev");
  EXPECT_TRUE(secondSawFirst.load());
}

TEST_F(BusTest, PayloadReachesHandlers) {
  std::atomic<std::int64_t> got{-1};
  GlobalBind(
      [&](CID, const std::any& p) {
        if (auto* v = std::any_cast<std::int64_t>(&p)) got = *v;
        return ResultKeep;
      },
      "EnterFrame");
  Settle();
  triggerAndWait("EnterFrame", std::int64_t{42});
  EXPECT_EQ(got.load(), 42);
}

TEST_F(BusTest, TriggerBackOnUnboundNameSignalsAtOnce) {
  auto done = CurrentBus()->TriggerBack("Nothing");
  EXPECT_EQ(done->Recv(), true);
}

TEST_F(BusTest, EntityTriggerUsesTheBusOfTheCall) {
  Log log;
  CID e = NewPlainEntity();
  e.Bind(record(log, "old scene"), "Ev");
  Settle();
  // Hold the trigger's task back until the next scene is set up.
  task::Done parked, release;
  SetEntityTriggerStartHook([&] {
    parked.Fire();
    release.Wait();
  });
  e.Trigger("Ev");
  parked.Wait();
  SetEntityTriggerStartHook(nullptr);
  ResetBus();
  ResetEntities();
  CID e2 = NewPlainEntity();
  ASSERT_EQ(e2, e);
  e2.Bind(record(log, "new scene"), "Ev");
  Settle();
  release.Fire();
  // The old bus still binds id 1, and id 1 is live again: the trigger runs
  // the old scene's handler, never the new one's.
  ASSERT_TRUE(Eventually([&] { return !log.get().empty(); }));
  EXPECT_EQ(log.get(), std::vector<std::string>{"old scene"});
}

TEST_F(BusTest, ManyConcurrentTriggersAndBinds) {
  constexpr int kTasks = 8, kPerTask = 50;
  std::atomic<int> runs{0};
  // Runs of each handler (task t's i-th at t * kPerTask + i).
  std::array<std::atomic<int>, kTasks * kPerTask> runsOf{};
  std::vector<CID> ids;
  for (int i = 0; i < 20; ++i) ids.push_back(NewPlainEntity());
  task::WaitGroup wg;
  wg.Add(kTasks);
  for (int t = 0; t < kTasks; ++t) {
    task::Spawn([&, t] {
      for (int i = 0; i < kPerTask; ++i) {
        ids[(t * kPerTask + i) % ids.size()].Bind(
            [&runs, &runsOf, i, k = t * kPerTask + i](CID, const std::any&) {
              runs++;
              runsOf[k]++;
              return i % 2 ? ResultUnbindSelf : ResultKeep;
            },
            "Ev");
        CurrentBus()->TriggerBack("Ev")->Recv();
      }
      wg.Done();
    });
  }
  wg.Wait();
  Settle();
  EXPECT_GT(runs.load(), 0);
  // Two more triggers: the second reaches exactly the handlers that the first
  // ran and that kept their binding, each once. (Which handlers stay bound
  // after the storm is not fixed: one bound after the last trigger of the
  // storm runs for the first time in the first of these.)
  auto ranInOneTrigger = [&] {
    for (auto& n : runsOf) n = 0;
    triggerAndWait("Ev");
    Settle();
    std::vector<int> ran;
    for (int k = 0; k < kTasks * kPerTask; ++k) {
      EXPECT_LE(runsOf[k].load(), 1) << "handler " << k;
      if (runsOf[k].load() > 0) ran.push_back(k);
    }
    return ran;
  };
  const std::vector<int> first = ranInOneTrigger();
  std::vector<int> kept;
  for (int k : first) {
    if (k % kPerTask % 2 == 0) kept.push_back(k);
  }
  EXPECT_FALSE(kept.empty());
  EXPECT_EQ(ranInOneTrigger(), kept);
}

}  // namespace
}  // namespace vorn::event
