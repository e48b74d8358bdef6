// A writer-preferring read-write lock.
//
// Once a writer waits, readers that arrive later wait behind it, so a steady
// stream of readers cannot starve a writer (glibc's std::shared_mutex can).
// Meets the Lockable and SharedLockable requirements: use it with
// std::unique_lock / std::shared_lock.
#pragma once

#include <condition_variable>
#include <mutex>
#include <shared_mutex>

namespace task {

class RWLock {
 public:
  void lock() {
    std::unique_lock l(mu_);
    ++writersWaiting_;
    writerCv_.wait(l, [this] { return !writer_ && readers_ == 0; });
    --writersWaiting_;
    writer_ = true;
  }
  void unlock() {
    {
      std::lock_guard l(mu_);
      writer_ = false;
    }
    writerCv_.notify_one();
    readerCv_.notify_all();
  }
  bool try_lock() {
    std::lock_guard l(mu_);
    if (writer_ || readers_ > 0) return false;
    writer_ = true;
    return true;
  }
  void lock_shared() {
    std::unique_lock l(mu_);
    readerCv_.wait(l, [this] { return !writer_ && writersWaiting_ == 0; });
    ++readers_;
  }
  void unlock_shared() {
    bool wake;
    {
      std::lock_guard l(mu_);
      wake = --readers_ == 0 && writersWaiting_ > 0;
    }
    if (wake) writerCv_.notify_one();
  }
  bool try_lock_shared() {
    std::lock_guard l(mu_);
    if (writer_ || writersWaiting_ > 0) return false;
    ++readers_;
    return true;
  }

 private:
  std::mutex mu_;
  std::condition_variable readerCv_;
  std::condition_variable writerCv_;
  int readers_ = 0;
  int writersWaiting_ = 0;
  bool writer_ = false;
};

}  // namespace task
