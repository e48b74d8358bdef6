// Internal to the event package: shared between the binding and trigger sides.
#pragma once

#include <cstdint>

#include "task/rwlock.h"
#include "vorn/event/bus.h"

namespace vorn::event {

// The bus's read-write lock: triggers read, the worker and ResetBus write.
task::RWLock& BusMutex();
// Whether id names an entity of the current scene's list that was not
// dropped (as E() != nullptr), without taking the entity list's lock.
bool entityLive(CID id);
// Queues the single unbind of slot index in the list opt names.
void requestUnbind(const BindingOption& opt, std::int64_t index);

}  // namespace vorn::event
