// Reactions to what a space touches, driven once per frame.
//
//   struct Guard : event::Entity, collision::Phase { ... };
//   collision::PhaseCollision(guard->space);   // "CollisionStart"/"CollisionStop"
//
//   struct Crate : event::Entity, collision::AttachSpace { ... };
//   collision::Attach(crate->pos, crate->space, 2, 4);  // follows pos + (2, 4)
//
//   auto rs = collision::NewReactiveSpace(space, {{kSpikes, hurt}});
//   bool any = *rs->CallOnHits()->Recv();       // handlers of all touching labels
//   bool same = rs->RunOnHits();                 // the same, on this task
//
// The entity is the object registered under the space's id (event::E); Attach
// and PhaseCollision need it to embed AttachSpace or Phase.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "task/chan.h"
#include "vorn/collision/space.h"
#include "vorn/collision/tree.h"
#include "vorn/physics/vector.h"
#include "vorn/vornerr/error.h"

namespace vorn::collision {

// A reaction to a touch: the reacting space and the space it touches.
using OnHit = std::function<void(const SpacePtr& s, const SpacePtr& hit)>;
using OnHitMap = std::unordered_map<Label, OnHit>;

// Embedded by entities whose space follows a position (see Attach).
class AttachSpace {
 public:
  virtual ~AttachSpace() = default;
  AttachSpace* getAttachSpace() { return this; }

 private:
  friend struct Reactions;
  std::mutex mu_;
  physics::Vector follow_;
  SpacePtr aSpace_;
  double offX_ = 0;
  double offY_ = 0;
};

// Embedded by entities that want touch events (see PhaseCollision).
class Phase {
 public:
  virtual ~Phase() = default;
  Phase* getCollisionPhase() { return this; }

 private:
  friend struct Reactions;
  std::mutex mu_;
  SpacePtr onCollisionS_;
  TreePtr tree_;
  std::unordered_map<Label, bool> touching_;
};

// Moves s to v's position plus the offsets at every "EnterFrame" (priority -1,
// after the frame's other handlers). "This space's entity is not composed of
// AttachSpace" when the entity of s's id does not embed AttachSpace.
Result<void> Attach(const physics::Vector& v, const SpacePtr& s,
                    std::optional<double> offX = std::nullopt,
                    std::optional<double> offY = std::nullopt);

// At every "EnterFrame", compares the labels s touches in tree (DefTree when
// none) with the last frame's and triggers "CollisionStart" / "CollisionStop"
// with the label on the entity. "This space's entity does not implement
// collisionPhase" when the entity of s's id does not embed Phase.
Result<void> PhaseCollision(const SpacePtr& s, const TreePtr& tree = nullptr);

// Runs, one task each, the handler of every space s touches in DefTree (by
// the touched space's label), waits for all, then hands done true when any
// handler ran, false otherwise.
void CallOnHits(const SpacePtr& s, std::shared_ptr<const OnHitMap> m,
                std::shared_ptr<task::Chan<bool>> done);
// The same on the calling task: the handlers run together (the last one on
// the calling task), and the flag comes back once all have returned. For a
// caller that would only wait for CallOnHits: it starts no task to walk the
// hits, and none for a touched space without a handler.
bool RunOnHits(const SpacePtr& s, const OnHitMap& m);

// An OnHit that calls fn with the entity ids of the reacting and the touched space.
OnHit OnIDs(std::function<void(std::int64_t, std::int64_t)> fn);

// A space with a table from label to handler.
class ReactiveSpace {
 public:
  ReactiveSpace(SpacePtr s, OnHitMap m);

  Space* operator->() const { return space_.get(); }
  const SpacePtr& GetSpace() const { return space_; }

  // Puts h under label l, replacing any earlier handler.
  void Add(Label l, OnHit h);
  // Starts CallOnHits with this space and table; the channel carries its flag.
  std::shared_ptr<task::Chan<bool>> CallOnHits() const;
  // RunOnHits with this space and table, on the calling task.
  bool RunOnHits() const;

 private:
  SpacePtr space_;
  mutable std::mutex mu_;
  std::shared_ptr<const OnHitMap> onHits_;
};

std::shared_ptr<ReactiveSpace> NewReactiveSpace(SpacePtr s, OnHitMap m);

}  // namespace vorn::collision
