/*
 * Queues every bind and unbind request in process-wide pending lists and applies them on one
 * worker loop, ResolvePending, while holding the bus write lock; triggers read the table under the
 * read lock. Each pass waits until a request is queued and the test hold is off, then drains the
 * queues in a fixed order: replacements, single unbinds, unbinds of all, then binds. The requested
 * and settled counters let Settle wait for everything queued before it. ResetBus swaps in an empty
 * bus and counts every queued request as settled. Handlers sit in lists per event, id and
 * priority, and the lowest free slot is reused first.
 */
#include "vorn/event/bus.h"

#include <fmt/format.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "task/rwlock.h"
#include "task/shared_slot.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/internal.h"

namespace vorn::event {
namespace {

// A replacement request: ub names what to remove, then bnds[i] is bound under bs[i].
struct UnbindAllOption {
  BindingOption ub;
  std::vector<BindingOption> bs;
  std::vector<Bindable> bnds;
};
// A single-slot unbind; when who is set, the slot is emptied only if it still holds that same
// handler pointer, so a handler stored there since the request is spared.
struct binding {
  BindingOption opt;
  std::int64_t index;
  std::shared_ptr<const Bindable> who;  // null: by index alone
};
// A queued bind: Fn is stored under opt's name, id and priority.
struct UnbindOption {
  BindingOption opt;
  Bindable Fn;
};

// Pending requests belong to the process, not to a bus: the worker applies
// them to whichever bus is current when it runs. The state is never destroyed:
// the worker still waits on its condition variable at process exit.
struct Pending {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<UnbindAllOption> unbindAllAndRebinds;
  std::vector<binding> unbinds;
  std::vector<BindingOption> partUnbinds;
  std::vector<UnbindOption> binds;
  // Tracks the total size of the four queues so the worker's wait predicate need not sum them;
  // changed only while mu is held.
  std::atomic<std::size_t> count{0};
  // Requests made and requests applied or dropped, for Settle.
  std::uint64_t requested = 0;
  std::uint64_t settled = 0;
  std::condition_variable settledCv;
  // The test hold (HoldWorker): while held the worker starts no pass; passing
  // is true while it is inside one.
  bool held = false;
  bool passing = false;
  std::condition_variable idleCv;
};
Pending& pending = *new Pending;

// Notifies after releasing mu so woken Settle callers do not block on it at once.
void markSettled(std::size_t n) {
  {
    std::lock_guard lock(pending.mu);
    pending.settled += n;
  }
  pending.settledCv.notify_all();
}

// Replaced as a whole by ResetBus and loaded again for every batch, so each request goes to
// whichever bus is current when it is applied.
task::SharedSlot<Bus>& thisBus = *new task::SharedSlot<Bus>(std::make_shared<Bus>());
// Makes only the first ResolvePending caller become the worker.
std::atomic<bool> workerRunning{false};

// Accepts -32..32; a value such as 33 is logged and never queued, so it never counts toward
// Settle.
bool validPriority(std::int64_t p, const std::string& name) {
  if (p >= -MaxPriority && p <= MaxPriority) return true;
  dlog::Error("Binding priority out of range:", p, "for event", name);
  return false;
}

// requested is raised under the same lock as the push, so a Settle that starts after this call
// includes the request in its target.
template <class Q, class R>
void enqueue(Q& q, R&& r) {
  {
    std::lock_guard lock(pending.mu);
    q.push_back(std::forward<R>(r));
    pending.count.fetch_add(1, std::memory_order_relaxed);
    ++pending.requested;
  }
  pending.cv.notify_one();
}

// Builds the table text only at verbose level, since String walks every binding.
void logTable(const Bus& bus) {
  if (dlog::CurrentLevel() >= dlog::VERBOSE) dlog::Verb(bus.String());
}

// Takes the write lock and pendingMutex, swaps queue q out and applies every
// record with apply(bus, record) while the write lock is held.
template <class Q, class F>
bool applyQueue(Q& q, F apply) {
  {
    // An empty queue is passed over without waiting for the write lock.
    std::lock_guard lock(pending.mu);
    if (q.empty()) return false;
  }
  // Takes the write lock before mu, the same order ResetBus uses, so the two cannot deadlock;
  // while it is held no trigger reads a half-applied batch.
  std::unique_lock write(BusMutex());
  Q batch;
  {
    std::lock_guard lock(pending.mu);
    if (q.empty()) return false;  // a reset dropped it meanwhile
    batch.swap(q);
    pending.count.fetch_sub(batch.size(), std::memory_order_relaxed);
  }
  Bus& bus = *thisBus.load();
  for (auto& r : batch) apply(bus, r);
  // Settle's waiters are woken before the triggers parked on the write lock,
  // which would otherwise take every processor first.
  markSettled(batch.size());
  return true;
}

}  // namespace

task::RWLock& BusMutex() {
  static task::RWLock& mu = *new task::RWLock;  // outlives tasks still waiting at exit
  return mu;
}

// Fills nextEmpty, appending when it equals the size, then moves nextEmpty past occupied slots.
// Example: slots 0 to 2 are full and slot 1 is removed, so nextEmpty is 1; the next store returns
// 1 and nextEmpty becomes 3.
std::int64_t bindableList::storeBindable(Bindable fn) {
  const std::int64_t i = nextEmpty;
  auto p = std::make_shared<const Bindable>(std::move(fn));
  if (i == static_cast<std::int64_t>(sl.size())) {
    sl.push_back(std::move(p));
  } else {
    sl[i] = std::move(p);
  }
  while (nextEmpty < static_cast<std::int64_t>(sl.size()) && sl[nextEmpty]) ++nextEmpty;
  return i;
}

// Out-of-range indexes are ignored. The vector never shrinks, so other handlers keep their
// indexes, and lowering nextEmpty puts the lowest hole first for reuse.
void bindableList::removeAt(std::int64_t index) {
  if (index < 0 || index >= static_cast<std::int64_t>(sl.size())) return;
  sl[index].reset();
  if (nextEmpty > index) nextEmpty = index;
}

// Priority 0 maps to the default list, p > 0 to highPriority[p-1] and p < 0 to lowPriority[-p-1];
// for example -3 maps to lowPriority[2]. A level never bound stays null.
const bindableList* bindableStore::list(std::int64_t p) const {
  if (p == 0) return defaultPriority.get();
  if (p > 0 && p <= MaxPriority) return highPriority[p - 1].get();
  if (p < 0 && p >= -MaxPriority) return lowPriority[-p - 1].get();
  return nullptr;
}

// Creates the event entry, the id's store and, for a nonzero priority, its list on first use. It
// raises highIndex or lowIndex to the magnitude so String stops at the highest level bound. The
// priority must be within ±32, which validPriority checks on the bind path.
bindableList& Bus::getBindableList(const BindingOption& opt) {
  bindableStore& store = bindingMap[opt.Name][opt.CallerID];
  const std::int64_t p = opt.Priority;
  if (p == 0) return *store.defaultPriority;
  auto& slots = p > 0 ? store.highPriority : store.lowPriority;
  auto& index = p > 0 ? store.highIndex : store.lowIndex;
  const std::int64_t k = p > 0 ? p : -p;
  if (!slots[k - 1]) slots[k - 1] = std::make_unique<bindableList>();
  if (index < k) index = k;
  return *slots[k - 1];
}

// An empty name means every event and id 0 every entity: with id 0 the whole event entry is
// erased, otherwise only that id's store. Names are collected first so that erasing never disturbs
// the walk over bindingMap.
void Bus::removeByNameAndID(const std::string& name, CID id) {
  std::vector<std::string> names;
  if (!name.empty()) {
    names.push_back(name);
  } else {
    for (const auto& [n, _] : bindingMap) names.push_back(n);
  }
  for (const auto& n : names) {
    if (id == 0) {
      bindingMap.erase(n);
    } else if (auto it = bindingMap.find(n); it != bindingMap.end()) {
      it->second.erase(id);
    }
  }
}

const std::unordered_map<std::int64_t, bindableStore>* Bus::stores(const std::string& name) const {
  auto it = bindingMap.find(name);
  return it == bindingMap.end() ? nullptr : &it->second;
}

std::string Bus::String() const {
  std::string out = "Bus{";
  for (const auto& [name, byID] : bindingMap) {
    out += fmt::format(" {}:[", name);
    for (const auto& [id, store] : byID) {
      out += fmt::format(" {}(", id);
      // Walks from highIndex down to -lowIndex and prints only lists with at least one live slot,
      // as p<priority>x<count>.
      for (std::int64_t p = store.highIndex; p >= -store.lowIndex; --p) {
        if (const auto* l = store.list(p)) {
          std::size_t n = 0;
          for (const auto& s : l->sl) n += s ? 1 : 0;
          if (n > 0) out += fmt::format(" p{}x{}", p, n);
        }
      }
      out += " )";
    }
    out += " ]";
  }
  return out + " }";
}

void Bus::Bind(Bindable fn, const std::string& name, CID id) {
  dlog::Verb("Binding ", id, " with name ", name);
  BindPriority(std::move(fn), {{name, id}, 0});
}

void Bus::BindPriority(Bindable fn, const BindingOption& opt) {
  if (!validPriority(opt.Priority, opt.Name)) return;
  enqueue(pending.binds, UnbindOption{opt, std::move(fn)});
}

void GlobalBind(Bindable fn, const std::string& name) {
  CurrentBus()->Bind(std::move(fn), name, 0);
}

void UnbindAll(const BindingOption& opt) {
  enqueue(pending.partUnbinds, opt);
}

void UnbindAllAndRebind(const BindingOption& opt, std::vector<Bindable> fns, CID id,
                        std::vector<std::string> names) {
  if (names.size() < fns.size()) {
    // Handlers without a name could not be bound: bind the pairs that exist.
    dlog::Error("UnbindAllAndRebind given", fns.size(), "handlers but only", names.size(),
                "event names");
    fns.resize(names.size());
  }
  UnbindAllOption r{opt, {}, std::move(fns)};
  // Each name is paired with id at priority 0; names beyond the handlers stay in bs, and the apply
  // loop stops at the shorter list.
  for (auto& n : names) r.bs.push_back({{std::move(n), id}, 0});
  enqueue(pending.unbindAllAndRebinds, std::move(r));
}

void requestUnbind(const BindingOption& opt, std::int64_t index,
                   std::shared_ptr<const Bindable> who) {
  enqueue(pending.unbinds, binding{opt, index, std::move(who)});
}

std::shared_ptr<Bus> CurrentBus() {
  return thisBus.load();
}

// Holding the write lock means no batch is half-applied; the dropped requests count as settled, so
// a waiting Settle returns.
void ResetBus() {
  std::unique_lock write(BusMutex());
  std::lock_guard lock(pending.mu);
  thisBus.store(std::make_shared<Bus>());
  pending.unbindAllAndRebinds.clear();
  pending.unbinds.clear();
  pending.partUnbinds.clear();
  pending.binds.clear();
  pending.count.store(0, std::memory_order_relaxed);
  pending.settled = pending.requested;
  pending.settledCv.notify_all();
}

// The target is taken at the call, so requests queued afterwards are not waited for.
void Settle() {
  std::unique_lock lock(pending.mu);
  const std::uint64_t target = pending.requested;
  pending.settledCv.wait(lock, [&] { return pending.settled >= target; });
}

// Waits for a pass in progress to finish, so nothing queued after this returns is applied until
// ReleaseWorker.
void HoldWorker() {
  std::unique_lock lock(pending.mu);
  pending.held = true;
  pending.idleCv.wait(lock, [] { return !pending.passing; });
}

void ReleaseWorker() {
  {
    std::lock_guard lock(pending.mu);
    pending.held = false;
  }
  pending.cv.notify_all();
}

void ResolvePending() {
  // The loop never returns, so the exchange leaves later callers returning at once.
  if (workerRunning.exchange(true)) return;
  for (;;) {
    {
      std::unique_lock lock(pending.mu);
      // Ending the pass wakes HoldWorker before the worker sleeps again.
      pending.passing = false;
      pending.idleCv.notify_all();
      pending.cv.wait(
          lock, [] { return pending.count.load(std::memory_order_relaxed) > 0 && !pending.held; });
      pending.passing = true;
    }
    // Replacements go first: their removal happens before this batch's binds, so those binds
    // survive it.
    applyQueue(pending.unbindAllAndRebinds, [](Bus& bus, UnbindAllOption& r) {
      bus.removeByNameAndID(r.ub.Name, r.ub.CallerID);
      logTable(bus);
      for (std::size_t i = 0; i < r.bnds.size() && i < r.bs.size(); ++i) {
        bus.getBindableList(r.bs[i]).storeBindable(std::move(r.bnds[i]));
      }
    });
    // With who set, an index out of range or holding another handler is skipped; without who the
    // slot is emptied whatever it holds.
    applyQueue(pending.unbinds, [](Bus& bus, binding& r) {
      auto& l = bus.getBindableList(r.opt);
      if (r.who) {
        if (r.index < 0 || r.index >= static_cast<std::int64_t>(l.sl.size()) ||
            l.sl[static_cast<std::size_t>(r.index)] != r.who) {
          return;  // the slot holds another handler by now
        }
      }
      l.removeAt(r.index);
    });
    // Only a pass that removed something logs. It takes the read lock because applyQueue has
    // already released the write lock.
    if (applyQueue(pending.partUnbinds, [&](Bus& bus, BindingOption& r) {
          bus.removeByNameAndID(r.Name, r.CallerID);
        })) {
      std::shared_lock read(BusMutex());
      logTable(*thisBus.load());
    }
    // Binds go last, so no unbind in the same batch can remove them.
    applyQueue(pending.binds, [](Bus& bus, UnbindOption& r) {
      bus.getBindableList(r.opt).storeBindable(std::move(r.Fn));
    });
  }
}

// Flattens all maps into parallel name and handler lists; the order within one unordered_map is
// unspecified, but each name stays paired with its handler.
BindingSet& BindingSet::Set(const std::string& setName,
                            std::initializer_list<std::unordered_map<std::string, Bindable>> maps) {
  Mapping m;
  for (const auto& map : maps) {
    for (const auto& [name, fn] : map) {
      m.eventNames.push_back(name);
      m.binds.push_back(fn);
    }
  }
  sets_[setName] = std::move(m);
  return *this;
}

const Mapping* BindingSet::Get(const std::string& setName) const {
  auto it = sets_.find(setName);
  return it == sets_.end() ? nullptr : &it->second;
}

}  // namespace vorn::event
