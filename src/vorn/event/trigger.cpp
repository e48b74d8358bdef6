#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "task/shared_slot.h"
#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/event/bus.h"
#include "vorn/event/internal.h"

namespace vorn::event {
namespace {

// The test hook of entity triggers; the flag spares every trigger the slot's
// lock while no hook is set. Never destroyed: trigger tasks may outlive exit.
std::atomic<bool> entityHookSet{false};
task::SharedSlot<const std::function<void()>>& entityHook =
    *new task::SharedSlot<const std::function<void()>>;

void runEntityHook() {
  if (!entityHookSet.load(std::memory_order_acquire)) return;
  if (auto hook = entityHook.load()) (*hook)();
}

// Runs one handler slot and acts on its result code.
void handleBindable(const std::shared_ptr<const Bindable>& fn, CID id, const std::any& payload,
                    std::int64_t index, std::int64_t priority, const std::string& name) {
  if (id != 0 && !entityLive(id)) return;  // the entity was dropped
  const std::int64_t code = (*fn)(id, payload);
  if (code == ResultUnbindEvent) {
    UnbindAll({{name, id}, 0});
  } else if (code == ResultUnbindSelf) {
    requestUnbind({{name, id}, priority}, index, fn);
  }
}

// Runs every handler of one list at the same time and waits for all of them.
// The caller holds the read lock, so the list cannot change meanwhile.
void triggerDefault(const bindableList* l, CID id, std::int64_t priority, const std::string& name,
                    const std::any& payload) {
  if (!l) return;
  const auto& sl = l->sl;
  // The last handler runs on the walking task itself: it would only wait anyway.
  std::size_t last = sl.size();
  while (last > 0 && !sl[last - 1]) --last;
  if (last == 0) return;
  --last;
  int others = 0;
  for (std::size_t i = 0; i < last; ++i) others += sl[i] ? 1 : 0;
  const auto lastIndex = static_cast<std::int64_t>(last);
  if (others == 0) {
    // A single handler (the common case) needs no task and nothing to wait for.
    handleBindable(sl[last], id, payload, lastIndex, priority, name);
    return;
  }
  task::WaitGroup wg;
  wg.Add(others);
  for (std::size_t i = 0; i < last; ++i) {
    if (!sl[i]) continue;
    task::Spawn([&, fn = &sl[i], index = static_cast<std::int64_t>(i)] {
      handleBindable(*fn, id, payload, index, priority, name);
      wg.Done();
    });
  }
  handleBindable(sl[last], id, payload, lastIndex, priority, name);
  wg.Wait();
}

void walkPositive(const bindableStore& s, CID id, const std::string& name, const std::any& p) {
  for (std::int64_t pr = s.highIndex; pr >= 1; --pr) triggerDefault(s.list(pr), id, pr, name, p);
}
void walkNegative(const bindableStore& s, CID id, const std::string& name, const std::any& p) {
  for (std::int64_t pr = -1; pr >= -s.lowIndex; --pr) triggerDefault(s.list(pr), id, pr, name, p);
}

// The walk of a whole event: every entity's positive priorities, then every
// entity's priority 0, then every entity's negative priorities.
void ebtrigger(const Bus& bus, const std::string& name, const std::any& payload) {
  std::shared_lock read(BusMutex());
  const auto* stores = bus.stores(name);
  if (!stores) return;
  for (const auto& [id, store] : *stores) walkPositive(store, id, name, payload);
  for (const auto& [id, store] : *stores) triggerDefault(store.list(0), id, 0, name, payload);
  for (const auto& [id, store] : *stores) walkNegative(store, id, name, payload);
}

void entityTrigger(const Bus& bus, CID id, const std::string& name, const std::any& payload) {
  std::shared_lock read(BusMutex());
  const auto* stores = bus.stores(name);
  if (!stores) return;
  auto it = stores->find(id);
  if (it == stores->end()) return;
  walkPositive(it->second, id, name, payload);
  triggerDefault(it->second.list(0), id, 0, name, payload);
  walkNegative(it->second, id, name, payload);
}

}  // namespace

void Bus::Trigger(const std::string& name, std::any payload) {
  // Nothing bound to the name: the walk would do nothing, so no task is
  // started. The check never waits: when the lock is busy the walk runs as usual.
  if (BusMutex().try_lock_shared()) {
    const bool unbound = !stores(name);
    BusMutex().unlock_shared();
    if (unbound) return;
  }
  task::Spawn([self = shared_from_this(), name, payload = std::move(payload)] {
    ebtrigger(*self, name, payload);
  });
}

std::shared_ptr<task::Chan<bool>> Bus::TriggerBack(const std::string& name, std::any payload) {
  // Buffered, so the walk never waits for a caller that stopped listening.
  auto done = std::make_shared<task::Chan<bool>>(1);
  task::Spawn([self = shared_from_this(), name, payload = std::move(payload), done] {
    ebtrigger(*self, name, payload);
    done->Send(true);
  });
  return done;
}

void Trigger(const std::string& name, std::any payload) {
  CurrentBus()->Trigger(name, std::move(payload));
}

void CID::Trigger(const std::string& name, std::any payload) const {
  // The bus is taken now: a trigger made just before a scene reset must not
  // reach the next scene's entity that gets the same id.
  task::Spawn([bus = CurrentBus(), id = *this, name, payload = std::move(payload)] {
    runEntityHook();
    entityTrigger(*bus, id, name, payload);
  });
}

void SetEntityTriggerStartHook(std::function<void()> hook) {
  std::shared_ptr<const std::function<void()>> p;
  if (hook) p = std::make_shared<const std::function<void()>>(std::move(hook));
  const bool set = p != nullptr;
  entityHook.store(std::move(p));
  entityHookSet.store(set, std::memory_order_release);
}

}  // namespace vorn::event
