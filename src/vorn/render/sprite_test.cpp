/*
 * Tests Sprite and OverlaySprites with small images whose only opaque pixel is a red marker at (0,
 * 0), so the marker's place shows where a draw, flip or cut put the image. Each test builds its
 * own sprites and buffers, so no test depends on another's state.
 */
#include "vorn/render/sprite.h"

#include <gtest/gtest.h>

#include "vorn/render/mods.h"

namespace vorn::render {
namespace {

using Px = std::array<std::uint8_t, 4>;

// A w×h image, transparent except for the red top-left pixel that later checks look for.
ImagePtr marked(std::int64_t w, std::int64_t h) {
  auto img = std::make_shared<Image>(w, h);
  img->Set(0, 0, Color::RGBA(255, 0, 0, 255));  // top-left marker
  return img;
}

TEST(SpriteTest, WithoutImage) {
  Sprite s(1, 2, nullptr);
  EXPECT_TRUE(s.IsNil());
  EXPECT_EQ(s.GetDims(), (Dims{6, 6}));
  Image buff(8, 8);
  s.Draw(buff);
  EXPECT_EQ(buff.RGBAAt(1, 2), (Px{0, 0, 0, 0}));
  EXPECT_TRUE(s.Modify({FlipX}).GetRGBA() == nullptr);
}

TEST(SpriteTest, StringLayerAndDims) {
  Sprite s(3, 4.5, marked(5, 7));
  s.SetLayer(7);
  EXPECT_EQ(s.String(), "X(): 3.00, Y(): 4.50, L: 7");
  EXPECT_EQ(s.GetDims(), (Dims{5, 7}));
  s.UnDraw();
  EXPECT_EQ(s.GetLayer(), UndrawnLayer);
  s.SetLayer(2);
  EXPECT_EQ(s.GetLayer(), 2);
}

// Traces of the truncation: 120.9 - 100 = 20.9 gives 20 and 60.2 - 50 = 10.2 gives 10. -0.5 gives
// 0, not -1, so the marker still lands in column 0.
TEST(SpriteTest, DrawPositionsTruncateTowardZero) {
  const struct {
    double x, y, xOff, yOff;
    std::int64_t px, py;
  } cases[] = {
      {120.9, 60.2, -100, -50, 20, 10},
      {-0.5, 3.7, 0, 0, 0, 3},
      {10.7, 0, 0, 0, 10, 0},
  };
  for (const auto& c : cases) {
    Sprite s(c.x, c.y, marked(1, 1));
    Image buff(32, 32);
    s.DrawOffset(buff, c.xOff, c.yOff);
    EXPECT_EQ(buff.RGBAAt(c.px, c.py), (Px{255, 0, 0, 255})) << c.x << "," << c.y;
  }
}

TEST(SpriteTest, CopySharesPixelsUntilModified) {
  Sprite s(4, 5, marked(3, 2));
  s.SetLayer(9);
  auto c = std::dynamic_pointer_cast<Sprite>(s.Copy());
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c->GetRGBA(), s.GetRGBA());                   // a new record
  EXPECT_TRUE(c->GetRGBA()->SharesPixels(*s.GetRGBA()));  // over the same pixels
  EXPECT_EQ(c->GetLayer(), 9);
  c->ShiftX(10);  // fresh position storage
  EXPECT_EQ(s.GetX(), 4);
  EXPECT_EQ(c->GetX(), 14);

  // On the 3-wide copy, FlipX moves the marker from column 0 to column 2. The original keeps it at
  // column 0 because the copy gets a new image instead of writing into the shared pixels.
  c->Modify({FlipX});
  EXPECT_EQ(c->GetRGBA()->RGBAAt(2, 0), (Px{255, 0, 0, 255}));
  EXPECT_EQ(s.GetRGBA()->RGBAAt(0, 0), (Px{255, 0, 0, 255}));
  EXPECT_EQ(s.GetRGBA()->RGBAAt(2, 0), (Px{0, 0, 0, 0}));
}

// In the 4×2 image, FlipX first moves the marker to column 3, which CutRel(0.5, 1) then cuts away,
// keeping columns 0–1. Cutting first keeps the marker at column 0, and flipping the 2-wide result
// moves it to column 1.
TEST(SpriteTest, ModifyAppliesInOrder) {
  Sprite a(0, 0, marked(4, 2)), b(0, 0, marked(4, 2));
  a.Modify({FlipX, CutRel(0.5, 1)});  // the marker is flipped out of the kept half
  b.Modify({CutRel(0.5, 1), FlipX});  // the marker is kept, then flipped
  EXPECT_EQ(a.GetRGBA()->Bounds(), (Rect{0, 0, 2, 2}));
  EXPECT_EQ(a.GetRGBA()->RGBAAt(1, 0), (Px{0, 0, 0, 0}));
  EXPECT_EQ(b.GetRGBA()->RGBAAt(1, 0), (Px{255, 0, 0, 255}));
}

// The label is attached to the box at offset (4, -8). After the box moves to (1, 2), the label
// reads (5, -6). The label's ShiftX moves the shared x to 2, which the box sees. After Detach, the
// label keeps x = 6 and no longer follows the box.
TEST(SpriteTest, AttachedPositionFollows) {
  Sprite box(10, 20, nullptr), label(0, 0, nullptr);
  label.SetVec(label.Attach(box, 4, -8));
  box.SetPos(1, 2);
  EXPECT_EQ(label.GetX(), 5);
  EXPECT_EQ(label.GetY(), -6);
  label.ShiftX(1);  // moves the shared coordinate
  EXPECT_EQ(box.GetX(), 2);
  label.SetVec(label.Detach());
  box.SetPos(100, 100);
  EXPECT_EQ(label.GetX(), 6);
}

// a is red everywhere and b is blue only in columns 2–3. The result shows red where b is
// transparent and b's blue on top, and takes its position and layer from the last sprite.
TEST(OverlaySpritesTest, LaterSpritesLieOnTop) {
  auto a = std::make_shared<Image>(4, 2), b = std::make_shared<Image>(4, 2);
  for (std::int64_t y = 0; y < 2; ++y) {
    for (std::int64_t x = 0; x < 4; ++x) {
      a->Set(x, y, Color::RGBA(255, 0, 0, 255));
      if (x >= 2) b->Set(x, y, Color::RGBA(0, 0, 255, 255));
    }
  }
  auto sa = NewSprite(0, 0, a), sb = NewSprite(7, 8, b);
  sb->SetLayer(3);
  auto out = OverlaySprites({sa, sb});
  ASSERT_TRUE(out.has_value());
  const auto& s = **out;
  EXPECT_EQ(s.GetX(), 7);
  EXPECT_EQ(s.GetY(), 8);
  EXPECT_EQ(s.GetLayer(), 3);
  EXPECT_EQ(s.GetDims(), (Dims{4, 2}));
  EXPECT_EQ(s.GetRGBA()->RGBAAt(1, 1), (Px{255, 0, 0, 255}));
  EXPECT_EQ(s.GetRGBA()->RGBAAt(2, 1), (Px{0, 0, 255, 255}));
  EXPECT_EQ(b->RGBAAt(1, 1), (Px{0, 0, 0, 0}));  // inputs untouched

  EXPECT_FALSE(OverlaySprites({}).has_value());
  EXPECT_FALSE(OverlaySprites({sa, nullptr}).has_value());
}

}  // namespace
}  // namespace vorn::render
