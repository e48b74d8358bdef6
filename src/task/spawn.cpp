#include "task/spawn.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "task/park.h"

namespace task {
namespace {

constexpr auto kIdleRetire = std::chrono::seconds(20);

// A worker's hand-off record. Spawn hands a job straight to the most recently
// idled worker (its stack and caches are still warm), so no shared condition
// variable is contended. Records belong to the pool and are never freed: a
// retiring thread leaves its record for the next thread, so a waker never
// touches a record that is gone.
struct Worker {
  static constexpr std::uint32_t kWaiting = 0;  // no job; polling or about to park
  static constexpr std::uint32_t kParked = 1;   // no job; parked on `state`
  static constexpr std::uint32_t kHanded = 2;   // `job` holds the next job
  std::atomic<std::uint32_t> state{kWaiting};
  Fn job;

  // Publishes the job written to `job`; wakes the worker only if it parked.
  void hand() {
    if (state.exchange(kHanded, std::memory_order_acq_rel) == kParked) detail::Unpark(state, 1);
  }
  // Waits for a job for about d (for ever when d is negative); false when
  // none came.
  bool await(std::chrono::nanoseconds d) {
    std::uint32_t expected = kWaiting;
    if (state.compare_exchange_strong(expected, kParked, std::memory_order_acq_rel)) {
      const auto end = std::chrono::steady_clock::now() + d;
      for (;;) {
        const auto left = std::chrono::nanoseconds(end - std::chrono::steady_clock::now());
        if (d.count() >= 0 && left.count() <= 0) {
          // Leave the parked state unless a job came just now.
          expected = kParked;
          if (state.compare_exchange_strong(expected, kWaiting, std::memory_order_acq_rel)) {
            return false;
          }
          break;
        }
        detail::ParkWhile(state, kParked, d.count() >= 0 ? left : std::chrono::nanoseconds(-1));
        if (state.load(std::memory_order_acquire) == kHanded) break;
      }
    }
    state.store(kWaiting, std::memory_order_relaxed);
    return true;
  }
};

class Pool {
 public:
  void submit(Fn fn) {
    std::unique_lock lock(mu_);
    if (!idle_.empty()) {
      Worker* w = idle_.back();
      idle_.pop_back();
      lock.unlock();
      w->job = std::move(fn);
      w->hand();
      return;
    }
    ++threads_;
    Worker* w;
    if (!spare_.empty()) {
      w = spare_.back();
      spare_.pop_back();
    } else {
      w = all_.emplace_back(new Worker);
    }
    lock.unlock();
    std::thread([this, w, first = std::move(fn)]() mutable {
      work(*w, std::move(first));
    }).detach();
  }

  std::size_t threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }

 private:
  void work(Worker& self, Fn first) {
    first();
    first = nullptr;
    for (;;) {
      {
        std::lock_guard lock(mu_);
        idle_.push_back(&self);
      }
      if (!self.await(kIdleRetire)) {
        std::unique_lock lock(mu_);
        auto it = std::find(idle_.begin(), idle_.end(), &self);
        if (it != idle_.end()) {
          idle_.erase(it);
          spare_.push_back(&self);
          --threads_;
          return;
        }
        // A job is being handed over just as the wait timed out: take it.
        lock.unlock();
        self.await(std::chrono::nanoseconds(-1));
      }
      self.job();
      self.job = nullptr;  // destroy captures before parking again
    }
  }

  std::mutex mu_;
  std::vector<Worker*> idle_;
  std::vector<Worker*> spare_;  // records of retired threads
  std::vector<Worker*> all_;    // every record, never freed
  std::size_t threads_ = 0;
};

Pool& pool() {
  // Never destroyed: detached workers may still touch it at process exit.
  static Pool* p = new Pool();
  return *p;
}

}  // namespace

void Spawn(Fn fn) {
  pool().submit(std::move(fn));
}

std::size_t PoolThreads() {
  return pool().threads();
}

}  // namespace task
