// test-label: unit
#include "trelo/structure/overlay/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testing/poll.h"
#include "trelo/class/labels.h"
#include "trelo/structure/overlay/fixture_test.h"
#include "trelo/tile/liquid.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/image.h"

namespace trelo::structure::overlay {
namespace {

namespace collision = vorn::collision;

TEST_F(OverlayTest, AssignActiveGivesFloorCellsSpacesImagesAndLeaves) {
  // Column 1 is wall, cell (2, 0) has no picture, the rest floor.
  auto g = makeGround(3, 2, [](std::int64_t x, std::int64_t y) {
    if (x == 1) return tile::WallSheetTileID;
    if (x == 2 && y == 0) return tile::NoTileID;
    return x == 2 ? tile::GrateTileID : tile::FloorVariant2TileID;
  });
  auto ov = made(g);
  EXPECT_EQ(ov->GetDims(), (vorn::render::Dims{48, 32}));
  EXPECT_EQ(ov->groupCount, 3);
  for (std::int64_t x = 0; x < 3; ++x) {
    for (std::int64_t y = 0; y < 2; ++y) {
      const bool floor = x == 0 || (x == 2 && y == 1);
      const auto& c = ov->CellAt(x, y);
      EXPECT_EQ(c.s != nullptr, floor) << x << "," << y;
      EXPECT_EQ(c.r != nullptr, floor);
      EXPECT_EQ(c.quadLocation != nullptr, floor);
      if (!floor) continue;
      EXPECT_EQ(c.s->GetLabel(), class_::FloorLabel);
      EXPECT_EQ(c.s->GetPos(), std::make_pair(16.0 * x, 16.0 * y));
      EXPECT_EQ(c.quadLocation->x, x);
      EXPECT_EQ(c.quadLocation->y, y);
      // Filed in the world tree.
      EXPECT_EQ(collision::HitLabel(collision::NewUnassignedSpace(16.0 * x + 4, 16.0 * y + 4, 2, 2),
                                    class_::FloorLabel),
                c.s);
    }
  }
  EXPECT_EQ(ov->String(), "Overlay:\n" + ov->quadRoot->String());
}

TEST_F(OverlayTest, PlaceEffectPaintsTheSquareAcrossTwoCells) {
  auto ov = made(floorGround(10, 5));
  vorn::event::Settle();
  vorn::event::Trigger("PlaceEffect", std::vector<std::int64_t>{108, 40, 8, 29});
  ASSERT_TRUE(testing_support::Eventually([&] { return ov->PixelAt(115, 47)[3] == 255; }));
  for (std::int64_t x = 100; x < 125; ++x) {
    for (std::int64_t y = 32; y < 56; ++y) {
      const bool in = x >= 108 && x <= 115 && y >= 40 && y <= 47;
      EXPECT_EQ(ov->PixelAt(x, y), (in ? RGBA{0, 255, 200, 255} : RGBA{0, 0, 0, 0}))
          << x << "," << y;
    }
  }
  for (std::int64_t cx = 0; cx < 10; ++cx) {
    const bool hit = cx == 6 || cx == 7;
    EXPECT_EQ(ov->LabelAt(cx, 2), hit ? class_::TreloLabel : class_::FloorLabel) << cx;
    EXPECT_EQ(ov->DirtyAt(cx, 2), hit) << cx;
  }
  EXPECT_EQ(ov->DirtyCells(), (std::vector<Point>{{6, 2}, {7, 2}}));
}

TEST_F(OverlayTest, PaintLabelsTheCellFromTheNewColourAndTakesTheMaximum) {
  const struct {
    const char* name;
    RGBA before;  // the pixel's colour first, (0, 0, 0, 0) for none
    std::int64_t label;
    RGBA after;
    collision::Label cellLabel;
  } cases[] = {
      {"water over fire",
       {255, 0, 0, 200},
       class_::WaterLabel,
       {255, 0, 255, 255},
       class_::WaterLabel},
      {"oil", {0, 0, 0, 0}, class_::OilLabel, {1, 1, 1, 255}, class_::OilLabel},
      {"label 0 is white", {0, 0, 0, 0}, 0, {255, 255, 255, 255}, class_::TreloLabel},
      {"trelo", {0, 0, 0, 0}, class_::TreloLabel, {0, 255, 200, 255}, class_::TreloLabel},
      {"missing label keeps the colour at alpha 0",
       {0, 0, 255, 255},
       99,
       {0, 0, 255, 0},
       class_::OilLabel},
      {"a lower alpha replaces a higher one",
       {0, 0, 255, 255},
       -1,
       {0, 0, 255, 0},
       class_::OilLabel},
  };
  for (const auto& c : cases) {
    SetUp();
    auto ov = made(floorGround(2, 2));
    // Written straight into the image: a fire paint would land elsewhere.
    ov->CellAt(1, 0).r->SetRGBA(4, 5, c.before);
    paintEvent(*ov, 20, 5, 1, c.label);
    EXPECT_EQ(ov->PixelAt(20, 5), c.after) << c.name;
    EXPECT_EQ(ov->LabelAt(1, 0), c.cellLabel) << c.name;
    EXPECT_TRUE(ov->DirtyAt(1, 0)) << c.name;
    EXPECT_EQ(ov->LabelAt(0, 0), class_::FloorLabel) << c.name;
  }
  // A spread copy carries its own alpha over a stronger pixel.
  auto ov = made(floorGround(2, 2));
  ov->updatePixel(3, 3, {0, 0, 255, 255});
  ov->updatePixel(3, 3, {0, 0, 255, 100});
  EXPECT_EQ(ov->PixelAt(3, 3), (RGBA{0, 0, 255, 100}));
}

TEST_F(OverlayTest, MissingLabelPaintIsClearedInTheNextPass) {
  auto ov = made(floorGround(2, 2));
  paintEvent(*ov, 0, 0, 4, class_::WaterLabel);
  paintEvent(*ov, 0, 0, 4, 99);
  EXPECT_EQ(ov->PixelAt(2, 2), (RGBA{0, 0, 255, 0}));
  EXPECT_EQ(ov->LabelAt(0, 0), class_::OilLabel);
  ov->fade({0, 0, 32, 32});
  EXPECT_EQ(paintedIn(*ov, 0, 0), 0);
  EXPECT_EQ(ov->LabelAt(0, 0), class_::FloorLabel);
  EXPECT_FALSE(ov->DirtyAt(0, 0));
}

TEST_F(OverlayTest, FireLandsOneTimeInFourInsideItsCell) {
  // One fire pixel per seed: the cell is always relabelled; a quarter of
  // the time one pixel is painted within 8 pixels down and right (wrapping
  // inside the cell), and only then is the cell dirty.
  int landed = 0;
  for (int seed = 1; seed <= 200; ++seed) {
    SetUp();
    vorn::alg::Seed(seed);
    auto ov = made(floorGround(3, 3));
    paintEvent(*ov, 16 + 12, 16 + 3, 1, class_::FireLabel);
    EXPECT_EQ(ov->LabelAt(1, 1), class_::FireLabel);
    const int n = paintedIn(*ov, 1, 1);
    ASSERT_LE(n, 1);
    EXPECT_EQ(ov->DirtyAt(1, 1), n == 1) << seed;
    if (n == 0) continue;
    ++landed;
    bool near = false;
    for (int o = 0; o < 8; ++o) {
      for (int p = 0; p < 8; ++p) {
        if (ov->PixelAt(16 + (12 + o) % 16, 16 + (3 + p) % 16) == RGBA{255, 0, 0, 255}) near = true;
      }
    }
    EXPECT_TRUE(near) << seed;
  }
  EXPECT_GT(landed, 25);
  EXPECT_LT(landed, 80);
}

TEST_F(OverlayTest, PaintOutsideTheLevelOrOnAWallIsLost) {
  // Column 1 is wall.
  auto ov = made(makeGround(3, 2, [](std::int64_t x, std::int64_t) {
    return x == 1 ? tile::WallSheetTileID : tile::FloorTileID;
  }));
  const struct {
    const char* name;
    std::int64_t x, y, size;
  } cases[] = {
      {"negative x", -15, 3, 1},
      {"negative y", 3, -1, 1},
      {"square left of 0", -8, 0, 8},
      {"wall", 20, 4, 8},
      {"past the right", 48, 0, 4},
      {"below the bottom", 0, 32, 4},
      {"huge size far out", -(std::int64_t{1} << 62), -(std::int64_t{1} << 62), 5},
  };
  for (const auto& c : cases) {
    paintEvent(*ov, c.x, c.y, c.size, class_::WaterLabel);
    for (std::int64_t cx = 0; cx < 3; ++cx) {
      for (std::int64_t cy = 0; cy < 2; ++cy) {
        EXPECT_EQ(paintedIn(*ov, cx, cy), 0) << c.name;
        EXPECT_FALSE(ov->DirtyAt(cx, cy)) << c.name;
        EXPECT_EQ(ov->LabelAt(cx, cy), cx == 1 ? -1 : class_::FloorLabel) << c.name;
      }
    }
  }
  // Strong paint at the wall's edge creeps, but never into the wall.
  paintEvent(*ov, 0, 0, 16, class_::WaterLabel);
  for (int i = 0; i < 50; ++i) ov->fade({0, 0, 48, 32});
  EXPECT_EQ(paintedIn(*ov, 1, 0), 0);
  EXPECT_GT(paintedIn(*ov, 0, 1), 0);
}

TEST_F(OverlayTest, PayloadsThatAreNotFourIntegersAreIgnoredWithAWarning) {
  auto ov = made(floorGround(2, 2));
  const auto level = vorn::dlog::CurrentLevel();
  vorn::dlog::SetDebugLevel(vorn::dlog::WARN);
  const std::any payloads[] = {std::any{}, std::any{std::vector<std::int64_t>{0, 0, 4}},
                               std::any{std::string("0 0 4 26")}, std::any{std::int64_t{26}}};
  for (const auto& p : payloads) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ov->update(ov->CID, p), 0);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("not four integers"), std::string::npos) << out;
  }
  vorn::dlog::SetDebugLevel(level);
  EXPECT_EQ(paintedIn(*ov, 0, 0), 0);
  EXPECT_EQ(ov->LabelAt(0, 0), class_::FloorLabel);
}

TEST_F(OverlayTest, OnlyStrongPaintCreepsAndPassesItsFadedAlpha) {
  // One water pixel at the top-left corner of cell (1, 1); the pass covers
  // that cell only, so a copy that lands in another cell keeps the alpha it
  // was given, and one inside the cell is faded once more by the same pass.
  for (const std::uint8_t alpha : {std::uint8_t{194}, std::uint8_t{195}}) {
    int spread = 0;
    for (int seed = 1; seed <= 20; ++seed) {
      SetUp();
      vorn::alg::Seed(seed);
      auto ov = made(floorGround(3, 3));
      ov->updatePixel(16, 16, {0, 0, 255, alpha});
      ov->fade({16, 16, 32, 32});
      EXPECT_EQ(ov->PixelAt(16, 16), (RGBA{0, 0, 255, static_cast<std::uint8_t>(alpha - 1)}));
      for (const auto& [dx, dy] : spreadMods) {
        const auto p = ov->PixelAt(16 + dx, 16 + dy);
        if (p == RGBA{0, 0, 0, 0}) continue;
        ++spread;
        const bool sameCell = dx >= 0 && dy >= 0;
        EXPECT_EQ(p, (RGBA{0, 0, 255, static_cast<std::uint8_t>(sameCell ? 193 : 194)}))
            << seed << " " << dx << "," << dy;
        EXPECT_TRUE(ov->DirtyAt((16 + dx) / 16, (16 + dy) / 16));
      }
    }
    if (alpha == 194) {
      EXPECT_EQ(spread, 0);
    } else {
      EXPECT_GT(spread, 5);
    }
  }
}

TEST_F(OverlayTest, PaintedCellReturnsToFloorWithinElevenHundredFrames) {
  auto ov = made(floorGround(6, 6));
  paintEvent(*ov, 16, 16, 16, class_::WaterLabel);
  ASSERT_EQ(ov->LabelAt(1, 1), class_::WaterLabel);
  int frames = 0;
  const auto clean = [&] {
    for (std::int64_t x = 0; x < 6; ++x) {
      for (std::int64_t y = 0; y < 6; ++y) {
        if (ov->LabelAt(x, y) != class_::FloorLabel || paintedIn(*ov, x, y) != 0) return false;
      }
    }
    return ov->DirtyCells().empty() && !ov->quadRoot->isDirty();
  };
  while (frames < 1100 && !clean()) {
    ov->enter(ov->CID, {});
    ++frames;
  }
  EXPECT_TRUE(clean()) << frames;
  // The paint lasts at least its 255 alpha steps, on half of the frames.
  EXPECT_GT(frames, 400);
}

TEST_F(OverlayTest, FadeReachesTheLastPartlyVisibleColumnAndRow) {
  // A view 5 pixels right of the level's left edge touches columns 0 to 40
  // of a 41-column level, and rows 0 to 30 when 7 pixels down.
  auto ov = made(floorGround(41, 31));
  vorn::ViewPos.Store({5, 7});
  const Region r = ov->fadeRegion();
  EXPECT_EQ(r.MinX, 5);
  EXPECT_EQ(r.MaxX, 645);
  for (const auto& [x, y] :
       {std::pair{40 * 16 + 3, 100}, std::pair{100, 30 * 16 + 3}, std::pair{2, 3}}) {
    ov->updatePixel(x, y, {0, 0, 255, 100});
  }
  ov->fade(r);
  EXPECT_EQ(ov->PixelAt(40 * 16 + 3, 100)[3], 99);
  EXPECT_EQ(ov->PixelAt(100, 30 * 16 + 3)[3], 99);
  EXPECT_EQ(ov->PixelAt(2, 3)[3], 99);  // half hidden left of the view, touched all the same
}

TEST_F(OverlayTest, EnterFadesOnAboutHalfOfTheFrames) {
  auto ov = made(floorGround(2, 2));
  ov->updatePixel(3, 3, {0, 0, 255, 150});
  for (int i = 0; i < 100; ++i) ov->enter(ov->CID, {});
  const int passes = 150 - ov->PixelAt(3, 3)[3];
  EXPECT_GT(passes, 30);
  EXPECT_LT(passes, 70);
}

TEST_F(OverlayTest, DrawOffsetCompositesDirtyCellsOnly) {
  auto ov = made(floorGround(4, 4));
  paintEvent(*ov, 16, 0, 2, class_::WaterLabel);  // cell (1, 0)
  paintEvent(*ov, 32, 32, 2, class_::OilLabel);
  paintEvent(*ov, 32, 32, 2, 99);  // cell (2, 2): dirty, its pixels at alpha 0
  vorn::render::Image target(64, 64);
  ov->DrawOffset(target, -3.7, 5.9);
  EXPECT_EQ(target.RGBAAt(16 - 3, 0 + 5), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(target.RGBAAt(17 - 3, 1 + 5), (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(target.RGBAAt(18 - 3, 0 + 5), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  // Once the paint is gone the cell is no longer drawn.
  for (int i = 0; i < 300; ++i) ov->fade({0, 0, 64, 64});
  EXPECT_TRUE(ov->DirtyCells().empty());
  vorn::render::Image again(64, 64);
  ov->updatePixel(40, 40, {0, 0, 0, 0});  // relabels, marks dirty, writes nothing visible
  ov->Draw(again);
  for (std::int64_t x = 0; x < 64; ++x) {
    for (std::int64_t y = 0; y < 64; ++y) {
      ASSERT_EQ(again.RGBAAt(x, y), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    }
  }
}

TEST_F(OverlayTest, NewRegistersAndBindsItsThreeEvents) {
  auto ov = New(3, 3);
  EXPECT_EQ(ov->CID.E(), ov);
  EXPECT_EQ(ov->GetX(), 0);
  EXPECT_EQ(ov->GetLayer(), 0);
  // Before AssignActive nothing is floor: paint and passes do nothing.
  paintEvent(*ov, 0, 0, 4, class_::WaterLabel);
  ov->fade({0, 0, 48, 48});
  EXPECT_EQ(ov->PixelAt(0, 0), (RGBA{0, 0, 0, 0}));
  EXPECT_EQ(ov->String(), "Overlay:\n");
  ov->AssignActive(floorGround(3, 3));
  vorn::event::Settle();
  vorn::event::Trigger("ParticleStop", std::vector<std::int64_t>{1, 1, 1, class_::OilLabel});
  ASSERT_TRUE(testing_support::Eventually([&] { return ov->PixelAt(1, 1)[3] == 255; }));
  ov->updatePixel(20, 20, {0, 0, 255, 150});
  for (int i = 0; i < 20; ++i) vorn::event::CurrentBus()->TriggerBack("EnterFrame")->Recv();
  EXPECT_LT(ov->PixelAt(20, 20)[3], 150);
}

TEST_F(OverlayTest, RunTimeLiquidsFollowThePaintedLabels) {
  auto ov = made(floorGround(4, 4));
  // Cell (1, 1) painted with fire, cell (2, 1) with water; a level water
  // tile's space lies on cell (3, 3).
  ov->CellAt(1, 1).s->SetLabel(class_::FireLabel);
  paintEvent(*ov, 32, 16, 4, class_::WaterLabel);
  collision::Add(collision::NewLabeledSpace(48, 48, 16, 16, class_::WaterLabel));

  EXPECT_NE(tile::NewWaterTile(1, 1, nullptr), nullptr);
  EXPECT_EQ(tile::NewOilTile(2, 1, nullptr), nullptr);
  EXPECT_EQ(tile::NewFireTile(3, 3, nullptr), nullptr);
  EXPECT_NE(tile::NewFireTile(0, 3, nullptr), nullptr);  // plain floor
}

// The fade pass and painting step by step as the rules state them, over
// level pixels, cell labels and leaf flags of their own, drawing from a
// generator of their own.
class stepwiseOverlay {
 public:
  stepwiseOverlay(const Overlay& ov, std::int64_t seed)
      : cols_(ov.Columns()), rows_(ov.Rows()), rnd_(seed) {
    for (std::int64_t cx = 0; cx < cols_; ++cx) {
      for (std::int64_t cy = 0; cy < rows_; ++cy) {
        floor_.push_back(ov.CellAt(cx, cy).r != nullptr);
        label_.push_back(ov.LabelAt(cx, cy));
        dirty_.push_back(ov.DirtyAt(cx, cy));
      }
    }
    for (std::int64_t x = 0; x < ov.W; ++x) {
      for (std::int64_t y = 0; y < ov.H; ++y) pix_.push_back(ov.PixelAt(x, y));
    }
  }

  void updatePixel(std::int64_t x, std::int64_t y, RGBA c) {
    if (x < 0 || y < 0 || x / 16 >= cols_ || y / 16 >= rows_ || !floor_[cell(x / 16, y / 16)])
      return;
    const auto [R, G, B, A] = c;
    const auto at = cell(x / 16, y / 16);
    const RGBA old = pix(x, y);
    label_[at] = (R > G && R > B) ? class_::FireLabel
                 : B > G          ? class_::WaterLabel
                 : G >= 2         ? class_::TreloLabel
                                  : class_::OilLabel;
    std::int64_t px = x % 16, py = y % 16;
    if (label_[at] == class_::FireLabel) {
      if (rnd_.Uniform() < 0.75) return;
      px = (px + rnd_.Below(8)) % 16;
      py = (py + rnd_.Below(8)) % 16;
    }
    dirty_[at] = true;
    pix(x - x % 16 + px, y - y % 16 + py) = {std::max(old[0], R), std::max(old[1], G),
                                             std::max(old[2], B), A};
  }

  // A pass over the whole level. The fade's draw is taken only where its
  // threshold is below 1, as the overlay does.
  void pass() {
    for (std::int64_t cx = 0; cx < cols_; ++cx) {
      for (std::int64_t cy = 0; cy < rows_; ++cy) {
        if (!floor_[cell(cx, cy)]) continue;
        bool cleanUp = true, mustClean = false;
        for (std::int64_t px = 0; px < 16; ++px) {
          for (std::int64_t py = 0; py < 16; ++py) {
            RGBA& q = pix(16 * cx + px, 16 * cy + py);
            const std::int64_t R = q[0], G = q[1], B = q[2], A = q[3];
            if (R == 0 && G == 0 && B == 0) continue;
            if (A < 2) {
              q = {0, 0, 0, 0};
              mustClean = true;
              continue;
            }
            std::int64_t a2 = A;
            const double fade = static_cast<double>(257 * R + (257 * B) / 2 + 128) / 511.0;
            if (fade >= 1 || rnd_.Uniform() < fade) q[3] = static_cast<std::uint8_t>(a2 = A - 1);
            if (257 * A > 50000 && rnd_.Uniform() < static_cast<double>(257 * A) / 65536.0) {
              const auto [dx, dy] = spreadMods[static_cast<std::size_t>(rnd_.Below(8))];
              updatePixel(16 * cx + px + dx, 16 * cy + py + dy,
                          {static_cast<std::uint8_t>(R), static_cast<std::uint8_t>(G),
                           static_cast<std::uint8_t>(B), static_cast<std::uint8_t>(a2)});
            }
            cleanUp = false;
          }
        }
        if (cleanUp && mustClean) {
          label_[cell(cx, cy)] = class_::FloorLabel;
          dirty_[cell(cx, cy)] = false;
        }
      }
    }
  }

  // The first difference from ov, or "" when there is none.
  std::string differenceFrom(const Overlay& ov) const {
    for (std::int64_t cx = 0; cx < cols_; ++cx) {
      for (std::int64_t cy = 0; cy < rows_; ++cy) {
        const std::string where = " of cell " + std::to_string(cx) + "," + std::to_string(cy);
        if (ov.LabelAt(cx, cy) != label_[cell(cx, cy)]) return "label" + where;
        if (ov.DirtyAt(cx, cy) != dirty_[cell(cx, cy)]) return "dirty flag" + where;
        for (std::int64_t x = 16 * cx; x < 16 * cx + 16; ++x) {
          for (std::int64_t y = 16 * cy; y < 16 * cy + 16; ++y) {
            if (ov.PixelAt(x, y) != pix_[static_cast<std::size_t>(x * rows_ * 16 + y)]) {
              return "pixel " + std::to_string(x) + "," + std::to_string(y) + where;
            }
          }
        }
      }
    }
    return "";
  }

  vorn::alg::Rand& rnd() { return rnd_; }

 private:
  std::size_t cell(std::int64_t cx, std::int64_t cy) const {
    return static_cast<std::size_t>(cx * rows_ + cy);
  }
  RGBA& pix(std::int64_t x, std::int64_t y) {
    return pix_[static_cast<std::size_t>(x * rows_ * 16 + y)];
  }

  std::int64_t cols_, rows_;
  vorn::alg::Rand rnd_;
  std::vector<bool> floor_, dirty_;
  std::vector<collision::Label> label_;
  std::vector<RGBA> pix_;
};

// Paint of every kind and strength (every colour the paint table makes and
// some that it does not, whose fade is uncertain, alphas about the spread
// and clearing thresholds) on a level with a wall inside it: forty passes
// leave the same pixels, labels, dirty flags and generator as the rules
// applied step by step.
TEST_F(OverlayTest, FadePassesFollowTheRulesStepByStep) {
  const RGBA colours[] = {{0, 0, 255, 0},     {1, 1, 1, 0},     {255, 0, 0, 0}, {0, 255, 200, 0},
                          {255, 255, 255, 0}, {255, 0, 255, 0}, {1, 0, 0, 0},   {0, 0, 1, 0},
                          {0, 1, 0, 0},       {0, 0, 2, 0},     {0, 0, 0, 0}};
  const std::uint8_t alphas[] = {0, 1, 2, 3, 100, 194, 195, 196, 254, 255};
  for (const std::int64_t seed : {3, 4}) {
    SetUp();
    auto ov = made(makeGround(7, 5, [](std::int64_t x, std::int64_t y) {
      return x == 3 && y == 2 ? tile::WallSheetTileID : tile::FloorTileID;
    }));
    vorn::alg::Rand fill(seed);
    for (std::int64_t cx = 0; cx < 7; ++cx) {
      for (std::int64_t cy = 0; cy < 5; ++cy) {
        const cell& ce = ov->CellAt(cx, cy);
        if (!ce.r || fill.Below(4) == 0) continue;  // a quarter stays clean
        // Cells of one colour, of mixed colours, with gaps.
        const auto kind = fill.Below(3);
        const RGBA one = colours[fill.Below(std::size(colours))];
        for (std::int64_t i = 0; i < 16 * 16; ++i) {
          if (kind == 2 && fill.Below(3) == 0) continue;
          RGBA c = kind == 0 ? one : colours[fill.Below(std::size(colours))];
          c[3] = alphas[fill.Below(std::size(alphas))];
          std::copy(c.begin(), c.end(), ce.r->Pix() + 4 * i);
        }
        ce.s->SetLabel(class_::WaterLabel);
        ce.quadLocation->setDirty(true);
      }
    }
    stepwiseOverlay want(*ov, 0);
    ASSERT_EQ(want.differenceFrom(*ov), "");
    vorn::alg::Seed(seed);
    want.rnd().Seed(seed);
    for (int pass = 0; pass < 40; ++pass) {
      ov->fade({0, 0, ov->W, ov->H});
      want.pass();
      ASSERT_EQ(want.differenceFrom(*ov), "") << "seed " << seed << " pass " << pass;
      ASSERT_EQ(vorn::alg::Global().Next(), want.rnd().Next())
          << "seed " << seed << " pass " << pass;
    }
  }
}

}  // namespace
}  // namespace trelo::structure::overlay
