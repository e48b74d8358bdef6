// SharedSlot: a shared_ptr that tasks load and store whole.
//
// std::atomic<std::shared_ptr<T>> of g++ 12 releases its internal lock with
// relaxed ordering after a load, which ThreadSanitizer rightly reports as a
// race with a later store. This slot guards the pointer with a short
// spinlock held only to copy or swap it.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace task {

template <class T>
class SharedSlot {
 public:
  SharedSlot() = default;
  explicit SharedSlot(std::shared_ptr<T> p) : p_(std::move(p)) {}
  SharedSlot(const SharedSlot&) = delete;
  SharedSlot& operator=(const SharedSlot&) = delete;

  std::shared_ptr<T> load() const {
    lock();
    std::shared_ptr<T> p = p_;
    unlock();
    return p;
  }

  // True when the slot holds no pointer; copies nothing.
  bool empty() const {
    lock();
    const bool none = p_ == nullptr;
    unlock();
    return none;
  }

  // Calls f with the pointee (which must not be null) under the slot's lock,
  // without copying the pointer. f must be short and must not touch the slot.
  template <class F>
  auto With(F&& f) const {
    lock();
    struct Unlock {
      const SharedSlot* s;
      ~Unlock() { s->unlock(); }
    } unlockAtEnd{this};
    return f(*p_);
  }

  void store(std::shared_ptr<T> p) {
    lock();
    p_.swap(p);
    unlock();
    // The old value is released here, outside the lock.
  }

 private:
  void lock() const {
    while (busy_.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() const { busy_.store(false, std::memory_order_release); }

  mutable std::atomic<bool> busy_{false};
  std::shared_ptr<T> p_;
};

}  // namespace task
