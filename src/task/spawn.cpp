#include "task/spawn.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace task {
namespace {

constexpr auto kIdleRetire = std::chrono::seconds(20);

class Pool {
 public:
  void submit(Fn fn) {
    std::unique_lock lock(mu_);
    jobs_.push_back(std::move(fn));
    if (idle_ > 0) {
      // Hand the job to a sleeping worker; the token keeps the wake-up from
      // being mistaken for a retirement timeout.
      --idle_;
      ++tokens_;
      cv_.notify_one();
      return;
    }
    ++threads_;
    lock.unlock();
    std::thread([this] { work(); }).detach();
  }

  std::size_t threads() {
    std::lock_guard lock(mu_);
    return threads_;
  }

 private:
  void work() {
    std::unique_lock lock(mu_);
    for (;;) {
      while (jobs_.empty()) {
        ++idle_;
        if (!cv_.wait_for(lock, kIdleRetire, [this] { return tokens_ > 0; })) {
          --idle_;
          --threads_;
          return;
        }
        --tokens_;
      }
      Fn fn = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      fn();
      fn = nullptr;  // destroy captures outside the lock
      lock.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Fn> jobs_;
  std::size_t idle_ = 0;
  std::size_t tokens_ = 0;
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
