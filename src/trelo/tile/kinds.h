// The tile kinds (doors are in door.h).
//
//   kind          built on    label (space made by AssignRenderable)   transient
//   Basic         -           no space                                 no
//   Collision     Basic       WallLabel 0                              no
//   WaterTile     Collision   WaterLabel 26                            yes
//   OilTile       Collision   OilLabel 27                              yes
//   FireTile      Collision   FireLabel 28                             yes
//   TreloTile     Collision   TreloLabel 29                            yes
//   Grate         Collision   GrateLabel 3                             no
//   SinkTile      Collision   SinkLabel 34                             no
//   RotatorTile   Collision   RotatorLabel 32, with its entity id      no
//   Particle      Basic       no space (its particle source is one)    no
//
// Positioning: a tile is made with its renderable at the catalogue position
// and positioned once, by ShiftPos (level generation) or SetFirstPos
// (run-time liquids), to (16 * column, 16 * row). Labelled kinds shift the
// renderable but file their space at the point given, so a second ShiftPos
// moves the picture on while the space lands at the shift itself.
//
// Fields that handlers, timers or the draw task may read while the level's
// task writes them are atomic or swapped whole.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <memory>

#include "task/shared_slot.h"
#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/effects/recipes.h"
#include "trelo/tile/tile.h"
#include "vorn/collision/space.h"
#include "vorn/event/cid.h"
#include "vorn/render/particle/source.h"

namespace trelo::tile {

// A plain tile: a renderable (or none), an id and a patrol flag.
class Basic : public Tile {
 public:
  Basic() = default;

  // Takes ParseBasicTileRenderable (none for the encoder ids 27 to 30).
  Tile& AssignRenderable(Climate c, ID id) override;
  std::shared_ptr<Tile> Copy() const override;
  void Delete() override;
  vorn::Result<void> Draw() override;
  vorn::Result<void> FloorDraw() override;
  std::shared_ptr<vorn::render::Renderable> GetR() const override { return r_.load(); }
  ID Id() const override { return id_.load(std::memory_order_relaxed); }
  bool IsFloor() const override { return IsFloorID(Id()); }
  bool IsNil() const override { return r_.empty(); }
  bool IsPatrolNode() const override { return patrol_.load(std::memory_order_relaxed); }
  bool IsTransient() const override { return false; }
  Tile& SetLayer(std::int64_t l) override;
  void SetPatrolNode(bool b) override { patrol_.store(b, std::memory_order_relaxed); }
  // Moves the renderable to (x, y).
  Tile& SetPos(double x, double y) override;
  // Shifts the renderable by (x, y).
  Tile& ShiftPos(double x, double y) override;

 protected:
  Basic(const Basic& o);
  Basic& operator=(const Basic&) = delete;

  void setR(std::shared_ptr<vorn::render::Renderable> r) { r_.store(std::move(r)); }
  void setID(ID id) { id_.store(id, std::memory_order_relaxed); }

 private:
  task::SharedSlot<vorn::render::Renderable> r_;
  std::atomic<ID> id_{NoTileID};
  std::atomic<bool> patrol_{false};
};

// A new Basic tile whose memory comes from the kept pool, as level
// generation makes one for nearly every cell of a level (see
// vorn/alg/pool.h).
std::shared_ptr<Basic> NewBasic();

// A tile with a 16 by 16 collision space labelled WallLabel.
class Collision : public Basic {
 public:
  Collision() = default;

  // Takes ParseTileRenderable and makes a new space of the kind's label
  // at (0, 0), not filed.
  Tile& AssignRenderable(Climate c, ID id) override;
  std::shared_ptr<Tile> Copy() const override;
  // Undraws the renderable and takes the space out of the world tree.
  void Delete() override;
  // Shifts the renderable by (x, y) and files the space at (x, y, 16, 16).
  Tile& SetPos(double x, double y) override;
  // The same as SetPos.
  Tile& ShiftPos(double x, double y) override;

  // Shifts the renderable by (x, y) and sets the space's box to
  // (x, y, 16, 16) without filing it; nothing without a renderable.
  Tile& SetFirstPos(double x, double y);
  // The renderable's position; (0, 0) without one.
  std::pair<double, double> GetPos() const;
  // The space, or null.
  vorn::collision::SpacePtr GetSpace() const { return space_.load(); }

 protected:
  Collision(const Collision& o);

  void setSpace(vorn::collision::SpacePtr s) { space_.store(std::move(s)); }
  // The label of the spaces the kind makes.
  virtual vorn::collision::Label label() const;

 private:
  Tile& place(double x, double y);

  task::SharedSlot<vorn::collision::Space> space_;
};

// Kinds that differ from Collision only by label and transience.
template <vorn::collision::Label L, bool Transient>
class LabelledTile : public Collision {
 public:
  LabelledTile() = default;
  std::shared_ptr<Tile> Copy() const override {
    return std::shared_ptr<LabelledTile>(new LabelledTile(*this));
  }
  bool IsTransient() const override { return Transient; }

 protected:
  LabelledTile(const LabelledTile& o) = default;
  vorn::collision::Label label() const override { return L; }
};

using WaterTile = LabelledTile<class_::WaterLabel, true>;
using OilTile = LabelledTile<class_::OilLabel, true>;
using FireTile = LabelledTile<class_::FireLabel, true>;
using TreloTile = LabelledTile<class_::TreloLabel, true>;
using Grate = LabelledTile<class_::GrateLabel, false>;
using SinkTile = LabelledTile<class_::SinkLabel, false>;

// A tile that turns the particles touching it toward its Angle; particle
// hit reactions find it by the entity id its space carries.
class RotatorTile : public Collision, public vorn::event::Entity, public effects::Rotator {
 public:
  RotatorTile() = default;

  // Stores id and the renderable, registers the tile (Init), sets the
  // strength to 1 and makes a space labelled RotatorLabel carrying the new
  // entity id.
  Tile& AssignRenderable(Climate c, ID id) override;
  std::shared_ptr<Tile> Copy() const override;
  // Registers the tile in the current scene; the id is kept only in the
  // space. The tile must be owned by a shared_ptr.
  vorn::event::CID Init() override;
  std::string Describe() const override { return "RotatorTile"; }

  double GetAngle() const override { return Angle.load(std::memory_order_relaxed); }
  double GetRotationStrength() const override {
    return rotationStrength_.load(std::memory_order_relaxed);
  }
  // Producer placement may change the strength after AssignRenderable.
  void SetRotationStrength(double s) { rotationStrength_.store(s, std::memory_order_relaxed); }

  // Degrees; set by whoever makes the tile.
  std::atomic<double> Angle{0};

 protected:
  RotatorTile(const RotatorTile& o);
  vorn::collision::Label label() const override;

 private:
  std::atomic<double> rotationStrength_{0};
};

// A producer spout: drawing it starts a particle source of its id's recipe.
class Particle : public Basic {
 public:
  Particle() = default;

  // Stores the renderable and id and makes the generator for the
  // renderable's position and Angle; without a renderable no generator is
  // made.
  Tile& AssignRenderable(Climate c, ID id) override;
  std::shared_ptr<Tile> Copy() const override;
  // Undraws the renderable and stops a running source.
  void Delete() override;
  // Draws the renderable and starts a new source on the world level from a
  // generator made for the renderable's current position; a fire spout's
  // source answers "IRGoggles" (irShow). Without a renderable, or for an id
  // without recipe, nothing is drawn or started. Drawing twice starts a
  // second source; the tile keeps the newest.
  vorn::Result<void> Draw() override;
  // Also sets a running source's layer.
  Tile& SetLayer(std::int64_t l) override;
  // Also move a running source.
  Tile& SetPos(double x, double y) override;
  Tile& ShiftPos(double x, double y) override;

  // The generator (null until made) and the newest source (null until drawn).
  effects::Generator GetGenerator() const { return gen_.load(); }
  std::shared_ptr<vorn::render::particle::Source> GetSource() const { return src_.load(); }

  // Degrees; set by whoever makes the tile.
  std::atomic<double> Angle{0};

 protected:
  Particle(const Particle& o);

 private:
  task::SharedSlot<vorn::render::particle::Generator> gen_;
  task::SharedSlot<vorn::render::particle::Source> src_;
};

// The generator of producer id placed at (x, y) and aimed at angle (spread
// and length 0), or null for an id without recipe.
effects::Generator ParseParticleGen(ID id, double x, double y, double angle);

// The "IRGoggles" handler of a fire spout's source: lifts the source's
// particles above every y-sorted layer while the payload (a bool) is true
// and returns them when it is false. Other payloads and ids that are no
// source are ignored. Keeps the binding.
std::int64_t irShow(vorn::event::CID id, const std::any& payload);

}  // namespace trelo::tile
