/*
 * Gives spaces per-frame behaviour through the event bus and runs label handlers for what a space
 * touches. Attach and PhaseCollision store the space and their settings in a record the entity
 * embeds, then bind an "EnterFrame" handler that copies the record under its mutex, works without
 * the lock, and locks again only to write back. The handlers find the record by casting the entity
 * under the space's id, and return doing nothing when that cast fails. ReactiveSpace swaps its
 * handler table whole, so each call works on one fixed snapshot.
 */
#include "vorn/collision/reactions.h"

#include <any>
#include <utility>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "vorn/event/bus.h"

namespace vorn::collision {

// The frame handlers and the setup that reach into the embedded records.
struct Reactions {
  // Keeps the width and height and moves the near corner to the followed position plus the
  // offsets: vector (3, 4) with offsets 1 and 2 gives (4, 6). A space already exactly there is not
  // refiled.
  static std::int64_t attachHandler(event::CID id, const std::any&) {
    // The entity may have been dropped while the binding still runs: skip.
    auto ent = id.E();
    auto* as = dynamic_cast<AttachSpace*>(ent.get());
    if (as == nullptr) return 0;
    SpacePtr s;
    double tx, ty;
    {
      std::lock_guard lock(as->mu_);
      s = as->aSpace_;
      tx = as->follow_.X() + as->offX_;
      ty = as->follow_.Y() + as->offY_;
    }
    if (!s) return 0;
    auto box = s->Location();
    if (box->p.x == tx && box->p.y == ty) return 0;
    auto moved = UpdateSpace(tx, ty, box->q.x - box->p.x, box->q.y - box->p.y, s);
    (void)moved;  // s is never none here
    return 0;
  }

  static Result<void> attach(const physics::Vector& v, const SpacePtr& s,
                             std::optional<double> offX, std::optional<double> offY) {
    const event::CID id = s ? s->GetCID() : event::CID(0);
    auto ent = id.E();
    auto* as = dynamic_cast<AttachSpace*>(ent.get());
    // A null s means id 0. Nothing is stored or bound unless the entity embeds AttachSpace.
    if (as == nullptr) return Fail("This space's entity is not composed of AttachSpace");
    {
      std::lock_guard lock(as->mu_);
      as->aSpace_ = s;
      as->follow_ = v;
    }
    id.BindPriority(attachHandler, "EnterFrame", -1);
    std::lock_guard lock(as->mu_);
    // An offset left out keeps its earlier value, which is 0 on a fresh record.
    if (offX) as->offX_ = *offX;
    if (offY) as->offY_ = *offY;
    return {};
  }

  static std::int64_t phaseHandler(event::CID id, const std::any&) {
    auto ent = id.E();
    auto* ph = dynamic_cast<Phase*>(ent.get());
    if (ph == nullptr) return 0;
    SpacePtr s;
    TreePtr tree;
    std::unordered_map<Label, bool> old;
    {
      std::lock_guard lock(ph->mu_);
      s = ph->onCollisionS_;
      tree = ph->tree_;
      old = ph->touching_;
    }
    if (!s || !tree) return 0;
    std::unordered_map<Label, bool> now;
    for (const auto& hit : tree->Hits(s)) {
      const Label l = hit->GetLabel();
      // Checked against last frame's labels, not the set being built. Two newly touched label-8
      // spaces therefore trigger two starts, while a vanished label stops once because the saved
      // set holds it once.
      if (!old.contains(l)) id.Trigger("CollisionStart", std::any(l));
      now[l] = true;
    }
    for (const auto& [l, touched] : old) {
      if (!now.contains(l)) id.Trigger("CollisionStop", std::any(l));
    }
    std::lock_guard lock(ph->mu_);
    ph->touching_ = std::move(now);
    return 0;
  }

  static Result<void> phase(const SpacePtr& s, const TreePtr& tree) {
    const event::CID id = s ? s->GetCID() : event::CID(0);
    auto ent = id.E();
    auto* ph = dynamic_cast<Phase*>(ent.get());
    if (ph == nullptr) return Fail("This space's entity does not implement collisionPhase");
    {
      std::lock_guard lock(ph->mu_);
      ph->onCollisionS_ = s;
      ph->tree_ = tree ? tree : DefTree();
    }
    id.Bind(phaseHandler, "EnterFrame");
    return {};
  }
};

Result<void> Attach(const physics::Vector& v, const SpacePtr& s, std::optional<double> offX,
                    std::optional<double> offY) {
  return Reactions::attach(v, s, offX, offY);
}

Result<void> PhaseCollision(const SpacePtr& s, const TreePtr& tree) {
  return Reactions::phase(s, tree);
}

bool RunOnHits(const SpacePtr& s, const OnHitMap& m) {
  const auto hits = Hits(s);
  // Only touched spaces whose labels have a handler start anything.
  std::vector<std::pair<const OnHit*, const SpacePtr*>> due;
  for (const auto& hit : hits) {
    const auto it = m.find(hit->GetLabel());
    if (it != m.end() && it->second) due.emplace_back(&it->second, &hit);
  }
  if (due.empty()) return false;
  // The last handler runs on the calling task, which would only wait anyway.
  task::WaitGroup wg;
  // With three pairs there are two spawned tasks and a count of 2; the third pair runs here.
  wg.Add(static_cast<int>(due.size() - 1));
  for (std::size_t i = 0; i + 1 < due.size(); ++i) {
    // Captured references into hits, m, s and wg stay valid because the function waits for every
    // task before it returns.
    task::Spawn([&s, &wg, d = due[i]] {
      (*d.first)(s, *d.second);
      wg.Done();
    });
  }
  (*due.back().first)(s, *due.back().second);
  wg.Wait();
  return true;
}

void CallOnHits(const SpacePtr& s, std::shared_ptr<const OnHitMap> m,
                std::shared_ptr<task::Chan<bool>> done) {
  // The table arrives by shared pointer, so a later ReactiveSpace::Add cannot change it while the
  // handlers run.
  done->Send(RunOnHits(s, *m));
}

OnHit OnIDs(std::function<void(std::int64_t, std::int64_t)> fn) {
  return [fn = std::move(fn)](const SpacePtr& s, const SpacePtr& hit) {
    fn(s->GetCID(), hit->GetCID());
  };
}

ReactiveSpace::ReactiveSpace(SpacePtr s, OnHitMap m)
    : space_(std::move(s)), onHits_(std::make_shared<const OnHitMap>(std::move(m))) {}

void ReactiveSpace::Add(Label l, OnHit h) {
  std::lock_guard lock(mu_);
  // Copy, change and swap: a call that already took the old table keeps it unchanged. Each Add
  // copies the whole map.
  auto next = std::make_shared<OnHitMap>(*onHits_);
  (*next)[l] = std::move(h);
  onHits_ = std::move(next);
}

std::shared_ptr<task::Chan<bool>> ReactiveSpace::CallOnHits() const {
  auto done = std::make_shared<task::Chan<bool>>(0);
  std::shared_ptr<const OnHitMap> m;
  {
    std::lock_guard lock(mu_);
    m = onHits_;
  }
  task::Spawn([s = space_, m, done] { collision::CallOnHits(s, m, done); });
  return done;
}

bool ReactiveSpace::RunOnHits() const {
  std::shared_ptr<const OnHitMap> m;
  {
    std::lock_guard lock(mu_);
    m = onHits_;
  }
  return collision::RunOnHits(space_, *m);
}

std::shared_ptr<ReactiveSpace> NewReactiveSpace(SpacePtr s, OnHitMap m) {
  return std::make_shared<ReactiveSpace>(std::move(s), std::move(m));
}

}  // namespace vorn::collision
