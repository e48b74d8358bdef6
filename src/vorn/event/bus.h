// The event bus: named events, handlers bound per entity id and priority.
//
// Bindings never take effect when requested: every bind and unbind is queued
// and applied by the bus's worker (ResolvePending), so a trigger that runs
// before the worker applied a request does not see it. Triggering runs on a
// task of its own and returns at once; a trigger walks the entities bound to
// the event three times: positive priorities (high to low, entity by entity),
// then priority 0, then negative priorities (-1 down). The handlers of one
// entity at one priority run at the same time, each on a task of its own, and
// the walk waits for them before it goes on.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "task/chan.h"
#include "vorn/event/cid.h"

namespace vorn::event {

inline constexpr std::int64_t ResultKeep = 0;
inline constexpr std::int64_t ResultUnbindEvent = 2;  // every binding of this entity for this event
inline constexpr std::int64_t ResultUnbindSelf = 3;   // this one binding

inline constexpr std::int64_t MaxPriority = 32;

struct Event {
  std::string Name;
  std::int64_t CallerID = 0;
};

// Event name and id with a priority (the event is embedded).
struct BindingOption : Event {
  std::int64_t Priority = 0;
};

// Handlers by event name: the i-th handler belongs to the i-th name.
struct Mapping {
  std::vector<std::string> eventNames;
  std::vector<Bindable> binds;
};

// Named handler sets.
class BindingSet {
 public:
  // Stores under setName one Mapping with all pairs of all maps (maps in
  // argument order), replacing an earlier one; returns the set.
  BindingSet& Set(const std::string& setName,
                  std::initializer_list<std::unordered_map<std::string, Bindable>> maps);
  // The mapping stored under setName, or nullptr.
  const Mapping* Get(const std::string& setName) const;

 private:
  std::unordered_map<std::string, Mapping> sets_;
};

// One list of handler slots of one priority; slots are reused first-empty-first
// and keep their index while bound.
struct bindableList {
  std::vector<std::shared_ptr<const Bindable>> sl;
  std::int64_t nextEmpty = 0;

  std::int64_t storeBindable(Bindable fn);
  void removeAt(std::int64_t index);
};

// One entity's handlers for one event.
struct bindableStore {
  std::array<std::unique_ptr<bindableList>, MaxPriority> lowPriority;   // slot k: priority -(k+1)
  std::unique_ptr<bindableList> defaultPriority = std::make_unique<bindableList>();
  std::array<std::unique_ptr<bindableList>, MaxPriority> highPriority;  // slot k: priority k+1
  std::int64_t lowIndex = 0;
  std::int64_t highIndex = 0;

  // The list of priority p (-32..32), or nullptr when never bound.
  const bindableList* list(std::int64_t p) const;
};

class Bus : public std::enable_shared_from_this<Bus> {
 public:
  // Binding requests (queued; the worker applies them).
  void Bind(Bindable fn, const std::string& name, CID id);
  void BindPriority(Bindable fn, const BindingOption& opt);

  // Runs the event's handlers on a task of its own; returns at once.
  void Trigger(const std::string& name, std::any payload = {});
  // As Trigger; the returned channel receives true once every handler returned.
  std::shared_ptr<task::Chan<bool>> TriggerBack(const std::string& name, std::any payload = {});

  // The printed binding table (debugging).
  std::string String() const;

  // Worker side; called with the bus's write lock held.
  bindableList& getBindableList(const BindingOption& opt);
  void removeByNameAndID(const std::string& name, CID id);

  // Trigger side; called with the read lock held.
  const std::unordered_map<std::int64_t, bindableStore>* stores(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::unordered_map<std::int64_t, bindableStore>> bindingMap;
};

// The current bus. The engine refreshes its own reference after each reset.
std::shared_ptr<Bus> CurrentBus();
// Replaces the current bus by an empty one and drops every pending request.
void ResetBus();
// The worker's body: applies pending requests until the process ends. Only
// the first call works; later calls return at once.
void ResolvePending();

// Blocks until every binding request made before the call has been applied
// or dropped. For tests and tools; needs a running worker.
void Settle();

// Binding requests on the current bus.
void GlobalBind(Bindable fn, const std::string& name);
// Removes the bindings of opt's entity id (0: every entity) for opt's event
// name (empty: every event).
void UnbindAll(const BindingOption& opt);
// Removes what opt names, then binds fns[i] to names[i] for id at priority 0.
void UnbindAllAndRebind(const BindingOption& opt, std::vector<Bindable> fns, CID id,
                        std::vector<std::string> names);

// Triggers on the bus current at the moment of the call.
void Trigger(const std::string& name, std::any payload = {});

}  // namespace vorn::event
