/*
 * Null-tolerant free functions wrap the Tile interface so callers can pass a missing tile, and the
 * concrete tile kinds implement that interface on one shared renderable slot. Basic holds the
 * renderable, id and patrol flag. Collision adds a 16 by 16 labelled space that AssignRenderable
 * creates unfiled and positioning files in the world tree. RotatorTile also registers itself as an
 * event entity whose id rides in its space, and Particle starts a particle source from its id's
 * recipe when drawn. AssignRenderable has to run before positioning or drawing, because without a
 * renderable those calls do nothing.
 */
#include "trelo/tile/kinds.h"

#include "trelo/class/labels.h"
#include "trelo/tile/catalogue.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/pool.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"

namespace trelo::tile {

namespace collision = vorn::collision;
namespace particle = vorn::render::particle;

// Floor is decided by the id alone, whatever the kind: GrateTileID counts, and so does a Collision
// tile holding FloorVariant3TileID, while the alias ids do not.
bool IsFloorID(ID id) {
  return id == FloorTileID || id == FloorVariant1TileID || id == FloorVariant2TileID ||
         id == FloorVariant3TileID || id == GrateTileID;
}

// A null pointer counts as nil, so an absent cell and a tile without a renderable are treated
// alike.
bool IsNil(const TilePtr& t) {
  return !t || t->IsNil();
}
bool IsFloor(const TilePtr& t) {
  return t && t->IsFloor();
}
bool IsTransient(const TilePtr& t) {
  return t && t->IsTransient();
}
bool IsPatrolNode(const TilePtr& t) {
  return t && t->IsPatrolNode();
}
ID Id(const TilePtr& t) {
  return t ? t->Id() : NoTileID;
}
std::shared_ptr<vorn::render::Renderable> GetR(const TilePtr& t) {
  return t ? t->GetR() : nullptr;
}
void Delete(const TilePtr& t) {
  if (t) t->Delete();
}
// A null tile draws nothing and reports success with an empty Result.
vorn::Result<void> Draw(const TilePtr& t) {
  return t ? t->Draw() : vorn::Result<void>{};
}
vorn::Result<void> FloorDraw(const TilePtr& t) {
  return t ? t->FloorDraw() : vorn::Result<void>{};
}

// Basic

Basic::Basic(const Basic& o) : Tile(o), r_(o.r_.load()), id_(o.Id()), patrol_(o.IsPatrolNode()) {}

// ParseBasicTileRenderable can yield no renderable for an id (the encoder ids do), leaving the
// tile nil while its id is still stored.
Tile& Basic::AssignRenderable(Climate c, ID id) {
  setID(id);
  setR(ParseBasicTileRenderable(c, id));
  return *this;
}

// The renderable is shared with this tile, not duplicated, so a layer change or Delete on either
// one shows on both.
std::shared_ptr<Tile> Basic::Copy() const {
  // The copy constructor's work, on a tile from the kept pool.
  auto t = NewBasic();
  t->setR(GetR());
  t->setID(Id());
  t->SetPatrolNode(IsPatrolNode());
  return t;
}

void Basic::Delete() {
  // Basic has no space, so undrawing the picture is all there is to remove.
  if (auto r = GetR()) r->UnDraw();
}

vorn::Result<void> Basic::Draw() {
  // Draws on the renderable's current layer, so SetLayer must come before Draw to change where it
  // appears.
  if (auto r = GetR()) ui::Draw(r, r->GetLayer());
  return {};
}

vorn::Result<void> Basic::FloorDraw() {
  if (auto r = GetR()) ui::FloorDraw(r, r->GetLayer());
  return {};
}

Tile& Basic::SetLayer(std::int64_t l) {
  if (auto r = GetR()) r->SetLayer(l);
  return *this;
}

// An absolute move, unlike Collision::SetPos, which shifts.
Tile& Basic::SetPos(double x, double y) {
  if (auto r = GetR()) r->SetPos(x, y);
  return *this;
}

Tile& Basic::ShiftPos(double x, double y) {
  if (auto r = GetR()) {
    r->ShiftX(x);
    r->ShiftY(y);
  }
  return *this;
}

std::shared_ptr<Basic> NewBasic() {
  return vorn::alg::MakeKept<Basic>();
}

// Collision

Collision::Collision(const Collision& o) : Basic(o), space_(o.GetSpace()) {}

// AssignRenderable reads the label through this virtual, so one AssignRenderable serves every kind
// that overrides only the label.
collision::Label Collision::label() const {
  return class_::WallLabel;
}

Tile& Collision::AssignRenderable(Climate c, ID id) {
  setID(id);
  setR(ParseTileRenderable(c, id));
  // The space starts at (0, 0) and is not added to the tree; the first SetPos or ShiftPos files
  // it, so an assigned but unplaced tile blocks nothing.
  setSpace(collision::NewLabeledSpace(0, 0, TileWidthf64, TileHeightf64, label()));
  return *this;
}

std::shared_ptr<Tile> Collision::Copy() const {
  // The copy shares the renderable and space pointers, so deleting the copy also unfiles the
  // original's space.
  return std::shared_ptr<Collision>(new Collision(*this));
}

void Collision::Delete() {
  Basic::Delete();
  // Removing the space from the tree is what stops the cell from blocking; the undraw alone leaves
  // it solid.
  if (auto s = GetSpace()) collision::Remove(s);
}

// Shared by SetPos and ShiftPos: the renderable moves by (x, y) from where it is, while
// UpdateSpace puts the space at (x, y). After ShiftPos(32, 48) and then ShiftPos(16, 0), the
// picture is at (48, 48) and the space at (16, 0).
Tile& Collision::place(double x, double y) {
  auto r = GetR();
  if (!r) return *this;
  r->ShiftX(x);
  r->ShiftY(y);
  if (auto s = GetSpace()) {
    // A failed update is only logged; the renderable has already moved and the tile is returned as
    // usual.
    if (auto ok = collision::UpdateSpace(x, y, TileWidthf64, TileHeightf64, s); !ok) {
      vorn::dlog::Error(ok.error());
    }
  }
  return *this;
}

Tile& Collision::SetPos(double x, double y) {
  return place(x, y);
}

Tile& Collision::ShiftPos(double x, double y) {
  return place(x, y);
}

Tile& Collision::SetFirstPos(double x, double y) {
  auto r = GetR();
  if (!r) return *this;
  r->ShiftX(x);
  r->ShiftY(y);
  // Relocate changes the box without touching the tree, so the tile blocks nothing until a caller
  // files the space itself.
  if (auto s = GetSpace()) s->Relocate(x, y, TileWidthf64, TileHeightf64);
  return *this;
}

std::pair<double, double> Collision::GetPos() const {
  auto r = GetR();
  // Without a renderable the answer is (0, 0), the same as for a tile that really sits at the
  // origin.
  if (!r) return {0, 0};
  return {r->GetX(), r->GetY()};
}

// RotatorTile

RotatorTile::RotatorTile(const RotatorTile& o)
    : Collision(o),
      vorn::event::Entity(),
      effects::Rotator(),
      Angle(o.GetAngle()),
      rotationStrength_(o.GetRotationStrength()) {}

collision::Label RotatorTile::label() const {
  return class_::RotatorLabel;
}

std::shared_ptr<Tile> RotatorTile::Copy() const {
  return std::shared_ptr<RotatorTile>(new RotatorTile(*this));
}

vorn::event::CID RotatorTile::Init() {
  // weak_from_this only locks when a shared_ptr owns the tile; otherwise the error is logged and 0
  // is returned, which carries no entity.
  auto self = weak_from_this().lock();
  if (!self) {
    vorn::dlog::Error("A rotator tile must be owned by a shared_ptr to register");
    return 0;
  }
  // NextID takes the owning pointer and returns the id through which CID::E() later finds this
  // tile.
  return vorn::event::NextID(std::move(self));
}

Tile& RotatorTile::AssignRenderable(Climate c, ID id) {
  setID(id);
  setR(ParseTileRenderable(c, id));
  // Init has to come before the space is made, since the space is created carrying its id; the
  // strength is reset to 1 on every assignment.
  const vorn::event::CID cid = Init();
  SetRotationStrength(1);
  setSpace(collision::NewFullSpace(0, 0, TileWidthf64, TileHeightf64, label(), cid));
  return *this;
}

// Particle

Particle::Particle(const Particle& o)
    : Basic(o), Angle(o.Angle.load()), gen_(o.GetGenerator()), src_(o.GetSource()) {}

std::shared_ptr<Tile> Particle::Copy() const {
  return std::shared_ptr<Particle>(new Particle(*this));
}

Tile& Particle::AssignRenderable(Climate c, ID id) {
  auto r = ParseTileRenderable(c, id);
  setR(r);
  setID(id);
  // The generator uses the renderable's position at assignment; Draw rebuilds it from wherever the
  // renderable has been moved by then.
  gen_.store(r ? ParseParticleGen(id, r->GetX(), r->GetY(), Angle.load()) : nullptr);
  return *this;
}

void Particle::Delete() {
  auto r = GetR();
  if (!r) return;
  r->UnDraw();
  if (auto src = GetSource()) src->Stop();
}

vorn::Result<void> Particle::Draw() {
  auto r = GetR();
  if (!r) return {};
  ui::Draw(r, r->GetLayer());
  // Rebuilt on every draw so the source starts where the renderable is now, not where it was at
  // AssignRenderable.
  auto gen = ParseParticleGen(Id(), r->GetX(), r->GetY(), Angle.load());
  gen_.store(gen);
  if (!gen) return {};
  // Each call starts a new source; the slot keeps only the newest, which is the one Delete stops
  // and positioning moves.
  auto src = gen->Generate(ui::WorldStackLevel);
  src_.store(src);
  // Only fire spouts bind "IRGoggles", and they bind it on the source's own entity id, so irShow
  // receives the source, not the tile.
  if (src && Id() == FireTileID) vorn::event::CID(src->GetCID()).Bind(irShow, "IRGoggles");
  return {};
}

Tile& Particle::SetLayer(std::int64_t l) {
  auto r = GetR();
  if (!r) return *this;
  r->SetLayer(l);
  if (auto src = GetSource()) src->SetLayer(l);
  return *this;
}

Tile& Particle::SetPos(double x, double y) {
  auto r = GetR();
  if (!r) return *this;
  r->SetPos(x, y);
  if (auto src = GetSource()) src->SetPos(x, y);
  return *this;
}

Tile& Particle::ShiftPos(double x, double y) {
  auto r = GetR();
  if (!r) return *this;
  r->ShiftX(x);
  r->ShiftY(y);
  if (auto src = GetSource()) {
    src->ShiftX(x);
    src->ShiftY(y);
  }
  return *this;
}

// Spread and length are passed as 0; an id missing from particleFuncMap gives null, which callers
// treat as having no recipe.
effects::Generator ParseParticleGen(ID id, double x, double y, double angle) {
  auto it = particleFuncMap.find(id);
  if (it == particleFuncMap.end()) return nullptr;
  return it->second(x, y, angle, 0, 0);
}

std::int64_t irShow(vorn::event::CID id, const std::any& payload) {
  // any_cast on a pointer gives null instead of throwing when the payload is not a bool.
  const bool* show = std::any_cast<bool>(&payload);
  if (!show) {
    vorn::dlog::Warn("IRGoggles payload is not a bool");
    return vorn::event::ResultKeep;
  }
  // Only an entity that is a particle source is acted on; any other entity is skipped.
  auto src = std::dynamic_pointer_cast<particle::Source>(id.E());
  if (!src) return vorn::event::ResultKeep;
  effects::OverDrawTrigger(*show, src->GetGenerator());
  // Every path returns ResultKeep, so later goggle toggles keep reaching this handler.
  return vorn::event::ResultKeep;
}

}  // namespace trelo::tile
