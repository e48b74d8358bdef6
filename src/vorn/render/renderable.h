// What every drawable thing shares: the Renderable interface the draw stack
// works with, Modifiable for renderables whose picture image modifications
// change, the optional capabilities, and LayeredPoint, the position-plus-layer
// record nearly every renderable builds on.
//
// World and screen coordinates are pixels, x to the right and y downward; a
// renderable's position is its top-left corner.
//
// Renderables take no locks: game tasks move, re-layer, modify and undraw
// them while the draw task reads them, so every position cell, layer and
// image reference is read and written whole (a frame may show the old or the
// new value).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "task/shared_slot.h"
#include "vorn/physics/vector.h"
#include "vorn/render/image.h"
#include "vorn/render/mods.h"

namespace vorn::render {

// The layer of a renderable that its draw-stack level drops at its next draw.
inline constexpr std::int64_t UndrawnLayer = -1000;

// Width and height used for culling.
using Dims = std::pair<std::int64_t, std::int64_t>;

// Anything drawable at a layer. The position operations (Attach, AttachX,
// AttachY, Detach, Vec) come from physics::Attachable.
class Renderable : public physics::Attachable {
 public:
  // Draws at the own position.
  virtual void Draw(Image& buff) = 0;
  // Draws at the own position plus the offset.
  virtual void DrawOffset(Image& buff, double xOff, double yOff) = 0;
  virtual Dims GetDims() const = 0;
  // UndrawnLayer means undrawn.
  virtual std::int64_t GetLayer() const = 0;
  // Position including the offset.
  virtual double GetX() const = 0;
  virtual double GetY() const = 0;
  virtual void SetLayer(std::int64_t l) = 0;
  virtual void SetPos(double x, double y) = 0;
  virtual void ShiftX(double dx) = 0;
  virtual void ShiftY(double dy) = 0;
  virtual std::string String() const = 0;
  // Marks the renderable undrawn (UndrawnLayer).
  virtual void UnDraw() = 0;
  // Where the state that game tasks change every frame lies when it is kept
  // apart from the renderable (a particle's layer and position), or null:
  // a draw asks for that memory ahead of its use, since the line was last
  // written on another core.
  virtual const void* HotState() const { return nullptr; }
};

// A renderable whose picture can be copied and changed by modifications.
class Modifiable : public virtual Renderable {
 public:
  // A new modifiable showing the same picture; what the copy still shares
  // with the original is told by each kind.
  virtual std::shared_ptr<Modifiable> Copy() const = 0;
  // The image currently shown, or null.
  virtual ImagePtr GetRGBA() const = 0;
  // Applies the modifications in order; answers the receiver.
  virtual Modifiable& Modify(const std::vector<Modification>& ms) = 0;
};

// Optional capabilities: test with dynamic_cast and act only on a hit. A
// renderable without them does nothing on Pause and Unpause and answers true
// to IsInterruptable and IsStatic.
class CanPause {
 public:
  virtual ~CanPause() = default;
  virtual void Pause() = 0;
  virtual void Unpause() = 0;
};

class NonInterruptable {
 public:
  virtual ~NonInterruptable() = default;
  virtual bool IsInterruptable() const = 0;
};

class NonStatic {
 public:
  virtual ~NonStatic() = default;
  virtual bool IsStatic() const = 0;
};

// The playing flag of renderables that can pause; true when made.
class pauseBool : public CanPause {
 public:
  void Pause() override { playing_.store(false, std::memory_order_relaxed); }
  void Unpause() override { playing_.store(true, std::memory_order_relaxed); }
  bool Playing() const { return playing_.load(std::memory_order_relaxed); }

 private:
  std::atomic<bool> playing_{true};
};

// Position and layer. Derived renderables supply Draw and DrawOffset;
// GetDims is 6 by 6 unless they have a size of their own.
//
// The position is a physics::Vector; Attach and its kin return new vectors
// as physics does, and SetVec installs one, so
//
//   label->SetVec(label->Attach(*box, 4, -8));
//
// makes the label follow the box. A copy of the record (its copy
// constructor) shares the position storage; a renderable's Copy takes
// LayeredPoint(Vec().Copy(), GetLayer()), fresh storage holding the stored
// x and y with zero offsets.
class LayeredPoint : public virtual Renderable {
 public:
  // At (0, 0) with fresh storage, layer 0.
  LayeredPoint();
  // At (x, y) with fresh storage.
  LayeredPoint(double x, double y, std::int64_t layer = 0);
  LayeredPoint(physics::Vector v, std::int64_t layer);
  LayeredPoint(const LayeredPoint& o);
  // Takes o's position vector (o keeps none and is only fit to be destroyed)
  // and its layer; the same point as a copy, with no handles copied.
  LayeredPoint(LayeredPoint&& o) noexcept;
  LayeredPoint& operator=(const LayeredPoint&) = delete;

  physics::Vector Attach(const physics::Attachable& a, double offX = 0,
                         double offY = 0) const override;
  physics::Vector AttachX(const physics::Attachable& a, double offX) const override;
  physics::Vector AttachY(const physics::Attachable& a, double offY) const override;
  physics::Vector Detach() const override;
  physics::Vector Vec() const override;
  // Replaces the position (whole, safe against concurrent readers).
  void SetVec(physics::Vector v);

  Dims GetDims() const override { return {6, 6}; }
  std::int64_t GetLayer() const override { return layer_.load(std::memory_order_relaxed); }
  double GetX() const override;
  double GetY() const override;
  void SetLayer(std::int64_t l) override { layer_.store(l, std::memory_order_relaxed); }
  // Writes the stored x and y; the offsets stay.
  void SetPos(double x, double y) override;
  void ShiftX(double dx) override;
  void ShiftY(double dy) override;
  // "X(): 3.00, Y(): 4.50, L: 7": x and y in single precision, two decimals.
  std::string String() const override;
  void UnDraw() override { SetLayer(UndrawnLayer); }

 protected:
  // The position vector itself, for derived renderables that work on its
  // cells often: they keep it, and ask vecIs whether it is still the one in
  // use, which copies no reference. Until SetVec runs it is a member of this
  // renderable and lives as long as it.
  std::shared_ptr<physics::Vector> vec() const {
    if (!replaced_.load(std::memory_order_acquire)) {
      return std::shared_ptr<physics::Vector>(std::shared_ptr<void>(),
                                              const_cast<physics::Vector*>(&vec0_));
    }
    return vec_.load();
  }
  bool vecIs(const physics::Vector* v) const {
    if (!replaced_.load(std::memory_order_acquire)) return v == &vec0_;
    return vec_.With([v](const physics::Vector& cur) { return &cur == v; });
  }
  // Where the flag that vecIs reads first lies, for a caller that fetches
  // the memory of many renderables ahead of its use.
  const void* vecFlag() const { return &replaced_; }

 private:
  // Calls f with the current position vector.
  template <class F>
  auto withVec(F&& f) const {
    if (!replaced_.load(std::memory_order_acquire)) return f(vec0_);
    return vec_.With(std::forward<F>(f));
  }
  // Calls f to write the current position vector's cells.
  template <class F>
  void moveVec(F&& f) {
    if (!replaced_.load(std::memory_order_acquire)) {
      f(vec0_);
      return;
    }
    f(*vec_.load());
  }

  // The position given when made, read without a lock: it is never
  // reassigned (moving it writes its cells). It stands until SetVec puts
  // another in vec_ and sets replaced_.
  physics::Vector vec0_;
  task::SharedSlot<physics::Vector> vec_;
  std::atomic<bool> replaced_{false};
  std::atomic<std::int64_t> layer_;
};

}  // namespace vorn::render
