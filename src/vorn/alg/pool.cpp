#include "vorn/alg/pool.h"

#include <mutex>

namespace vorn::alg {

namespace {

// The heap memory under the pool, counting what it holds. Used only under
// the pool's lock.
class heldMemory final : public std::pmr::memory_resource {
 public:
  std::size_t Held() const { return held_; }

 private:
  void* do_allocate(std::size_t n, std::size_t align) override {
    void* p = std::pmr::new_delete_resource()->allocate(n, align);
    held_ += n;
    return p;
  }
  void do_deallocate(void* p, std::size_t n, std::size_t align) override {
    std::pmr::new_delete_resource()->deallocate(p, n, align);
    held_ -= n;
  }
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    return this == &o;
  }

  std::size_t held_ = 0;
};

// A pool resource behind a lock, counting the bytes it has out. Under
// AddressSanitizer every request goes straight to the heap.
class keptPool final : public std::pmr::memory_resource {
 public:
  std::size_t InUse() const {
    std::lock_guard l(mu_);
    return inUse_;
  }
  std::size_t Held() const {
    std::lock_guard l(mu_);
    return heap_.Held();
  }

 private:
  void* do_allocate(std::size_t n, std::size_t align) override {
    std::lock_guard l(mu_);
    void* p = pool_.allocate(n, align);
    inUse_ += n;
    return p;
  }
  void do_deallocate(void* p, std::size_t n, std::size_t align) override {
    std::lock_guard l(mu_);
    pool_.deallocate(p, n, align);
    inUse_ -= n;
  }
  bool do_is_equal(const std::pmr::memory_resource& o) const noexcept override {
    return this == &o;
  }

  mutable std::mutex mu_;
  heldMemory heap_;
#if defined(__SANITIZE_ADDRESS__)
  std::pmr::memory_resource& pool_ = heap_;
#else
  std::pmr::unsynchronized_pool_resource pool_{&heap_};
#endif
  std::size_t inUse_ = 0;
};

// Never destroyed: pool objects may outlive static destruction.
keptPool& pool() {
  static auto* p = new keptPool;
  return *p;
}

}  // namespace

std::pmr::memory_resource* KeptPool() {
  return &pool();
}

std::size_t KeptPoolInUse() {
  return pool().InUse();
}

std::size_t KeptPoolHeld() {
  return pool().Held();
}

}  // namespace vorn::alg
