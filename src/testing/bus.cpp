/*
 * Starts the bus worker task at most once per process with call_once, and makes fresh plain
 * entities.
 */
#include "testing/bus.h"

#include <memory>
#include <mutex>

#include "task/spawn.h"

namespace testing_support {

void StartBusWorker() {
  static std::once_flag once;
  std::call_once(once, [] { task::Spawn(vorn::event::ResolvePending); });
}

vorn::event::CID NewPlainEntity() {
  return std::make_shared<PlainEntity>()->Init();
}

}  // namespace testing_support
