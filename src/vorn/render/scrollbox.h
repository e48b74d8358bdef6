// ScrollBox: a fixed-size window through which renderables scroll at a steady
// pixel rate and loop, what leaves one side coming back on the other.
//
//   auto box = render::NewScrollBox({}, -50, 0, 87, 12);   // left, 50 ms a pixel
//   box->SetReappearPos(190, 10);
//   box->AddRenderable({font->NewStrText("Level 3", 0, 10)});
//
// Inside the box a member shows at the negation of its stored position; texts
// are stored negated when added, so a text added at (x, y) shows at (x, y).
// The box scrolls lazily when drawn and catches up after a pause in drawing;
// after each step it redraws its members into a new picture of its own, and
// drawing the box composites that picture.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "task/shared_slot.h"
#include "vorn/render/renderable.h"
#include "vorn/render/sprite.h"
#include "vorn/vornerr/error.h"

namespace vorn::render {

class ScrollBox : public virtual Renderable, public pauseBool {
 public:
  using Members = std::vector<std::shared_ptr<Renderable>>;

  // Use NewScrollBox.
  ScrollBox(Members rs, std::int64_t milliPerPixelX, std::int64_t milliPerPixelY,
            std::int64_t width, std::int64_t height);

  // Appends the renderables (texts stored at their negated position) and
  // draws every member into the current picture. A null renderable refuses
  // the whole call with "ScrollBox member is nil".
  Result<void> AddRenderable(const Members& rs);
  // The wrap distance becomes (x, y) in every case; a distance of the sign
  // that can never loop returns "ScrollBox will not loop with direction.X: "
  // + dirX + " and reappear.X: " + x (or the same for Y).
  Result<void> SetReappearPos(double x, double y);
  // Unpause also restarts the step times: the first step after it comes one
  // full step time later.
  void Unpause() override;

  // Scroll, then composite the picture at the own position (plus the offset).
  void Draw(Image& buff) override;
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // The box's width and height.
  Dims GetDims() const override { return sprite_->GetDims(); }
  // The box's current picture.
  ImagePtr GetRGBA() const { return sprite_->GetRGBA(); }

  physics::Vector Attach(const physics::Attachable& a, double offX = 0,
                         double offY = 0) const override {
    return sprite_->Attach(a, offX, offY);
  }
  physics::Vector AttachX(const physics::Attachable& a, double offX) const override {
    return sprite_->AttachX(a, offX);
  }
  physics::Vector AttachY(const physics::Attachable& a, double offY) const override {
    return sprite_->AttachY(a, offY);
  }
  physics::Vector Detach() const override { return sprite_->Detach(); }
  physics::Vector Vec() const override { return sprite_->Vec(); }
  std::int64_t GetLayer() const override { return sprite_->GetLayer(); }
  double GetX() const override { return sprite_->GetX(); }
  double GetY() const override { return sprite_->GetY(); }
  void SetLayer(std::int64_t l) override { sprite_->SetLayer(l); }
  void SetPos(double x, double y) override { sprite_->SetPos(x, y); }
  void ShiftX(double dx) override { sprite_->ShiftX(dx); }
  void ShiftY(double dy) override { sprite_->ShiftY(dy); }
  std::string String() const override { return sprite_->String(); }
  void UnDraw() override { sprite_->UnDraw(); }

 private:
  void drawMembers(Image& img, const Members& rs) const;
  void scroll();

  const std::shared_ptr<Sprite> sprite_;
  // Serialises changes of the member list and of the picture: adding
  // members and scroll steps.
  std::mutex mu_;
  task::SharedSlot<const Members> rs_;
  std::atomic<std::int64_t> nextScrollX_, nextScrollY_;  // render clock, nanoseconds
  const std::int64_t scrollRateX_, scrollRateY_;         // nanoseconds a pixel
  const std::int64_t viewW_, viewH_;
  std::atomic<double> reappearX_, reappearY_;
  const double dirX_, dirY_;
};

// A box of width by height at (0, 0), layer 0, playing. A negative rate
// scrolls left (up), a positive one right (down), 0 not at all. Null when rs
// holds a null member (a failed load), which is logged.
std::shared_ptr<ScrollBox> NewScrollBox(ScrollBox::Members rs, std::int64_t milliPerPixelX,
                                        std::int64_t milliPerPixelY, std::int64_t width,
                                        std::int64_t height);

}  // namespace vorn::render
