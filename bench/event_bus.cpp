// bench-deps: vorn_event task vorn_dlog
// The event bus and the task toolkit on their hot paths, each beside the
// plain alternative measured in the same run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"

namespace {

using namespace vorn;

// A minimal entity: Init registers it through NextID(shared_from_this()), so it must already be
// owned by a shared_ptr when Init runs, as make_shared gives here.
struct Thing : event::Entity {
  event::CID Init() override { return event::NextID(shared_from_this()); }
};

void startWorker() {
  static std::once_flag once;
  // call_once starts a single ResolvePending task for the whole process, however many benchmarks
  // call setupFrame.
  std::call_once(once, [] { task::Spawn(event::ResolvePending); });
}

// 500 entities with one trivial "EnterFrame" handler each.
void setupFrame(std::atomic<std::int64_t>& sink) {
  startWorker();
  // Clearing bus and entities first means each run starts with exactly the 500 bindings below and
  // none left from an earlier benchmark.
  event::ResetBus();
  event::ResetEntities();
  for (int i = 0; i < 500; ++i) {
    event::CID id = std::make_shared<Thing>()->Init();
    // Each handler counts one call in sink and returns ResultKeep, so the binding stays for every
    // later frame.
    id.Bind(
        [&sink](event::CID, const std::any&) {
          sink.fetch_add(1, std::memory_order_relaxed);
          return event::ResultKeep;
        },
        "EnterFrame");
  }
  // Waiting here keeps the binds' resolution out of the timed loop.
  event::Settle();
}

void BM_TriggerBackEnterFrame500(benchmark::State& state) {
  std::atomic<std::int64_t> sink{0};
  setupFrame(sink);
  std::int64_t frame = 0;
  for (auto _ : state) {
    // Recv returns once every handler has answered, so one iteration is one whole frame of 500
    // calls.
    event::CurrentBus()->TriggerBack("EnterFrame", frame++)->Recv();
  }
  // kIsRate divides the total count by elapsed time, giving handler calls per second.
  state.counters["handlers/s"] =
      benchmark::Counter(static_cast<double>(sink.load()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TriggerBackEnterFrame500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same walk, one std::thread per handler.
void BM_ThreadPerHandler500(benchmark::State& state) {
  std::atomic<std::int64_t> sink{0};
  for (auto _ : state) {
    for (int i = 0; i < 500; ++i) {
      // Each thread is joined before the next starts, matching one handler at a time.
      std::thread([&] { sink.fetch_add(1, std::memory_order_relaxed); }).join();
    }
  }
}
BENCHMARK(BM_ThreadPerHandler500)->Unit(benchmark::kMillisecond)->UseRealTime();

// Empty tasks started in batches of 100 and awaited; time per task.
void BM_SpawnEmpty(benchmark::State& state) {
  for (auto _ : state) {
    task::WaitGroup wg;
    wg.Add(100);
    // Wait returns after all 100 Done calls, so items processed are iterations times 100.
    for (int i = 0; i < 100; ++i) task::Spawn([&wg] { wg.Done(); });
    wg.Wait();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_SpawnEmpty)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ThreadCreateJoin(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<std::thread> ts;
    for (int i = 0; i < 100; ++i) ts.emplace_back([] {});
    for (auto& t : ts) t.join();
  }
  state.SetItemsProcessed(state.iterations() * 100);
}
BENCHMARK(BM_ThreadCreateJoin)->Unit(benchmark::kMicrosecond)->UseRealTime();

// How long a bind waits for the worker while 8 tasks trigger without pause.
void BM_BindLatencyUnderTriggers(benchmark::State& state) {
  std::atomic<std::int64_t> sink{0};
  setupFrame(sink);
  std::atomic<bool> stop{false};
  task::WaitGroup wg;
  wg.Add(8);
  for (int i = 0; i < 8; ++i) {
    // The tasks hold stop and wg by reference, so both must live until wg.Wait below returns.
    task::Spawn([&] {
      while (!stop.load()) event::CurrentBus()->TriggerBack("EnterFrame")->Recv();
      wg.Done();
    });
  }
  std::vector<double> lat;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    event::GlobalBind([](event::CID, const std::any&) { return event::ResultUnbindSelf; }, "Other");
    event::Settle();
    // The timed span includes Settle, not just the bind call.
    lat.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                      .count());
  }
  stop = true;
  wg.Wait();
  std::sort(lat.begin(), lat.end());
  // With 500 iterations, p50 is element 250 and p99 element 495.
  state.counters["p50_ms"] = lat[lat.size() / 2];
  state.counters["p99_ms"] = lat[lat.size() * 99 / 100];
}
BENCHMARK(BM_BindLatencyUnderTriggers)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(500);

void BM_VerbBelowLevel(benchmark::State& state) {
  dlog::SetDebugLevel(dlog::ERROR);
  int i = 0;
  for (auto _ : state) {
    dlog::Verb("Binding ", i, " with name ", "EnterFrame");
    // Incrementing inside DoNotOptimize keeps the loop and counter from being removed.
    benchmark::DoNotOptimize(++i);
  }
}
BENCHMARK(BM_VerbBelowLevel);

}  // namespace

BENCHMARK_MAIN();
