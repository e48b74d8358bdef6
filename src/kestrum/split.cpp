/*
 * Supplies the process-wide split lock, a function-local static made on first call.
 */
#include <mutex>

#include "kestrum/rtree.h"

namespace kestrum {

std::mutex& SplitMutex() {
  static std::mutex mu;
  return mu;
}

}  // namespace kestrum
