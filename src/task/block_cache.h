// BlockAllocator: an allocator for objects that are made and dropped by the
// thousand every frame, for std::allocate_shared; MakeCached makes a shared
// object with it.
//
//   auto p = task::MakeCached<Box>(args...);
//
// Blocks go back to a small cache of the thread that frees them (for a
// shared object: the thread that drops the last reference), and the next
// object of the same block size made on that thread takes one from there
// instead of the heap. A block is cached only once it is freed, so nothing
// can still read it; each cache is the thread's own, so no two threads touch
// one. A thread keeps at most a few dozen blocks of a size and frees them when
// it ends.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace task {
namespace detail {

template <std::size_t Size>
class blockCache {
 public:
  static void* take() { return state.n > 0 ? state.blocks[--state.n] : ::operator new(Size); }

  static void give(void* b) {
    if (state.n == kKeep || state.closed) {
      ::operator delete(b);
      return;
    }
    if (!state.armed) arm();
    state.blocks[state.n++] = b;
  }

 private:
  // Enough for the objects a frame replaces in a burst; the rest go back to
  // the heap.
  static constexpr std::size_t kKeep = 64;

  // Plain data, so that it stays usable to the thread's very end (blocks may
  // be freed while other thread-local objects are destroyed).
  struct cache {
    void* blocks[kKeep];
    std::size_t n;
    bool armed;   // the thread's cleanup is registered
    bool closed;  // the thread is ending: blocks go straight back to the heap
  };
  static inline thread_local cache state{};

  struct closer {
    ~closer() {
      while (state.n > 0) ::operator delete(state.blocks[--state.n]);
      state.closed = true;
    }
  };

  // Registers the cleanup that empties this thread's cache when it ends.
  [[gnu::noinline]] static void arm() {
    thread_local closer c;
    (void)c;
    state.armed = true;
  }
};

}  // namespace detail

template <class T>
struct BlockAllocator {
  using value_type = T;

  BlockAllocator() = default;
  // Implicit, as allocator rebinding expects.
  template <class U>
  BlockAllocator(const BlockAllocator<U>&) {}

  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= alignof(std::max_align_t), "blocks are heap-aligned only");
    if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
    return static_cast<T*>(detail::blockCache<blockSize>::take());
  }
  void deallocate(T* p, std::size_t n) {
    if (n != 1) {
      ::operator delete(p);
      return;
    }
    detail::blockCache<blockSize>::give(p);
  }

  template <class U>
  bool operator==(const BlockAllocator<U>&) const {
    return true;
  }

 private:
  // Sizes rounded up to the heap's alignment share a cache.
  static constexpr std::size_t blockSize = (sizeof(T) + alignof(std::max_align_t) - 1) /
                                           alignof(std::max_align_t) * alignof(std::max_align_t);
};

// std::make_shared with its block (object and reference counts) taken from
// the thread's cache.
template <class T, class... Args>
std::shared_ptr<T> MakeCached(Args&&... args) {
  return std::allocate_shared<T>(BlockAllocator<std::remove_cv_t<T>>(),
                                 std::forward<Args>(args)...);
}

}  // namespace task
