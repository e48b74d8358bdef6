#include "task/spawn.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace task {
namespace {

constexpr auto kIdleRetire = std::chrono::seconds(20);

// Each idle worker parks on a signal of its own; Spawn hands a job straight
// to the most recently idled worker (its stack and caches are still warm), so
// no shared condition variable is contended. (A timed wait on the standard
// library's semaphore here could miss its release and sleep until the next
// timer tick, some milliseconds later.)
struct Worker {
  std::mutex mu;
  std::condition_variable cv;
  bool woken = false;
  Fn job;

  // Notified under the lock: once woken, the worker may run, idle and retire,
  // and its signal goes with it.
  void wake() {
    std::lock_guard lock(mu);
    woken = true;
    cv.notify_one();
  }
  template <class D>
  bool wakeWithin(D d) {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, d, [this] { return woken; })) return false;
    woken = false;
    return true;
  }
  void wakeAtAll() {
    std::unique_lock lock(mu);
    cv.wait(lock, [this] { return woken; });
    woken = false;
  }
};

class Pool {
 public:
  void submit(Fn fn) {
    std::unique_lock lock(mu_);
    if (!idle_.empty()) {
      Worker* w = idle_.back();
      idle_.pop_back();
      w->job = std::move(fn);
      lock.unlock();
      w->wake();
      return;
    }
    ++threads_;
    lock.unlock();
    std::thread([this, first = std::move(fn)]() mutable { work(std::move(first)); }).detach();
  }

  std::size_t threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }

 private:
  void work(Fn first) {
    first();
    first = nullptr;
    Worker self;
    for (;;) {
      {
        std::lock_guard lock(mu_);
        idle_.push_back(&self);
      }
      if (!self.wakeWithin(kIdleRetire)) {
        std::unique_lock lock(mu_);
        auto it = std::find(idle_.begin(), idle_.end(), &self);
        if (it != idle_.end()) {
          idle_.erase(it);
          --threads_;
          return;
        }
        // A job was handed over just as the wait timed out: take it.
        lock.unlock();
        self.wakeAtAll();
      }
      self.job();
      self.job = nullptr;  // destroy captures before parking again
    }
  }

  std::mutex mu_;
  std::vector<Worker*> idle_;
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
