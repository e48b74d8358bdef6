// Animations and sequences: renderables whose picture changes over time.
//
//   auto walk = render::LoadSheetAnimation("32x32/walk.png", 32, 32, 0, 10,
//                                          {0, 0, 1, 0, 2, 0});
//   (*walk)->SetTriggerID(player.CID);   // "AnimationEnd" at each wrap
//
// Both advance lazily: only when drawn, at most one step per draw, once more
// than a frame time has passed since the last step. No timer or task exists
// per animation; the draw task drives them. An animation reports a finished
// cycle by triggering "AnimationEnd" on its entity id as it wraps back to its
// first frame; a sequence as its last member begins to show.
//
// Pause, Unpause, SetTriggerID, Modify and the Interruptable flag may be used
// from any task while the draw task draws.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "task/shared_slot.h"
#include "vorn/event/cid.h"
#include "vorn/render/loader.h"
#include "vorn/render/renderable.h"
#include "vorn/vornerr/error.h"

namespace vorn::render {

// Frame time and cycle state shared by animations and sequences.
class frameClock {
 public:
  frameClock(std::int64_t frameTime, std::int64_t lastChange, std::int64_t sheetPos = 0,
             event::CID cID = 0)
      : sheetPos_(sheetPos), frameTime_(frameTime), lastChange_(lastChange), cID_(cID.id) {}

  // Steps sheetPos once when more than a frame time passed since the last
  // step; answers whether it stepped.
  bool advance(std::size_t n);
  std::int64_t sheetPos() const { return sheetPos_.load(std::memory_order_relaxed); }
  std::int64_t frameTime() const { return frameTime_; }
  std::int64_t lastChange() const { return lastChange_.load(std::memory_order_relaxed); }
  event::CID cID() const { return cID_.load(std::memory_order_relaxed); }
  void setCID(event::CID id) { cID_.store(id.id, std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> sheetPos_;
  const std::int64_t frameTime_;          // nanoseconds
  std::atomic<std::int64_t> lastChange_;  // nanoseconds of the render clock
  std::atomic<std::int64_t> cID_;
};

class Animation : public LayeredPoint,
                  public Modifiable,
                  public pauseBool,
                  public NonInterruptable,
                  public NonStatic {
 public:
  using Frames = std::vector<std::pair<std::int64_t, std::int64_t>>;

  // Use NewAnimation.
  Animation(physics::Vector pos, std::int64_t layer, std::shared_ptr<const Sheet> sheet,
            std::shared_ptr<const Frames> frames, std::int64_t frameTime, std::int64_t lastChange,
            std::int64_t sheetPos, event::CID cID, bool playing, bool interruptable);

  // Cleared by game code for animations that must not be replaced before
  // they end; true when made.
  std::atomic<bool> Interruptable{true};

  void SetTriggerID(event::CID id) { clock_.setCID(id); }
  bool IsInterruptable() const override { return Interruptable.load(std::memory_order_relaxed); }
  bool IsStatic() const override { return false; }

  // Advance, then draw the current frame at the own position.
  void Draw(Image& buff) override;
  // Advance, then draw the current frame at the own position plus the offset.
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // The current frame's image (no advance).
  ImagePtr GetRGBA() const override;
  // The current frame image's maximum x and y.
  Dims GetDims() const override;
  // Replaces every image of the animation's own sheet (listed in the frames
  // or not) by the modifications' result.
  Modifiable& Modify(const std::vector<Modification>& ms) override;
  // A new animation at a copy of the position, with the same state and a
  // sheet of new image records sharing the pixels.
  std::shared_ptr<Modifiable> Copy() const override;

  std::int64_t SheetPos() const { return clock_.sheetPos(); }

 private:
  frameClock clock_;
  std::shared_ptr<const Frames> frames_;  // never changed
  task::SharedSlot<const Sheet> sheet_;   // the animation's own column lists
};

// An animation over a copy of sheet's column lists (the frame images are
// shared) showing frames given as flat (column, row) pairs at fps frames a
// second. Errors: "Uneven number of animation coordinates"; no frames, a
// frame outside the sheet, or fps not above 0 are refused too.
Result<std::shared_ptr<Animation>> NewAnimation(std::shared_ptr<const Sheet> sheet, double fps,
                                                const std::vector<std::int64_t>& frames);
// NewAnimation(sheet, fps, frames); w, h and pad are not used.
Result<std::shared_ptr<Animation>> LoadAnimation(std::shared_ptr<const Sheet> sheet, std::int64_t w,
                                                 std::int64_t h, std::int64_t pad, double fps,
                                                 const std::vector<std::int64_t>& frames);
// The sheet fileName of the image folder (cut or taken with LoadSheet), then
// LoadAnimation.
Result<std::shared_ptr<Animation>> LoadSheetAnimation(const std::string& fileName, std::int64_t w,
                                                      std::int64_t h, std::int64_t pad, double fps,
                                                      const std::vector<std::int64_t>& frames);

class Sequence : public LayeredPoint,
                 public Modifiable,
                 public pauseBool,
                 public NonInterruptable,
                 public NonStatic {
 public:
  using Members = std::vector<std::shared_ptr<Modifiable>>;

  // Use NewSequence.
  Sequence(physics::Vector pos, std::int64_t layer, Members rs, std::int64_t frameTime,
           std::int64_t lastChange, std::int64_t sheetPos, event::CID cID, bool playing,
           bool interruptable);

  std::atomic<bool> Interruptable{true};

  void SetTriggerID(event::CID id) { clock_.setCID(id); }
  bool IsInterruptable() const override { return Interruptable.load(std::memory_order_relaxed); }
  bool IsStatic() const override { return false; }

  // Advance, then the current member's DrawOffset with the own position
  // (plus the offset).
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // The current member's picture.
  ImagePtr GetRGBA() const override;
  // Modify of every member, in order.
  Modifiable& Modify(const std::vector<Modification>& ms) override;
  // A new sequence sharing this one's position storage, with every member's
  // Copy.
  std::shared_ptr<Modifiable> Copy() const override;
  // Member i; null outside.
  std::shared_ptr<Modifiable> Get(std::int64_t i) const;

  std::int64_t SheetPos() const { return clock_.sheetPos(); }

 private:
  frameClock clock_;
  const Members rs_;
};

// A sequence at (0, 0) over the members at fps frames a second. An empty
// member list, a null member or fps not above 0 are refused.
Result<std::shared_ptr<Sequence>> NewSequence(Sequence::Members members, double fps);

}  // namespace vorn::render
