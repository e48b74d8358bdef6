// test-label: unit
#include "trelo/tools/ammo/ammo.h"

#include <gtest/gtest.h>

#include <vector>

#include "testing/bus.h"
#include "trelo/class/labels.h"
#include "trelo/packaged/test_support.h"
#include "trelo/tools/tool.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/golden.h"

namespace trelo::tools::ammo {
namespace {

namespace render = vorn::render;
using render::Color;

// A fresh counter holding v, for Update to watch.
Counter counter(std::int64_t v) {
  return std::make_shared<std::atomic<std::int64_t>>(v);
}

// The rows of a full picture that hold a tick.
std::vector<std::int64_t> tickRows(const render::Image& img) {
  // A row counts as a tick when its middle pixel (x 6) is pure white; the checks also demand
  // transparent end pixels and a white first inner pixel.
  std::vector<std::int64_t> out;
  for (std::int64_t y = 0; y < BarHeight; ++y) {
    const auto mid = img.RGBAAt(6, y);
    if (mid == std::array<std::uint8_t, 4>{255, 255, 255, 255}) {
      EXPECT_EQ(img.RGBAAt(0, y)[3], 0) << y;
      EXPECT_EQ(img.RGBAAt(BarWidth - 1, y)[3], 0) << y;
      EXPECT_EQ(img.RGBAAt(1, y)[0], 255) << y;
      out.push_back(y);
    }
  }
  return out;
}

// Rate 1 over a grenade maximum of 5 gives a step of 36. Rate 5 over 250 gives 3.6, below the
// limit of 4, so no ticks. Rate 0 gives none, and rate 10 gives a step of 7.2.
TEST(AmmoBarTest, Ticks) {
  const Color fire = AmmoColor(class_::FireLabel);
  struct tc {
    const char* name;
    double max;
    std::int64_t rate;
    std::vector<std::int64_t> rows;
  };
  std::vector<std::int64_t> every72;  // firearm bar at rate 10: step 7.2
  for (double c = 180 - 7.2; c > 0; c -= 7.2) every72.push_back(static_cast<std::int64_t>(c));
  // The loop above counts down from row 172; tickRows scans upward, so the expected rows are
  // sorted to match.
  std::sort(every72.begin(), every72.end());
  const tc cases[] = {
      {"grenade bar, rate 1", 5, 1, {36, 72, 108, 144}},
      {"firearm bar, rate 5", 250, 5, {}},
      {"firearm bar, rate 0", 250, 0, {}},
      {"firearm bar, rate 10", 250, 10, every72},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AmmoBar bar(0, 0, c.max);
    bar.Update(fire, c.rate, counter(1));
    const auto full = bar.FullRGBA();
    EXPECT_EQ(full->Bounds().Dx(), BarWidth);
    EXPECT_EQ(full->Bounds().Dy(), BarHeight);
    EXPECT_EQ(tickRows(*full), c.rows);
    // The bottom row is never a tick, so it shows the fill colour.
    EXPECT_EQ(full->At(6, 179), fire);
    EXPECT_EQ(bar.ConsumptionRate(), c.rate);
  }
}

// Where a bar at (10, 20) puts its fill for a count.
TEST(AmmoBarTest, FillFollowsTheCount) {
  const Color c = Color::RGBA(200, 0, 0, 255);
  struct tc {
    const char* name;
    double max;
    std::int64_t count;
    std::int64_t top, rows;  // first target row drawn, rows drawn
  };
  // top = 20 + 180 - h with h = 180 x count / max. For 2 of 5, h is 72, giving a top of 128. For
  // 300 of 250, h is 216, giving a top of -16, yet only the 180 picture rows show. For 1 of 250, h
  // is 0.72, which truncates to 0 rows.
  const tc cases[] = {
      {"no rounds", 250, 0, 0, 0},
      {"negative count", 250, -3, 0, 0},
      {"2 charges", 5, 2, 20 + 108, 72},
      {"full", 250, 250, 20, 180},
      {"300 rounds: 36 px above the bar", 250, 300, 20 - 36, 180},
      {"1 round: h 0.72", 250, 1, 0, 0},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    AmmoBar bar(10, 20, t.max);
    auto n = counter(t.count);
    // Only the grenade cases get ticks (step 36); the firearm cases use rate 0 and get none.
    bar.Update(c, t.max == 5 ? 1 : 0, n);
    render::Image target(40, 260);
    // The 40 px shift keeps the 300-round fill, whose top sits at 24, inside the target.
    bar.DrawOffset(target, 0, 40);  // everything 40 px lower, to see above
    std::int64_t first = -1, rows = 0;
    for (std::int64_t y = 0; y < 260; ++y) {
      // Column 11 is one pixel inside the bar, where tick rows are still opaque, so ticks count as
      // drawn rows.
      if (target.RGBAAt(11, y)[3] == 0) continue;
      if (first < 0) first = y;
      ++rows;
    }
    EXPECT_EQ(rows, t.rows);
    if (t.rows > 0) {
      EXPECT_EQ(first - 40, t.top);
    }
    EXPECT_EQ(target.RGBAAt(9, 100)[3], 0) << "nothing left of the bar";
    if (t.max == 5 && t.rows > 0) {
      // The only tick of 2 charges, row 36, halfway up the fill.
      EXPECT_EQ(target.RGBAAt(16, 40 + 20 + 144)[0], 255);
      EXPECT_EQ(target.RGBAAt(10, 40 + 20 + 144)[3], 0) << "the notch";
    }
  }
}

TEST(AmmoBarTest, FollowsTheCounterWithoutAnUpdate) {
  AmmoBar bar(0, 0, 5);
  auto n = std::make_shared<std::atomic<std::int64_t>>(5);
  bar.Update(Color::RGBA(0, 0, 255, 255), 1, n);
  render::Image a(13, 180), b(13, 180);
  bar.Draw(a);
  n->store(1);
  bar.Draw(b);
  // At count 5 of 5, row 0 is filled; at count 1, h is 36, so only rows 144 to 179 are filled.
  EXPECT_NE(a.RGBAAt(5, 0)[3], 0);
  EXPECT_EQ(b.RGBAAt(5, 0)[3], 0);
  EXPECT_NE(b.RGBAAt(5, 179)[3], 0);
  // A grenade's charge count is watched the same way.
  Count charges = 2;
  bar.Update(Color::RGBA(0, 0, 255, 255), 1, charges.Ref());
  // 2 + 3 reaches the maximum of 5, so the top row fills without another Update.
  charges.Add(3);
  render::Image c(13, 180);
  bar.Draw(c);
  EXPECT_NE(c.RGBAAt(5, 0)[3], 0);
}

using DisplayTest = testing_support::PackagedUIFixture;

TEST_F(DisplayTest, TheGauge) {
  auto d = NewAmmoDisplay(4, 2, 1);
  ASSERT_NE(d->Background, nullptr);
  EXPECT_EQ(d->Nades->GetX(), 6);
  EXPECT_EQ(d->Nades->GetY(), 5);
  EXPECT_EQ(d->Firearm->GetX(), 21);
  // The bars sit one layer beneath the frame's layer of 1.
  EXPECT_EQ(d->Nades->GetLayer(), 0);
  EXPECT_EQ(d->Nades->MaxAmmo(), 5);
  EXPECT_EQ(d->Firearm->MaxAmmo(), 250);
  auto empty = [&] {
    render::PreDraw();
    render::Image img(40, 210);
    render::GlobalDrawStack()->Draw(img, {0, 0}, 40, 210);
    return img;
  };
  // Before any Update, both bars watch a count of 0 and draw nothing, so this picture shows the
  // frame alone.
  const render::Image before = empty();

  Count charges = 3;
  auto rounds = counter(150);
  d->Nades->Update(AmmoColor(class_::EMPLabel), 1, charges.Ref());
  // A rate of 10 over 250 gives the firearm bar ticks every 7.2 px; 150 rounds fill 108 px.
  d->Firearm->Update(AmmoColor(class_::NormalLabel), 10, rounds);
  const render::Image img = empty();
  render::testing::ExpectGolden(img, "ammo_display");
  EXPECT_NE(render::testing::packed(img), render::testing::packed(before));
}

}  // namespace
}  // namespace trelo::tools::ammo
