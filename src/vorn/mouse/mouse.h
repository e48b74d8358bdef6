// Mouse collision: entities that react to the pointer.
//
// The mouse tree (DefTree) holds the spaces of mouse-sensitive entities in
// logical screen pixels. For each mouse event the input loop stores the event
// (SetLastMouseEvent) and calls Propagate(name + "On", e), which triggers
// that name on every entity whose mouse space lies under the pointer.
// PhaseCollision tells an entity once per frame when the pointer enters
// ("MouseCollisionStart") or leaves ("MouseCollisionStop") its space.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "vorn/collision/space.h"
#include "vorn/collision/tree.h"
#include "vorn/physics/vector.h"
#include "vorn/vornerr/error.h"

namespace vorn::mouse {

// The payload of every mouse event.
struct Event {
  float X = 0;  // logical screen pixels
  float Y = 0;
  std::string Button;     // the button's name
  std::string EventName;  // the event, such as "MousePress"

  // A 0.1 by 0.1 space with its near corner at the pointer, no label, no entity.
  collision::SpacePtr ToSpace() const;
};

// The payload of gesture events.
struct GestureEvent {
  bool Drag = false;
  bool LongPress = false;
  bool DoublePress = false;
  physics::Vector InitialPos;
  physics::Vector CurrentPos;
  std::chrono::steady_clock::time_point Time;
};

// Embedded by entities that want pointer enter and leave events.
class CollisionPhase {
 public:
  virtual ~CollisionPhase() = default;
  CollisionPhase* getCollisionPhase() { return this; }

 private:
  friend struct Phases;
  std::mutex mu_;
  collision::SpacePtr onCollisionS_;
  bool wasTouching_ = false;
};

// The mouse tree, with the default limits.
const collision::TreePtr& DefTree();

// The most recent mouse event, read and written whole; all zero before the first.
Event LastMouseEvent();
void SetLastMouseEvent(Event e);

// The tree operations on the mouse tree.
void Add(const collision::SpacePtr& s);
void Remove(const collision::SpacePtr& s);
Result<void> UpdateSpace(double x, double y, double w, double h, const collision::SpacePtr& s);
std::vector<collision::SpacePtr> Hits(const collision::SpacePtr& s);

// Triggers name, with a copy of e, on the entity of every mouse space that
// intersects e's probe, in search order.
void Propagate(const std::string& name, const Event& e);

// Watches s: at every "EnterFrame", "MouseCollisionStart" when the pointer's
// probe has come wholly inside s, "MouseCollisionStop" when it has left.
// "This space's entity does not implement collisionPhase" when the entity of
// s's id does not embed CollisionPhase.
Result<void> PhaseCollision(const collision::SpacePtr& s);

}  // namespace vorn::mouse
