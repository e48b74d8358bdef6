/*
 * Holds the most recent mouse event behind a mutex and wraps a process-wide collision tree of
 * mouse-sensitive spaces. Propagate probes that tree at the pointer and triggers a named event on
 * the entity of each space it finds. PhaseCollision stores a space in its entity's CollisionPhase
 * record and binds an "EnterFrame" handler. On each frame, that handler compares the latest
 * event's probe with the space and fires a start or stop event only when containment changes.
 */
#include "vorn/mouse/mouse.h"

#include <any>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "vorn/event/bus.h"

namespace vorn::mouse {
namespace {

std::mutex lastMu;
// Never destroyed: the input loop may store an event while the process exits.
Event& last = *new Event;

}  // namespace

collision::SpacePtr Event::ToSpace() const {
  return collision::NewUnassignedSpace(X, Y, 0.1, 0.1);
}

// The tree is built on the first call. If building it fails, the error text is written to stdout
// and the process exits with status 1.
const collision::TreePtr& DefTree() {
  // Never destroyed: the scene loop and the input loop may use it while
  // the process exits.
  static const collision::TreePtr& tree = *new collision::TreePtr([] {
    auto t = collision::NewTree();
    if (!t) {
      std::fputs(t.error().Text().c_str(), stdout);
      std::exit(1);
    }
    return *t;
  }());
  return tree;
}

Event LastMouseEvent() {
  // The copy is taken under the lock, so a reader never sees an event that a writer has only
  // partly replaced.
  std::lock_guard lock(lastMu);
  return last;
}

void SetLastMouseEvent(Event e) {
  std::lock_guard lock(lastMu);
  last = std::move(e);
}

void Add(const collision::SpacePtr& s) {
  DefTree()->Add(s);
}
void Remove(const collision::SpacePtr& s) {
  DefTree()->Remove(s);
}
Result<void> UpdateSpace(double x, double y, double w, double h, const collision::SpacePtr& s) {
  return DefTree()->UpdateSpace(x, y, w, h, s);
}
std::vector<collision::SpacePtr> Hits(const collision::SpacePtr& s) {
  return DefTree()->Hits(s);
}

void Propagate(const std::string& name, const Event& e) {
  const auto probe = e.ToSpace();
  // The search runs on the probe's location, a 0.1 by 0.1 box, so the pointer can also reach a
  // space whose edge is just past it.
  for (const auto& s : DefTree()->Search(*probe->Location())) {
    event::CID(s->GetCID()).Trigger(name, std::any(e));
  }
}

struct Phases {
  // Returns 0 on every path.
  static std::int64_t handler(event::CID id, const std::any&) {
    // The entity may have been dropped while the binding still runs: skip.
    auto ent = id.E();
    auto* cp = dynamic_cast<CollisionPhase*>(ent.get());
    if (cp == nullptr) return 0;
    const Event e = LastMouseEvent();
    const auto probe = e.ToSpace();
    // The lock guards the stored space and wasTouching_ against a concurrent start on the same
    // record.
    std::unique_lock lock(cp->mu_);
    if (!cp->onCollisionS_) return 0;
    const bool inside = cp->onCollisionS_->Contains(*probe);
    // Only a change fires. A pointer that stays inside over two frames gives one
    // "MouseCollisionStart" on the first frame and nothing on the second.
    if (inside == cp->wasTouching_) return 0;
    cp->wasTouching_ = inside;
    // The lock is released before Trigger, so it is not held while the event is dispatched.
    lock.unlock();
    id.Trigger(inside ? "MouseCollisionStart" : "MouseCollisionStop", std::any(e));
    return 0;
  }

  static Result<void> start(const collision::SpacePtr& s) {
    // A null space is looked up as id 0.
    const event::CID id = s ? s->GetCID() : event::CID(0);
    auto ent = id.E();
    auto* cp = dynamic_cast<CollisionPhase*>(ent.get());
    if (cp == nullptr) return Fail("This space's entity does not implement collisionPhase");
    {
      std::lock_guard lock(cp->mu_);
      cp->onCollisionS_ = s;
    }
    // The space is stored before the binding, so the first "EnterFrame" already finds it.
    id.Bind(handler, "EnterFrame");
    return {};
  }
};

Result<void> PhaseCollision(const collision::SpacePtr& s) {
  return Phases::start(s);
}

}  // namespace vorn::mouse
