// Renderables built out of others.
//
// Compound: named sub-renderables of which one, the current state, shows.
//
//   auto door = render::NewCompound("closed", {{"closed", shut}, {"opening", seq}});
//   door->Set("opening");
//
// Composite: members drawn together, each at its own offset from the group.
//
// Reverting: a modifiable that keeps a history of modified copies so that
// modifications can be taken back (status tints: Modify to tint, RevertAll
// to drop every tint).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "task/rwlock.h"
#include "task/shared_slot.h"
#include "vorn/physics/vector.h"
#include "vorn/render/renderable.h"
#include "vorn/vornerr/error.h"

namespace vorn::render {

class Compound : public LayeredPoint,
                 public Modifiable,
                 public CanPause,
                 public NonInterruptable,
                 public NonStatic {
 public:
  using Map = std::unordered_map<std::string, std::shared_ptr<Modifiable>>;

  // Use NewCompound.
  Compound(physics::Vector pos, std::int64_t layer, Map m, std::string start);

  // Stores v under k. Replacing an existing key returns the error "Key
  // already defined. Overwriting" (v is stored all the same); a null v is
  // refused with "Compound member is nil".
  Result<void> Add(const std::string& k, std::shared_ptr<Modifiable> v);
  // Makes k the current state; an unknown k returns "Unknown renderable for
  // string <k> on compound" and keeps the state. An animation switched to
  // goes on from the frame it stopped on.
  Result<void> Set(const std::string& k);
  // The name of the current state.
  std::string Get() const;
  // The sub-renderable under k; null when there is none.
  std::shared_ptr<Modifiable> GetSub(const std::string& k) const;
  // SetPos of the sub-renderable under k (its offset); nothing when absent.
  void SetOffsets(const std::string& k, const physics::Vector& offsets);
  // RevertAll of every sub-renderable that is a Reverting.
  void RevertAll();

  // The current sub-renderable at the compound's position (plus the offset).
  // A current state that names no sub-renderable draws nothing, reports no
  // picture and a size of 6 by 6.
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  ImagePtr GetRGBA() const override;
  Dims GetDims() const override;
  // Modify of every sub-renderable, in no fixed order.
  Modifiable& Modify(const std::vector<Modification>& ms) override;
  // A new compound at a copy of the position with every sub-renderable's Copy.
  std::shared_ptr<Modifiable> Copy() const override;

  // Passed to the current sub-renderable when it can pause.
  void Pause() override;
  void Unpause() override;
  // The current sub-renderable's answer when it has one, else true.
  bool IsInterruptable() const override;
  bool IsStatic() const override;

 private:
  std::shared_ptr<Modifiable> current() const;
  std::vector<std::shared_ptr<Modifiable>> subs() const;

  mutable task::RWLock lock_;  // guards subRenderables_ and curRenderable_
  Map subRenderables_;
  std::string curRenderable_;
};

// A compound at (0, 0), layer 0, over m with current state start. Null when
// m holds a null sub-renderable (a failed load), which is logged.
std::shared_ptr<Compound> NewCompound(std::string start, Compound::Map m);

class Composite : public LayeredPoint, public Modifiable {
 public:
  using Members = std::vector<std::shared_ptr<Modifiable>>;

  // Use NewComposite.
  Composite(physics::Vector pos, std::int64_t layer, Members rs);

  // r's SetPos with v's x and y, then appends r. A null r is refused with
  // "Composite member is nil".
  Result<void> AppendOffset(std::shared_ptr<Modifiable> r, const physics::Vector& v);
  // Member i's SetPos with vector i's x and y, for every i both lists have.
  void SetOffsets(const std::vector<physics::Vector>& vs);
  // Member i; null outside.
  std::shared_ptr<Modifiable> Get(std::int64_t i) const;

  // Every member at the composite's position (plus the offset), in order.
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // Undraws the composite and every member.
  void UnDraw() override;
  ImagePtr GetRGBA() const override { return nullptr; }
  // Modify of every member, in order.
  Modifiable& Modify(const std::vector<Modification>& ms) override;
  // A new composite sharing this one's position storage, with every
  // member's Copy.
  std::shared_ptr<Modifiable> Copy() const override;
  // "Composite{" + each member's String and a line break + "}".
  std::string String() const override;

 private:
  std::mutex writeLock_;  // serialises changes of the member list
  task::SharedSlot<const Members> rs_;
};

// A composite at (0, 0), layer 0, over sl. Null when sl holds a null member
// (a failed load), which is logged.
std::shared_ptr<Composite> NewComposite(Composite::Members sl);

class Reverting : public Modifiable, public CanPause, public NonInterruptable, public NonStatic {
 public:
  // Use NewReverting.
  explicit Reverting(std::vector<std::shared_ptr<Modifiable>> history);

  // Appends a modified Copy of the current entry and makes it current;
  // earlier entries never change.
  Modifiable& Modify(const std::vector<Modification>& ms) override;
  // Drops the last n entries (never the first; n < 0 does nothing) and puts
  // the new current entry where the dropped one was.
  void Revert(std::int64_t n);
  // Back to the first entry.
  void RevertAll();
  // The current entry.
  std::shared_ptr<Modifiable> Current() const { return rs_.load()->back(); }
  // Entries in the history, first included.
  std::size_t Len() const { return rs_.load()->size(); }

  // A new reverting over every entry's Copy.
  std::shared_ptr<Modifiable> Copy() const override;
  // To the current entry, then to the first one, where they can pause.
  void Pause() override;
  void Unpause() override;
  // The first entry's answer when it has one, else true.
  bool IsInterruptable() const override;
  bool IsStatic() const override;

  // Everything else is the current entry's.
  physics::Vector Attach(const physics::Attachable& a, double offX = 0,
                         double offY = 0) const override;
  physics::Vector AttachX(const physics::Attachable& a, double offX) const override;
  physics::Vector AttachY(const physics::Attachable& a, double offY) const override;
  physics::Vector Detach() const override;
  physics::Vector Vec() const override;
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  Dims GetDims() const override;
  std::int64_t GetLayer() const override;
  double GetX() const override;
  double GetY() const override;
  void SetLayer(std::int64_t l) override;
  void SetPos(double x, double y) override;
  void ShiftX(double dx) override;
  void ShiftY(double dy) override;
  std::string String() const override;
  void UnDraw() override;
  ImagePtr GetRGBA() const override;

 private:
  using History = std::vector<std::shared_ptr<Modifiable>>;

  std::mutex writeLock_;  // serialises changes of the history
  task::SharedSlot<const History> rs_;
};

// A reverting with history [m]; null when m is null.
std::shared_ptr<Reverting> NewReverting(std::shared_ptr<Modifiable> m);

}  // namespace vorn::render
