// Internal to the event package: shared between the binding and trigger sides.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "task/rwlock.h"
#include "vorn/event/bus.h"

namespace vorn::event {

// The bus's read-write lock: triggers read, the worker and ResetBus write.
task::RWLock& BusMutex();
// Whether id names an entity of the current scene's list that was not
// dropped (as E() != nullptr), without taking the entity list's lock.
bool entityLive(CID id);
// Queues the single unbind of slot index in the list opt names. With `who`,
// the slot is emptied only while it still holds that handler: a handler that
// asks to leave in the frame its binding was replaced must not take the
// replacement with it.
void requestUnbind(const BindingOption& opt, std::int64_t index,
                   std::shared_ptr<const Bindable> who = nullptr);

// Test hooks that make the order of requests, resets and trigger tasks
// deterministic. Nothing in the engine calls them.
//
// HoldWorker returns once the worker is between passes and keeps it there:
// requests queue up until ReleaseWorker, after which the worker applies
// everything queued in one pass, queue by queue. Settle waits meanwhile.
void HoldWorker();
void ReleaseWorker();
// When set, hook runs first on the task of every entity trigger (Trigger of
// CID), before the walk looks at any bus; nullptr removes it.
void SetEntityTriggerStartHook(std::function<void()> hook);

}  // namespace vorn::event
