// The kept pool: memory for the small objects a level makes by the ten
// thousand (the tiles, their copies of catalogue pictures and the positions
// of those copies), which stays with the process when they are freed.
//
//   auto s = alg::MakeKept<Sprite>(x, y, img);   // a shared_ptr like make_shared's
//
// The scene change hands the heap's freed pages back to the system, and the
// next level's build then pays a page fault for every fresh page it writes:
// on a virtual machine that is tens of microseconds a page, most of a cold
// level build. Freed pool memory instead goes back to the pool, so the next
// level reuses pages already in place. The pool holds as much as the most
// its objects ever took at once and never grows beyond it.
//
// Any task may make and free pool objects (one short lock). Under
// AddressSanitizer the pool hands out ordinary heap memory, so the sanitizer
// sees each object on its own.
#pragma once

#include <cstddef>
#include <memory>
#include <memory_resource>
#include <utility>

namespace vorn::alg {

// The pool's memory resource; lives for the process.
std::pmr::memory_resource* KeptPool();

// Bytes of pool memory given out and not yet freed.
std::size_t KeptPoolInUse();
// Bytes the pool holds from the heap (in use or kept for reuse).
std::size_t KeptPoolHeld();

// std::make_shared with the object and its count in pool memory.
template <class T, class... A>
std::shared_ptr<T> MakeKept(A&&... a) {
  return std::allocate_shared<T>(std::pmr::polymorphic_allocator<T>(KeptPool()),
                                 std::forward<A>(a)...);
}

}  // namespace vorn::alg
