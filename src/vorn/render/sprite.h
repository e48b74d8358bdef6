// Sprite: one image at a position and a layer, the simplest renderable.
//
//   auto s = render::NewSprite(10, 20, img);
//   s->Modify({render::FlipX});       // s shows a new, flipped image
//   auto c = s->Copy();               // shares s's pixels until modified
#pragma once

#include <memory>
#include <vector>

#include "vorn/render/image.h"
#include "vorn/render/renderable.h"
#include "vorn/vornerr/error.h"

namespace vorn::render {

class Sprite : public LayeredPoint, public Modifiable {
 public:
  // At (x, y) with fresh position storage, zero offsets, layer 0.
  Sprite(double x, double y, ImagePtr img);
  Sprite(physics::Vector v, std::int64_t layer, ImagePtr img);

  // The image, or null.
  ImagePtr GetRGBA() const override { return img_.load(); }
  void SetRGBA(ImagePtr img) { img_.store(std::move(img)); }
  bool IsNil() const { return GetRGBA() == nullptr; }

  // The image's maximum x and y; (6, 6) without an image.
  Dims GetDims() const override;
  // Composites the image at (int(GetX()), int(GetY())); nothing without one.
  void Draw(Image& buff) override;
  // Composites at (int(xOff + GetX()), int(yOff + GetY())), truncating toward
  // zero.
  void DrawOffset(Image& buff, double xOff, double yOff) override;
  // A new sprite at a copy of the position (fresh storage), same layer, with
  // a new image record sharing this one's pixels.
  std::shared_ptr<Modifiable> Copy() const override;
  // Replaces the image by each modification's result in turn.
  Modifiable& Modify(const std::vector<Modification>& ms) override;

 private:
  task::SharedSlot<Image> img_;
};

std::shared_ptr<Sprite> NewSprite(double x, double y, ImagePtr img);

// Flattens the sprites into one: a copy of the last sprite whose image gets
// each earlier sprite's image filled in where it is fully transparent (later
// sprites lie on top). Fails on an empty list or a null sprite.
Result<std::shared_ptr<Sprite>> OverlaySprites(const std::vector<std::shared_ptr<Sprite>>& sprites);

}  // namespace vorn::render
