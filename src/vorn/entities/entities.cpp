/*
 * Builds and registers entity blocks and gives their movement, collision-space and description
 * behaviour. Each New function makes the record under a shared_ptr and fills its point,
 * renderable, id, size, space and movement fields. With cid 0 it registers that record through
 * Init, gives any space the new id, and returns a copy. Records share position storage,
 * renderables and spaces by pointer, so a returned copy moves and draws the same things as the
 * registered one.
 */
#include "vorn/entities/entities.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"

namespace vorn::entities {
namespace {

// Two decimals of the single-precision value.
std::string f2(double v) {
  // Rounded through float first, so 3 prints as "3.00".
  return fmt::format("{:.2f}", static_cast<float>(v));
}

// Registers rec (or, when no shared_ptr owns it, a copy of it) and stores the
// id in rec.
template <class T>
event::CID registerRecord(T& rec) {
  // A live shared_ptr means the entity list gets this very record. Otherwise it gets a heap copy,
  // and both the copy and rec hold the id.
  std::shared_ptr<event::Entity> self = rec.weak_from_this().lock();
  if (!self) {
    auto copy = std::make_shared<T>(rec);
    const event::CID id = event::NextID(copy);
    copy->id = id;
    rec.id = id;
    return id;
  }
  rec.id = event::NextID(std::move(self));
  return rec.id;
}

std::string spaceText(const collision::SpacePtr& s) {
  return s ? s->String() : "nil";
}

// Registers a block built with cid 0; its space (when given) gets the id.
template <class T>
T registered(std::shared_ptr<T> rec, const collision::SpacePtr& space) {
  // Init runs on the shared record, so registerRecord registers it and not a copy. The space then
  // gets the new id before the copy is returned.
  const event::CID id = rec->Init();
  if (space) space->SetCID(id);
  return *rec;
}

}  // namespace

double Point::DistanceTo(double x, double y) const {
  return Distance(physics::NewVector(x, y));
}

std::string Point::String() const {
  return "X(): " + f2(X()) + ", Y(): " + f2(Y());
}

Point NewPoint(double x, double y) {
  return Point(physics::NewVector(x, y));
}

event::CID Doodad::Init() {
  return registerRecord(*this);
}

std::string Doodad::Describe() const {
  return event::TypeName(*this) + " " + String();
}

void Doodad::SetPos(double x, double y) {
  Point::SetPos(x, y);
  // The renderable moves to (x, y) without the point's offsets.
  if (R) R->SetPos(x, y);
}

void Doodad::Destroy() {
  if (R) R->UnDraw();
  // Id 0 names every entity to the bus: a block without an id owns no
  // bindings and no slot.
  if (id <= 0) return;
  // Runs only for a positive id. Ids of 0 or less leave the bus untouched.
  event::CID::UnbindAll();
  event::DropEntity(id);
}

std::string Doodad::String() const {
  return "Doodad: \nP{ " + Point::String() + " }\nR:{ " + (R ? R->String() : "nil") + " }\nID:{ " +
         std::to_string(id) + " }";
}

event::CID Solid::Init() {
  return registerRecord(*this);
}

std::string Solid::Describe() const {
  return event::TypeName(*this) + " " + String();
}

void Solid::SetPos(double x, double y) {
  Doodad::SetPos(x, y);
  (void)collision::UpdateSpace(X(), Y(), W, H, Space);
}

void Solid::ShiftX(double dx) {
  SetPos(X() + dx, Y());
}

void Solid::ShiftY(double dy) {
  SetPos(X(), Y() + dy);
}

void Solid::SetSpace(collision::SpacePtr s) {
  // Either space may be null. A null old space is not removed and a null new one is not added.
  if (Space) collision::Remove(Space);
  Space = std::move(s);
  if (Space) collision::Add(Space);
}

void Solid::Destroy() {
  Doodad::Destroy();
  // For good: a frame handler of the entity still running (a space that
  // follows the position) must not file the space again.
  if (Space) collision::Retire(Space);
}

std::string Solid::String() const {
  return "Solid:\n{" + Doodad::String() + "},\nW: " + f2(W) + ", H: " + f2(H) + ",\nS:{" +
         spaceText(Space) + "}";
}

event::CID Reactive::Init() {
  return registerRecord(*this);
}

std::string Reactive::Describe() const {
  return event::TypeName(*this) + " " + String();
}

void Reactive::SetPos(double x, double y) {
  Doodad::SetPos(x, y);
  (void)collision::UpdateSpace(X(), Y(), W, H, RSpace ? RSpace->GetSpace() : nullptr);
}

std::string Reactive::String() const {
  return "Reactive:\n{" + Doodad::String() + " }, \nW: " + f2(W) + ", H: " + f2(H) + ",\nS:{ " +
         spaceText(RSpace ? RSpace->GetSpace() : nullptr) + "}";
}

void vMoving::ApplyFriction(double outsideFriction) {
  // For outside friction 0.5 and Friction 0.85, Delta is scaled by 0.575. A product above 1 stops
  // it, and a negative product leaves it unchanged.
  const double f = std::clamp(1 - outsideFriction * Friction, 0.0, 1.0);
  Delta.Scale(f);
  // Keeps very small residual motion from lasting for ever.
  if (Delta.Magnitude() < 0.01) Delta.SetPos(0, 0);
}

event::CID Moving::Init() {
  return registerRecord(*this);
}

std::string Moving::Describe() const {
  return event::TypeName(*this) + " " + String();
}

event::CID Interactive::Init() {
  return registerRecord(*this);
}

std::string Interactive::Describe() const {
  return event::TypeName(*this) + " " + String();
}

namespace {

void fillDoodad(Doodad& d, double x, double y, std::shared_ptr<render::Renderable> r,
                event::CID cid) {
  // The renderable is moved before it is stored, so it starts at the block's position.
  if (r) r->SetPos(x, y);
  // Replaces only the Point part, giving the block fresh position storage with zero offsets.
  static_cast<Point&>(d) = NewPoint(x, y);
  d.R = std::move(r);
  d.id = cid;
}

template <class T>
void fillSolid(T& s, double x, double y, double w, double h, std::shared_ptr<render::Renderable> r,
               event::CID cid) {
  fillDoodad(s, x, y, std::move(r), cid);
  s.W = w;
  s.H = h;
  // The space is labelled with cid. When cid is 0, registered later sets the real id.
  s.Space = collision::NewSpace(x, y, w, h, cid);
}

template <class T>
void fillReactive(T& s, double x, double y, double w, double h,
                  std::shared_ptr<render::Renderable> r, event::CID cid) {
  fillDoodad(s, x, y, std::move(r), cid);
  s.W = w;
  s.H = h;
  s.RSpace = collision::NewReactiveSpace(collision::NewSpace(x, y, w, h, cid), {});
}

void fillMoving(vMoving& m, double friction) {
  // Delta and Speed get storage of their own, starting at (0, 0).
  m.Delta = physics::NewVector(0, 0);
  m.Speed = physics::NewVector(0, 0);
  m.Friction = friction;
}

}  // namespace

Doodad NewDoodad(double x, double y, std::shared_ptr<render::Renderable> r, event::CID cid) {
  auto d = std::make_shared<Doodad>();
  fillDoodad(*d, x, y, std::move(r), cid);
  // A nonzero cid returns a copy without registering. With 0, make_shared lets registerRecord
  // register the record itself.
  return cid != 0 ? *d : registered(d, nullptr);
}

Solid NewSolid(double x, double y, double w, double h, std::shared_ptr<render::Renderable> r,
               event::CID cid) {
  auto s = std::make_shared<Solid>();
  fillSolid(*s, x, y, w, h, std::move(r), cid);
  return cid != 0 ? *s : registered(s, s->Space);
}

Reactive NewReactive(double x, double y, double w, double h, std::shared_ptr<render::Renderable> r,
                     event::CID cid) {
  auto s = std::make_shared<Reactive>();
  fillReactive(*s, x, y, w, h, std::move(r), cid);
  // The reactive space's inner space is the one that gets the new id.
  return cid != 0 ? *s : registered(s, s->RSpace->GetSpace());
}

Moving NewMoving(double x, double y, double w, double h, std::shared_ptr<render::Renderable> r,
                 event::CID cid, double friction) {
  auto m = std::make_shared<Moving>();
  fillSolid(*m, x, y, w, h, std::move(r), cid);
  fillMoving(*m, friction);
  return cid != 0 ? *m : registered(m, m->Space);
}

Interactive NewInteractive(double x, double y, double w, double h,
                           std::shared_ptr<render::Renderable> r, event::CID cid, double friction) {
  auto m = std::make_shared<Interactive>();
  fillReactive(*m, x, y, w, h, std::move(r), cid);
  fillMoving(*m, friction);
  // Interactive follows the Reactive path for its space and the Moving path for its delta, speed
  // and friction.
  return cid != 0 ? *m : registered(m, m->RSpace->GetSpace());
}

}  // namespace vorn::entities
