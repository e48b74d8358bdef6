// The draw stack: an ordered list of levels drawn bottom to top into the
// window buffer each frame, each level with its own renderables and order.
//
//   render::SetDrawStack({render::NewCompositeR(), render::NewHeap(false),
//                         render::NewHeap(true)});
//   render::Draw(sprite, 1);            // from any task
//   // the draw task, once per frame:
//   render::PreDraw();
//   render::GlobalDrawStack()->Draw(buffer, view, 640, 480);
//
// A renderable leaves lazily: UnDraw marks it (UndrawnLayer) and its level
// drops it at the next draw; setting a layer afterwards does not bring it
// back. Additions are queued under a per-level lock and taken in by PreDraw,
// so a renderable added during a frame shows from the next one on.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "task/rwlock.h"
#include "vorn/alg/intgeom/intgeom.h"
#include "vorn/render/image.h"
#include "vorn/render/renderable.h"
#include "vorn/vornerr/error.h"

namespace vorn::render {

// One level of the draw stack.
class Addable {
 public:
  virtual ~Addable() = default;
  // Queues r for this level; answers what the level holds for it (levels
  // that take nothing answer null).
  virtual std::shared_ptr<Renderable> Add(std::shared_ptr<Renderable> r, std::int64_t layer) = 0;
  // Add of each of rs in turn, each moved from: with the given layer, or
  // keeping its own when layer is empty. Null renderables are skipped.
  virtual void AddAll(std::span<std::shared_ptr<Renderable>> rs, std::optional<std::int64_t> layer);
  // A new, empty level of the same kind and settings.
  virtual std::shared_ptr<Addable> Copy() const = 0;
  // Takes in what was queued; called once per frame before drawing.
  virtual void PreDraw() = 0;
  // Queues the new one and marks the old one undrawn.
  virtual void Replace(std::shared_ptr<Renderable> old, std::shared_ptr<Renderable> r,
                       std::int64_t layer) = 0;
  // Draws this level's renderables; viewPos is the view's top-left corner in
  // world pixels.
  virtual void draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW,
                    std::int64_t screenH) = 0;
};

// A level kept as a binary min-heap by each item's current layer. Static
// heaps draw in screen pixels without culling; others draw world positions
// relative to the view and skip items outside it.
//
// Layers may change while a frame is drawn: a draw orders its items by their
// layers as read when it begins, and a change made during the draw shows from
// the next frame on; it only affects the order, never the heap's soundness.
class RenderableHeap : public Addable {
 public:
  explicit RenderableHeap(bool isStatic) : static_(isStatic) {}

  // Sets r's layer and queues it.
  std::shared_ptr<Renderable> Add(std::shared_ptr<Renderable> r, std::int64_t layer) override;
  // Queues them all in one hold of the queue's lock.
  void AddAll(std::span<std::shared_ptr<Renderable>> rs,
              std::optional<std::int64_t> layer) override;
  std::shared_ptr<Addable> Copy() const override;
  // Moves the queued renderables (null ones skipped) onto the heap.
  void PreDraw() override;
  void Replace(std::shared_ptr<Renderable> old, std::shared_ptr<Renderable> r,
               std::int64_t layer) override;
  // Extracts every item in ascending layer order, dropping undrawn ones and
  // drawing (or culling) the rest, which form the next frame's heap.
  void draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW,
            std::int64_t screenH) override;

  bool IsStatic() const { return static_; }
  // Items on the heap (draw task only).
  std::size_t Len() const { return rs_.size(); }

 private:
  std::vector<std::shared_ptr<Renderable>> rs_;
  // The draw's working storage, reused between frames.
  std::vector<std::shared_ptr<Renderable>> next_;
  std::vector<std::int64_t> nextKeys_;
  std::vector<std::int64_t> layers_;
  std::vector<std::uint64_t> packed_;
  std::vector<std::pair<std::int64_t, std::size_t>> wide_;
  std::vector<std::size_t> order_;
  std::vector<std::shared_ptr<Renderable>> toPush_;
  const bool static_;
  task::RWLock addLock_;
};

std::shared_ptr<RenderableHeap> NewHeap(bool isStatic);

// A level that keeps its members in insertion order and is also a
// renderable (screen tabs are built from them). An undrawn member's place is
// taken by the last member.
class CompositeR : public LayeredPoint, public Addable {
 public:
  explicit CompositeR(std::vector<std::shared_ptr<Renderable>> members = {});

  // Queues r; the layer argument is ignored and r keeps its own layer.
  std::shared_ptr<Renderable> Add(std::shared_ptr<Renderable> r, std::int64_t layer) override;
  // A new level with no members, sharing this one's position storage.
  std::shared_ptr<Addable> Copy() const override;
  void PreDraw() override;
  void Replace(std::shared_ptr<Renderable> old, std::shared_ptr<Renderable> r,
               std::int64_t layer) override;
  // Culls and draws members in order, swapping undrawn ones out for the last.
  void draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW,
            std::int64_t screenH) override;

  // As a renderable: every member at the composite's position plus its own.
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // Marks the composite and every member undrawn.
  void UnDraw() override;
  ImagePtr GetRGBA() const { return nullptr; }
  // "CompositeR{" + each member's String and a line break + "}".
  std::string String() const override;
  // Members in draw order.
  std::vector<std::shared_ptr<Renderable>> Members() const;

 private:
  CompositeR(const CompositeR& o, std::vector<std::shared_ptr<Renderable>> members);

  mutable std::mutex rsLock_;  // guards rs_ against renderable use from game tasks
  std::vector<std::shared_ptr<Renderable>> rs_;
  std::vector<std::shared_ptr<Renderable>> toPush_;
  task::RWLock addLock_;
};

std::shared_ptr<CompositeR> NewCompositeR(std::vector<std::shared_ptr<Renderable>> members = {});

class DrawStack {
 public:
  explicit DrawStack(std::vector<std::shared_ptr<Addable>> levels);

  // Applies queued removals and additions of levels, then PreDraw of every
  // level, bottom first.
  void PreDraw();
  // draw of every level with the same values, bottom first.
  void Draw(Image& world, alg::intgeom::Point viewPos, std::int64_t screenW, std::int64_t screenH);
  // A new stack with a Copy of each level and the same pending changes.
  std::shared_ptr<DrawStack> Copy() const;

  // Queue a level to go on top / the top level to go, at the next PreDraw.
  void PushLevel(std::shared_ptr<Addable> level);
  void PopLevel();

  std::size_t Len() const;
  // Level i, null when there is none.
  std::shared_ptr<Addable> Level(std::int64_t i) const;
  std::string String() const;

 private:
  mutable task::RWLock lock_;  // as_ is changed by PreDraw, read by Draw from any task
  std::vector<std::shared_ptr<Addable>> as_;
  std::vector<std::shared_ptr<Addable>> toPush_;
  std::int64_t toPop_ = 0;
};

// The stack the draw task renders and Draw adds to. Until SetDrawStack runs
// it is a single non-static heap.
std::shared_ptr<DrawStack> GlobalDrawStack();
// Installs a new stack of the levels and keeps a Copy as the pattern for
// ResetDrawStack; logs both.
void SetDrawStack(std::vector<std::shared_ptr<Addable>> levels);
// The global stack becomes a fresh Copy of the installed pattern.
void ResetDrawStack();
// PreDraw of the global stack.
void PreDraw();

// Adds r to level l of the global stack (on a one-level stack, l is r's
// layer). Errors: "Tried to draw nil", "Layer does not exist on stack".
Result<std::shared_ptr<Renderable>> Draw(std::shared_ptr<Renderable> r, std::int64_t l);
// Draw of each of rs, in order, each moved from (errors logged, not
// returned), with one look-up of the level and one hold of its queue's lock
// for them all: for a task that adds many renderables at once.
void DrawAll(std::span<std::shared_ptr<Renderable>> rs, std::int64_t l);
// Undraws r after d on a task of its own, unless the scene ends first.
void UndrawAfter(std::shared_ptr<Renderable> r, std::chrono::nanoseconds d);
// Draw (its error ignored), then UndrawAfter.
void DrawForTime(std::shared_ptr<Renderable> r, std::int64_t l, std::chrono::nanoseconds d);

// Whether the box with corners (x2i, y2i) and (xi, yi) meets the drawing clip
// polygon; no clip polygon is set, so always true.
bool InDrawPolygon(std::int64_t xi, std::int64_t yi, std::int64_t x2i, std::int64_t y2i);
// The clip polygon's bounding box (min x, min y, max x, max y): all 0.
std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t> DrawPolygonDim();

// A process-wide, never cleared map of named renderables for debugging.
void UpdateDebugMap(const std::string& name, std::shared_ptr<Renderable> r);
std::pair<std::shared_ptr<Renderable>, bool> GetDebugRenderable(const std::string& name);

}  // namespace vorn::render
