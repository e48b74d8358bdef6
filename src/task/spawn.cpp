#include "task/spawn.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <semaphore>
#include <thread>
#include <vector>

namespace task {
namespace {

constexpr auto kIdleRetire = std::chrono::seconds(20);

// Each idle worker parks on a semaphore of its own; Spawn hands a job straight
// to the most recently idled worker (its stack and caches are still warm), so
// no shared condition variable is contended.
struct Worker {
  std::binary_semaphore wake{0};
  Fn job;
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
      w->wake.release();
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
      if (!self.wake.try_acquire_for(kIdleRetire)) {
        std::unique_lock lock(mu_);
        auto it = std::find(idle_.begin(), idle_.end(), &self);
        if (it != idle_.end()) {
          idle_.erase(it);
          --threads_;
          return;
        }
        // A job was handed over just as the wait timed out: take it.
        lock.unlock();
        self.wake.acquire();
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

void Spawn(Fn fn) { pool().submit(std::move(fn)); }

std::size_t PoolThreads() { return pool().threads(); }

}  // namespace task
