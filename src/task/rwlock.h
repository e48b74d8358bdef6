// A writer-preferring read-write lock.
//
// Once a writer waits, readers that arrive later wait behind it, so a steady
// stream of readers cannot starve a writer (glibc's std::shared_mutex can).
// Readers that meet no writer take it with one atomic operation, so many tasks
// can read at once without contending on a mutex. A task holding it for
// reading must not take it for reading again while a writer may be waiting.
// Meets the Lockable and SharedLockable requirements: use it with
// std::unique_lock / std::shared_lock.
#pragma once

#include <pthread.h>

#include <mutex>
#include <shared_mutex>

namespace task {

class RWLock {
 public:
  RWLock() {
    pthread_rwlockattr_t attr;
    pthread_rwlockattr_init(&attr);
    pthread_rwlockattr_setkind_np(&attr, PTHREAD_RWLOCK_PREFER_WRITER_NONRECURSIVE_NP);
    pthread_rwlock_init(&rw_, &attr);
    pthread_rwlockattr_destroy(&attr);
  }
  ~RWLock() { pthread_rwlock_destroy(&rw_); }
  RWLock(const RWLock&) = delete;
  RWLock& operator=(const RWLock&) = delete;

  void lock() { pthread_rwlock_wrlock(&rw_); }
  void unlock() { pthread_rwlock_unlock(&rw_); }
  bool try_lock() { return pthread_rwlock_trywrlock(&rw_) == 0; }
  void lock_shared() { pthread_rwlock_rdlock(&rw_); }
  void unlock_shared() { pthread_rwlock_unlock(&rw_); }
  bool try_lock_shared() { return pthread_rwlock_tryrdlock(&rw_) == 0; }

 private:
  pthread_rwlock_t rw_;
};

}  // namespace task
