#include "vorn/event/cid.h"

#include <cxxabi.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <typeinfo>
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

// Whether each id names a registered, not dropped entity, readable without
// idMutex: every handler a trigger runs checks its entity, walks run many at
// once, and the reader count of a shared lock is one cache line that all of
// them would bounce. Written only under idMutex, beside callers. Chunk k holds
// kFirstChunk << k flags; chunks are made on first use and kept.
class liveTable {
 public:
  bool get(std::int64_t id) const {
    if (id <= 0) return false;
    const auto [k, off] = place(id);
    if (k >= kChunks) return false;
    const std::atomic<bool>* c = chunks_[k].load(std::memory_order_acquire);
    return c && c[off].load(std::memory_order_acquire);
  }
  void set(std::int64_t id, bool live) {
    const auto [k, off] = place(id);
    if (k >= kChunks) return;
    std::atomic<bool>* c = chunks_[k].load(std::memory_order_relaxed);
    if (!c) {
      if (!live) return;
      c = new std::atomic<bool>[kFirstChunk << k] {};
      chunks_[k].store(c, std::memory_order_release);
    }
    c[off].store(live, std::memory_order_release);
  }

 private:
  static constexpr std::uint64_t kFirstChunk = 1024;
  static constexpr int kChunks = 40;

  struct spot {
    int k;
    std::uint64_t off;
  };
  // Chunks 0..k-1 hold kFirstChunk * (2^k - 1) flags.
  static spot place(std::int64_t id) {
    const std::uint64_t i = static_cast<std::uint64_t>(id) - 1;
    const int k = std::bit_width(i / kFirstChunk + 1) - 1;
    return {k, i - kFirstChunk * ((std::uint64_t{1} << k) - 1)};
  }

  std::array<std::atomic<std::atomic<bool>*>, kChunks> chunks_{};
};
liveTable& live = *new liveTable;

}  // namespace

bool entityLive(CID id) {
  return live.get(id);
}

CID NextID(std::shared_ptr<Entity> e) {
  std::lock_guard lock(idMutex);
  const bool isLive = e != nullptr;
  callers.push_back(std::move(e));
  const auto id = static_cast<std::int64_t>(callers.size());
  live.set(id, isLive);
  return id;
}

void ResetEntities() {
  std::vector<std::shared_ptr<Entity>> old;
  {
    std::lock_guard lock(idMutex);
    old.swap(callers);
    for (std::size_t i = 1; i <= old.size(); ++i) live.set(static_cast<std::int64_t>(i), false);
  }
  // Entities are destroyed outside the lock: their destructors may look ids up.
}

void DropEntity(CID id) {
  std::shared_ptr<Entity> old;
  std::lock_guard lock(idMutex);
  if (id.id > 0 && id.id <= static_cast<std::int64_t>(callers.size())) {
    old.swap(callers[id.id - 1]);
    live.set(id, false);
  }
}

std::string Entity::Describe() const {
  return TypeName(*this);
}

std::string TypeName(const Entity& e) {
  const char* mangled = typeid(e).name();
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(mangled);
}

CID HighestID() {
  std::shared_lock lock(idMutex);
  return static_cast<std::int64_t>(callers.size());
}

CID CID::Parse(Entity& e) const {
  return id != 0 ? *this : e.Init();
}

std::string CID::String() const {
  return std::to_string(id);
}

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

void CID::UnbindAll() const {
  event::UnbindAll({{"", id}, 0});
}

void CID::UnbindAllAndRebind(std::vector<Bindable> fns, std::vector<std::string> names) const {
  event::UnbindAllAndRebind({{"", id}, 0}, std::move(fns), *this, std::move(names));
}

void CID::RebindMapping(const Mapping& m) const {
  UnbindAllAndRebind(m.binds, m.eventNames);
}

}  // namespace vorn::event
