#include "vorn/alg/pool.h"

#include <mutex>

namespace vorn::alg {

namespace {

// A pool resource behind a lock, counting the bytes it has out.
class keptPool final : public std::pmr::memory_resource {
 public:
  std::size_t InUse() const {
    std::lock_guard l(mu_);
    return inUse_;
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
#if defined(__SANITIZE_ADDRESS__)
  struct direct {
    void* allocate(std::size_t n, std::size_t a) {
      return std::pmr::new_delete_resource()->allocate(n, a);
    }
    void deallocate(void* p, std::size_t n, std::size_t a) {
      std::pmr::new_delete_resource()->deallocate(p, n, a);
    }
  } pool_;
#else
  std::pmr::unsynchronized_pool_resource pool_;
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

}  // namespace vorn::alg
