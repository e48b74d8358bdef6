#include "vorn/event/cid.h"

#include <mutex>
#include <shared_mutex>
#include <utility>

#include "task/rwlock.h"
#include "vorn/event/bus.h"

namespace vorn::event {
namespace {

// Never destroyed: trigger tasks may still look entities up while the
// process exits.
task::RWLock& idMutex = *new task::RWLock;
std::vector<std::shared_ptr<Entity>>& callers =
    *new std::vector<std::shared_ptr<Entity>>;  // id n lives at index n - 1

}  // namespace

CID NextID(std::shared_ptr<Entity> e) {
  std::lock_guard lock(idMutex);
  callers.push_back(std::move(e));
  return static_cast<std::int64_t>(callers.size());
}

void ResetEntities() {
  std::vector<std::shared_ptr<Entity>> old;
  {
    std::lock_guard lock(idMutex);
    old.swap(callers);
  }
  // Entities are destroyed outside the lock: their destructors may look ids up.
}

void DropEntity(CID id) {
  std::shared_ptr<Entity> old;
  std::lock_guard lock(idMutex);
  if (id.id > 0 && id.id <= static_cast<std::int64_t>(callers.size())) {
    old.swap(callers[id.id - 1]);
  }
}

CID HighestID() {
  std::shared_lock lock(idMutex);
  return static_cast<std::int64_t>(callers.size());
}

CID CID::Parse(Entity& e) const { return id != 0 ? *this : e.Init(); }

std::string CID::String() const { return std::to_string(id); }

std::shared_ptr<Entity> CID::E() const {
  std::shared_lock lock(idMutex);
  if (id <= 0 || id > static_cast<std::int64_t>(callers.size())) return nullptr;
  return callers[id - 1];
}

void CID::Bind(Bindable fn, const std::string& name) const {
  CurrentBus()->Bind(std::move(fn), name, *this);
}

void CID::BindPriority(Bindable fn, const std::string& name, std::int64_t priority) const {
  CurrentBus()->BindPriority(std::move(fn), {{name, id}, priority});
}

void CID::UnbindAll() const { event::UnbindAll({{"", id}, 0}); }

void CID::UnbindAllAndRebind(std::vector<Bindable> fns, std::vector<std::string> names) const {
  event::UnbindAllAndRebind({{"", id}, 0}, std::move(fns), *this, std::move(names));
}

void CID::RebindMapping(const Mapping& m) const { UnbindAllAndRebind(m.binds, m.eventNames); }

}  // namespace vorn::event
