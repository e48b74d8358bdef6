/*
 * Implements three renderables made of others. Compound keeps named sub-renderables in a map
 * behind a reader-writer lock, and sends drawing, modifying, pausing and capability questions to
 * the one the current state names. Composite and Reverting keep their member lists in shared slots
 * of vectors that are never changed in place. A writer takes a mutex, builds a new vector from the
 * loaded one and stores it. A reader loads one snapshot and uses it without locking. Reverting
 * passes most calls to the last history entry but asks the first entry about capabilities.
 */
#include "vorn/render/compound.h"

#include <shared_mutex>
#include <utility>

#include "vorn/alg/pool.h"
#include "vorn/dlog/dlog.h"

namespace vorn::render {

Compound::Compound(physics::Vector pos, std::int64_t layer, Map m, std::string start)
    : LayeredPoint(std::move(pos), layer),
      subRenderables_(std::move(m)),
      curRenderable_(std::move(start)) {}

Result<void> Compound::Add(const std::string& k, std::shared_ptr<Modifiable> v) {
  if (!v) return Fail("Compound member is nil");
  std::unique_lock lk(lock_);
  // insert_or_assign reports false in .second when the key was already there; the new v has then
  // replaced the old one before the error is returned.
  const bool existed = subRenderables_.insert_or_assign(k, std::move(v)).second == false;
  if (existed) return Fail("Key already defined. Overwriting");
  return {};
}

Result<void> Compound::Set(const std::string& k) {
  std::unique_lock lk(lock_);
  // Checked before the assignment, so an unknown key leaves curRenderable_ as it was.
  if (!subRenderables_.contains(k)) {
    return Fail("Unknown renderable for string " + k + " on compound");
  }
  curRenderable_ = k;
  return {};
}

std::string Compound::Get() const {
  std::shared_lock lk(lock_);
  return curRenderable_;
}

std::shared_ptr<Modifiable> Compound::GetSub(const std::string& k) const {
  std::shared_lock lk(lock_);
  auto it = subRenderables_.find(k);
  return it == subRenderables_.end() ? nullptr : it->second;
}

// Returns null when the current name has no entry, including a compound built over an empty map.
// The lock is released on return, so callers run the sub-renderable's code without holding lock_.
std::shared_ptr<Modifiable> Compound::current() const {
  std::shared_lock lk(lock_);
  auto it = subRenderables_.find(curRenderable_);
  return it == subRenderables_.end() ? nullptr : it->second;
}

// A snapshot of the members, taken so that Modify and RevertAll call into sub-renderables without
// holding lock_; a member added after the snapshot misses that call.
std::vector<std::shared_ptr<Modifiable>> Compound::subs() const {
  std::shared_lock lk(lock_);
  std::vector<std::shared_ptr<Modifiable>> out;
  out.reserve(subRenderables_.size());
  for (const auto& [k, v] : subRenderables_) out.push_back(v);
  return out;
}

void Compound::SetOffsets(const std::string& k, const physics::Vector& offsets) {
  // GetSub has already released the lock, so SetPos runs unlocked; an absent key is ignored.
  if (auto sub = GetSub(k)) sub->SetPos(offsets.X(), offsets.Y());
}

void Compound::RevertAll() {
  for (const auto& sub : subs()) {
    // Members that are not a Reverting are skipped.
    if (auto* r = dynamic_cast<Reverting*>(sub.get())) r->RevertAll();
  }
}

void Compound::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void Compound::DrawOffset(Image& buff, double xOff, double yOff) {
  // Offsets add up. In the tests, a compound at (3, 2) with xOff 1 and a sub set to (1, 1) draws
  // at (5, 3).
  if (auto cur = current()) cur->DrawOffset(buff, xOff + GetX(), yOff + GetY());
}

ImagePtr Compound::GetRGBA() const {
  auto cur = current();
  return cur ? cur->GetRGBA() : nullptr;
}

Dims Compound::GetDims() const {
  auto cur = current();
  // Fallback size when the current name has no entry.
  return cur ? cur->GetDims() : Dims{6, 6};
}

Modifiable& Compound::Modify(const std::vector<Modification>& ms) {
  for (const auto& sub : subs()) sub->Modify(ms);
  return *this;
}

std::shared_ptr<Modifiable> Compound::Copy() const {
  Map m;
  std::string cur;
  {
    std::shared_lock lk(lock_);
    // Only the map and the name are copied under the shared lock; the members' own Copy calls run
    // after it is released.
    m = subRenderables_;
    cur = curRenderable_;
  }
  // Replaces each pointer in the copied map with that member's Copy, so the new compound shares no
  // member with this one.
  for (auto& [k, v] : m) v = v->Copy();
  // Passes Vec().KeptCopy() for the position, where Composite::Copy passes Vec() itself.
  return alg::MakeKept<Compound>(Vec().KeptCopy(), GetLayer(), std::move(m), std::move(cur));
}

void Compound::Pause() {
  if (auto* p = dynamic_cast<CanPause*>(current().get())) p->Pause();
}

void Compound::Unpause() {
  if (auto* p = dynamic_cast<CanPause*>(current().get())) p->Unpause();
}

bool Compound::IsInterruptable() const {
  // Also works when the current sub is another Compound, which is itself NonInterruptable.
  const auto* n = dynamic_cast<const NonInterruptable*>(current().get());
  return n ? n->IsInterruptable() : true;
}

bool Compound::IsStatic() const {
  const auto* n = dynamic_cast<const NonStatic*>(current().get());
  return n ? n->IsStatic() : true;
}

std::shared_ptr<Compound> NewCompound(std::string start, Compound::Map m) {
  // Every entry is checked before anything is built, and the first null one is logged by its key.
  for (const auto& [k, v] : m) {
    if (!v) {
      dlog::Error("Compound member is nil:", k);
      return nullptr;
    }
  }
  return std::make_shared<Compound>(physics::Vector(), 0, std::move(m), std::move(start));
}

Composite::Composite(physics::Vector pos, std::int64_t layer, Members rs)
    : LayeredPoint(std::move(pos), layer), rs_(std::make_shared<const Members>(std::move(rs))) {}

Result<void> Composite::AppendOffset(std::shared_ptr<Modifiable> r, const physics::Vector& v) {
  if (!r) return Fail("Composite member is nil");
  // The offset is set before the lock is taken and before r becomes visible to readers.
  r->SetPos(v.X(), v.Y());
  std::lock_guard lk(writeLock_);
  // Copy-on-write: readers still holding the old snapshot keep it alive through its shared pointer
  // and never see the append half-done.
  auto next = std::make_shared<Members>(*rs_.load());
  next->push_back(std::move(r));
  rs_.store(std::move(next));
  return {};
}

void Composite::SetOffsets(const std::vector<physics::Vector>& vs) {
  const auto rs = rs_.load();
  // Stops at the shorter list; extra vectors are ignored, as the test's third vector (9, 9) is.
  for (std::size_t i = 0; i < vs.size() && i < rs->size(); ++i) {
    (*rs)[i]->SetPos(vs[i].X(), vs[i].Y());
  }
}

std::shared_ptr<Modifiable> Composite::Get(std::int64_t i) const {
  const auto rs = rs_.load();
  // Negative or past-the-end indices give null, never an out-of-range access.
  if (i < 0 || static_cast<std::size_t>(i) >= rs->size()) return nullptr;
  return (*rs)[static_cast<std::size_t>(i)];
}

void Composite::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void Composite::DrawOffset(Image& buff, double xOff, double yOff) {
  // The position is read once, so every member in this draw uses the same origin; later members
  // draw over earlier ones.
  const double x = GetX() + xOff, y = GetY() + yOff;
  const auto members = rs_.load();
  for (const auto& m : *members) m->DrawOffset(buff, x, y);
}

void Composite::UnDraw() {
  // Undraws the composite itself first, then each member of one snapshot.
  LayeredPoint::UnDraw();
  const auto members = rs_.load();
  for (const auto& m : *members) m->UnDraw();
}

Modifiable& Composite::Modify(const std::vector<Modification>& ms) {
  const auto members = rs_.load();
  for (const auto& m : *members) m->Modify(ms);
  return *this;
}

std::shared_ptr<Modifiable> Composite::Copy() const {
  Members rs;
  const auto members = rs_.load();
  rs.reserve(members->size());
  for (const auto& m : *members) rs.push_back(m->Copy());
  // Vec() goes in as it is; the tests show that the copy then shares position storage with the
  // original.
  return alg::MakeKept<Composite>(Vec(), GetLayer(), std::move(rs));
}

std::string Composite::String() const {
  std::string s = "Composite{";
  const auto members = rs_.load();
  for (const auto& m : *members) s += m->String() + "\n";
  return s + "}";
}

std::shared_ptr<Composite> NewComposite(Composite::Members sl) {
  for (std::size_t i = 0; i < sl.size(); ++i) {
    if (!sl[i]) {
      dlog::Error("Composite member is nil:", i);
      return nullptr;
    }
  }
  return std::make_shared<Composite>(physics::Vector(), 0, std::move(sl));
}

Reverting::Reverting(std::vector<std::shared_ptr<Modifiable>> history)
    : rs_(std::make_shared<const History>(std::move(history))) {}

Modifiable& Reverting::Modify(const std::vector<Modification>& ms) {
  // Held across load, copy and store, so two concurrent Modify calls can't both extend the same
  // snapshot and lose one entry.
  std::lock_guard lk(writeLock_);
  const auto rs = rs_.load();
  // The new entry is a modified Copy of the current one, so earlier entries stay as they were for
  // Revert.
  auto modified = rs->back()->Copy();
  modified->Modify(ms);
  auto next = std::make_shared<History>(*rs);
  next->push_back(std::move(modified));
  rs_.store(std::move(next));
  return *this;
}

void Reverting::Revert(std::int64_t n) {
  std::lock_guard lk(writeLock_);
  const auto rs = rs_.load();
  // The current entry's position is saved before it is dropped, so the entry that takes its place
  // is put where it was.
  const double x = rs->back()->GetX(), y = rs->back()->GetY();
  const auto len = static_cast<std::int64_t>(rs->size());
  // Clamped so the first entry stays: with 3 entries and n = 10, n becomes 2 and one entry is
  // left. n = 0 drops nothing but still moves the last entry to its own position.
  if (n >= len) n = len - 1;
  if (n < 0) return;
  // Keeps the first len - n entries.
  auto next = std::make_shared<History>(rs->begin(), rs->end() - n);
  next->back()->SetPos(x, y);
  rs_.store(std::move(next));
}

void Reverting::RevertAll() {
  // Len() - 1 drops everything but the first entry.
  Revert(static_cast<std::int64_t>(Len()) - 1);
}

std::shared_ptr<Modifiable> Reverting::Copy() const {
  History h;
  const auto members = rs_.load();
  for (const auto& m : *members) h.push_back(m->Copy());
  return std::make_shared<Reverting>(std::move(h));
}

void Reverting::Pause() {
  const auto rs = rs_.load();
  // With a one-entry history, back and front are the same entry and get Pause twice.
  if (auto* p = dynamic_cast<CanPause*>(rs->back().get())) p->Pause();
  if (auto* p = dynamic_cast<CanPause*>(rs->front().get())) p->Pause();
}

void Reverting::Unpause() {
  const auto rs = rs_.load();
  if (auto* p = dynamic_cast<CanPause*>(rs->back().get())) p->Unpause();
  if (auto* p = dynamic_cast<CanPause*>(rs->front().get())) p->Unpause();
}

bool Reverting::IsInterruptable() const {
  const auto rs = rs_.load();
  // Asks the first entry, not the current one.
  const auto* n = dynamic_cast<const NonInterruptable*>(rs->front().get());
  return n ? n->IsInterruptable() : true;
}

bool Reverting::IsStatic() const {
  const auto rs = rs_.load();
  const auto* n = dynamic_cast<const NonStatic*>(rs->front().get());
  return n ? n->IsStatic() : true;
}

physics::Vector Reverting::Attach(const physics::Attachable& a, double offX, double offY) const {
  // Each forwarded call loads a fresh snapshot through Current().
  return Current()->Attach(a, offX, offY);
}
physics::Vector Reverting::AttachX(const physics::Attachable& a, double offX) const {
  return Current()->AttachX(a, offX);
}
physics::Vector Reverting::AttachY(const physics::Attachable& a, double offY) const {
  return Current()->AttachY(a, offY);
}
physics::Vector Reverting::Detach() const {
  return Current()->Detach();
}
physics::Vector Reverting::Vec() const {
  return Current()->Vec();
}
void Reverting::Draw(Image& buff) {
  Current()->Draw(buff);
}
void Reverting::DrawOffset(Image& buff, double xOff, double yOff) {
  Current()->DrawOffset(buff, xOff, yOff);
}
Dims Reverting::GetDims() const {
  return Current()->GetDims();
}
std::int64_t Reverting::GetLayer() const {
  return Current()->GetLayer();
}
double Reverting::GetX() const {
  return Current()->GetX();
}
double Reverting::GetY() const {
  return Current()->GetY();
}
void Reverting::SetLayer(std::int64_t l) {
  Current()->SetLayer(l);
}
void Reverting::SetPos(double x, double y) {
  Current()->SetPos(x, y);
}
void Reverting::ShiftX(double dx) {
  Current()->ShiftX(dx);
}
void Reverting::ShiftY(double dy) {
  Current()->ShiftY(dy);
}
std::string Reverting::String() const {
  return Current()->String();
}
void Reverting::UnDraw() {
  Current()->UnDraw();
}
ImagePtr Reverting::GetRGBA() const {
  return Current()->GetRGBA();
}

std::shared_ptr<Reverting> NewReverting(std::shared_ptr<Modifiable> m) {
  if (!m) return nullptr;
  return std::make_shared<Reverting>(std::vector<std::shared_ptr<Modifiable>>{std::move(m)});
}

}  // namespace vorn::render
