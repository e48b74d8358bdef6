// Entity building blocks: records that join a position, a renderable, an
// entity id and, from Solid on, a size and a collision space; Moving and
// Interactive add a movement delta, a speed and a friction.
//
//   auto m = entities::NewMoving(x, y, 16, 16, sprite, 0, 0.85);  // registers
//   m.Bind(onFrame, "EnterFrame");
//   m.GetDelta().SetPos(2, 0);
//   m.ShiftX(m.GetDelta().X());   // moves the stored position, sprite and space
//   m.ApplyFriction(0.5);
//   m.Destroy();
//
// Game objects embed a block (inherit it), register themselves first (their
// own Init) and fill the block with its constructor, passing their id.
// Blocks are values: the position storage, the renderable and the space are
// shared by reference, so a copy moves and draws the same things as the
// block it was copied from; the id, the size and the friction are copied.
//
// Blocks take no lock of their own: the world tree and the entity list lock
// themselves, and the position cells are atomic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vorn/collision/reactions.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"
#include "vorn/physics/vector.h"
#include "vorn/render/renderable.h"

namespace vorn::entities {

// A position: one vector (shared storage plus fixed offsets).
class Point : public physics::Vector {
 public:
  Point() = default;
  explicit Point(physics::Vector v) : physics::Vector(std::move(v)) {}

  // Distance between the point's vector and a vector at (x, y).
  double DistanceTo(double x, double y) const;
  // "X(): 3.00, Y(): 4.50": the position with its offsets.
  std::string String() const;
};

// A point over storage of its own holding (x, y), offsets 0.
Point NewPoint(double x, double y);

// A position with a renderable (or none) and an entity id. The id is the
// embedded CID (read it as id, or convert the block to event::CID).
class Doodad : public Point, public event::CID, public event::Entity {
 public:
  Doodad() = default;
  Doodad(const Doodad&) = default;
  Doodad& operator=(const Doodad&) = default;

  // Registers this record in the entity list, stores the new id in it and
  // returns it. A record that is not owned by a shared_ptr is registered as
  // a copy (which shares position and renderable).
  event::CID Init() override;
  // The name of the record's own type (a game object's, when one embeds the
  // block), a blank and String().
  std::string Describe() const override;

  // Writes x and y into the position's storage (the offsets stay) and moves
  // R to (x, y) when there is one.
  void SetPos(double x, double y);
  // Undraws R, queues the removal of every binding of the id and empties the
  // id's slot in the entity list. An id of 0 or beyond the list is not
  // looked up.
  virtual void Destroy();
  std::string String() const;

  std::shared_ptr<render::Renderable> R;
};

// A doodad with a size and a collision space.
class Solid : public Doodad {
 public:
  event::CID Init() override;
  std::string Describe() const override;

  // As Doodad::SetPos, then files Space in the world tree at the position
  // (with offsets) and size; a missing space is skipped (the tree's error is
  // not looked at).
  void SetPos(double x, double y);
  void ShiftX(double dx);
  void ShiftY(double dy);
  // Takes the old space out of the world tree, stores s and files it there.
  void SetSpace(collision::SpacePtr s);
  // Doodad::Destroy, then takes Space out of the world tree for good
  // (collision::Retire): later updates of the space leave it out.
  void Destroy() override;
  std::string String() const;

  double W = 0;
  double H = 0;
  collision::SpacePtr Space;
};

// A doodad with a size and a reactive space. Destroy leaves the space where
// its owner filed it.
class Reactive : public Doodad {
 public:
  event::CID Init() override;
  std::string Describe() const override;

  // As Solid::SetPos, with the space of RSpace.
  void SetPos(double x, double y);
  std::string String() const;

  double W = 0;
  double H = 0;
  std::shared_ptr<collision::ReactiveSpace> RSpace;
};

// Movement per logic frame, speed and friction.
class vMoving {
 public:
  // Scales Delta by 1 - outside × Friction clamped to [0, 1]; a Delta
  // shorter than 0.01 afterwards becomes (0, 0).
  void ApplyFriction(double outsideFriction);
  // Delta itself (sharing its storage).
  physics::Vector GetDelta() const { return Delta; }

  physics::Vector Delta;
  physics::Vector Speed;
  double Friction = 0;
};

class Moving : public Solid, public vMoving {
 public:
  event::CID Init() override;
  std::string Describe() const override;
};

class Interactive : public Reactive, public vMoving {
 public:
  event::CID Init() override;
  std::string Describe() const override;
};

// Constructors. A cid of 0 registers the record being built (through its
// Init) and the returned block is a copy of that registered record; any
// other cid is used as it is and nothing is registered. Spaces are made
// with no label and are not filed in any tree.
Doodad NewDoodad(double x, double y, std::shared_ptr<render::Renderable> r, event::CID cid);
Solid NewSolid(double x, double y, double w, double h, std::shared_ptr<render::Renderable> r,
               event::CID cid);
Reactive NewReactive(double x, double y, double w, double h, std::shared_ptr<render::Renderable> r,
                     event::CID cid);
Moving NewMoving(double x, double y, double w, double h, std::shared_ptr<render::Renderable> r,
                 event::CID cid, double friction);
Interactive NewInteractive(double x, double y, double w, double h,
                           std::shared_ptr<render::Renderable> r, event::CID cid, double friction);

}  // namespace vorn::entities
