/*
 * A LayeredPoint that draws an image at its position truncated to whole pixels. Each method reads
 * the image once through GetRGBA and installs a new one whole through SetRGBA. So drawing, Copy
 * and Modify each work on one image even if another task replaces it meanwhile.
 */
#include "vorn/render/sprite.h"

#include "vorn/alg/numeric.h"
#include "vorn/alg/pool.h"

namespace vorn::render {

Sprite::Sprite(double x, double y, ImagePtr img) : LayeredPoint(x, y), img_(std::move(img)) {}

Sprite::Sprite(physics::Vector v, std::int64_t layer, ImagePtr img)
    : LayeredPoint(std::move(v), layer), img_(std::move(img)) {}

Dims Sprite::GetDims() const {
  const ImagePtr img = GetRGBA();
  // Without an image the size falls back to 6 by 6, as for a bare LayeredPoint.
  if (!img) return {6, 6};
  return {img->Bounds().MaxX, img->Bounds().MaxY};
}

void Sprite::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void Sprite::DrawOffset(Image& buff, double xOff, double yOff) {
  const ImagePtr img = GetRGBA();
  if (!img) return;
  ShinyDraw(buff, *img, alg::TruncToInt64(xOff + GetX()), alg::TruncToInt64(yOff + GetY()));
}

std::shared_ptr<Modifiable> Sprite::Copy() const {
  const ImagePtr img = GetRGBA();
  return alg::MakeKept<Sprite>(Vec().KeptCopy(), GetLayer(),
                               img ? alg::MakeKept<Image>(*img) : nullptr);
}

Modifiable& Sprite::Modify(const std::vector<Modification>& ms) {
  ImagePtr img = GetRGBA();
  if (!img) return *this;
  // Each modification works on the previous result, and only the final image is installed.
  for (const Modification& m : ms) img = std::make_shared<Image>(m(*img));
  SetRGBA(std::move(img));
  return *this;
}

std::shared_ptr<Sprite> NewSprite(double x, double y, ImagePtr img) {
  return std::make_shared<Sprite>(x, y, std::move(img));
}

Result<std::shared_ptr<Sprite>> OverlaySprites(
    const std::vector<std::shared_ptr<Sprite>>& sprites) {
  if (sprites.empty()) return Fail("OverlaySprites needs at least one sprite");
  for (const auto& s : sprites) {
    if (!s) return Fail("OverlaySprites got a nil sprite");
  }
  // The last sprite is the base: its stored position in fresh storage, its layer and a copy of its
  // image. The others, from next-to-last back to the first, are then applied through FillMask of
  // their images.
  const Sprite& last = *sprites.back();
  const ImagePtr lastImg = last.GetRGBA();
  auto out = std::make_shared<Sprite>(last.Vec().Copy(), last.GetLayer(),
                                      lastImg ? std::make_shared<Image>(*lastImg) : nullptr);
  for (auto it = sprites.rbegin() + 1; it != sprites.rend(); ++it) {
    if (const ImagePtr under = (*it)->GetRGBA()) out->Modify({FillMask(*under)});
  }
  return out;
}

}  // namespace vorn::render
