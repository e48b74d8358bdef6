// test-label: unit
#include "trelo/tools/firearms/panel.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <set>
#include <string>

#include "testing/texts.h"
#include "trelo/class/labels.h"
#include "trelo/tools/firearms/fixture_test.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/upgrade.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/golden.h"
#include "vorn/render/sprite.h"
#include "vorn/render/text.h"

namespace trelo::tools::firearms {
namespace {

namespace c = class_;
namespace render = vorn::render;
using render::Color;
using vorn::event::CID;

// Firearm fixture plus what the panels draw with: the default font is set once per suite, and
// before each test the firearm prototypes are built, the mouse tree emptied, a new four-heap draw
// stack installed and the two panel fonts made.
class PanelTest : public testing::FirearmTest {
 protected:
  static void SetUpTestSuite() {
    FirearmTest::SetUpTestSuite();
    // The font directory is taken from the working directory, so the suite needs the assets folder
    // under the directory it runs in.
    render::SetFontDefaults(std::filesystem::current_path().string(), "assets", "font", "none",
                            "white", "luxisr.ttf", 10, 72);
  }
  void SetUp() override {
    FirearmTest::SetUp();
    // pistol() dereferences Upgrades(), whose prototypes are null until InitFirearms has run.
    InitFirearms();
    vorn::mouse::DefTree()->Clear();
    render::SetDrawStack({render::NewHeap(false), render::NewHeap(false), render::NewHeap(false),
                          render::NewHeap(true)});
    // fonts_[0] (black) draws the plain stat lines and fonts_[1] (green) the ones an upgrade
    // changed, as PistolPanel checks.
    fonts_ = {font(Color::RGBA(0, 0, 0, 255)), font(Color::RGBA(0, 160, 0, 255))};
  }

  // A copy of the default generator with only the colour changed, so both fonts share size and
  // face.
  static std::shared_ptr<render::Font> font(Color c) {
    auto g = render::DefFontGenerator();
    g.Color = c;
    return g.Generate();
  }

  // A pistol with fixed stats accepting the normal and piercing kinds, with a
  // scope and a stock fitted.
  static Firearm pistol() {
    Firearm f = NewPistol();
    f.Damage = 12;
    f.Spread = 9;
    f.Delay = 20;
    f.AmmoPerShot = 5;
    f.AmmoTypes =
        std::make_shared<LabelSet>(std::initializer_list<Label>{c::NormalLabel, c::PierceLabel});
    // The scope raises damage from 12 to 17 and the stock halves spread from 9 to 4, toward zero;
    // these are the "17 Damage" and "4 Spread" lines the panel must show.
    EXPECT_TRUE(f.AddUpgrade(*Upgrades()[ScopeUpgrade]));
    EXPECT_TRUE(f.AddUpgrade(*Upgrades()[StockUpgrade]));
    return f;
  }

  // Fixed stats with the oil and water kinds, checked only against the panel_sprayer golden image.
  static Firearm sprayer() {
    Firearm f = NewSpray();
    f.Damage = 3;
    f.Spread = 40;
    f.Delay = 2;
    f.AmmoPerShot = 10;
    f.Range = 200;
    f.AmmoTypes =
        std::make_shared<LabelSet>(std::initializer_list<Label>{c::OilLabel, c::WaterLabel});
    return f;
  }

  // Draws the whole global draw stack into a new w by h image from the origin, after PreDraw.
  static render::Image screen(std::int64_t w, std::int64_t h) {
    render::PreDraw();
    render::Image img(w, h);
    render::GlobalDrawStack()->Draw(img, {0, 0}, w, h);
    return img;
  }

  std::vector<std::shared_ptr<render::Font>> fonts_;
};

TEST_F(PanelTest, QualityColour) {
  EXPECT_EQ(QualityColor(NoFirearm()), Color::RGBA(50, 50, 50, 255));
  Firearm f = NoFirearm();
  f.Name = "Pistol";
  f.Damage = 100;  // far above 1, held to 1
  EXPECT_EQ(QualityColor(f), Color::RGBA(250, 200, 50, 255));
  // The same stats rate differently as a pistol and as a rifle.
  f.Damage = 4;
  f.AmmoTypes = std::make_shared<LabelSet>(std::initializer_list<Label>{c::NormalLabel});
  // With damage 4, s = 49: as a pistol q = 49/197, so red is 50 + trunc(49.7) = 99 and green 50 +
  // trunc(37.3) = 87; as a rifle q = 49/98 = 0.5, giving (150, 125, 50, 255).
  const double s = 12 * 4 + 1;
  f.Name = "Pistol";
  const Color asPistol = QualityColor(f);
  EXPECT_EQ(asPistol, Color::RGBA(50 + static_cast<int>(200 - 200 * (1 - s / 197)),
                                  50 + static_cast<int>(150 - 150 * (1 - s / 197)), 50, 255));
  f.Name = "Rifle";
  EXPECT_EQ(QualityColor(f), Color::RGBA(50 + static_cast<int>(200 - 200 * (1 - s / 98)),
                                         50 + static_cast<int>(150 - 150 * (1 - s / 98)), 50, 255));
  f.Damage = -10;  // below 0, held to 0
  EXPECT_EQ(QualityColor(f), Color::RGBA(50, 50, 50, 255));
}

TEST_F(PanelTest, PistolPanel) {
  Firearm f = pistol();
  const auto [rs, boxes] = f.ActiveRender(20, 30, 1, fonts_);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1]->X(), 10);
  EXPECT_EQ(boxes[1]->Y(), 7);
  EXPECT_EQ(boxes[1]->Space->GetW(), 52);
  // Five kind pictures, two upgrades, four stat lines and the name.
  ASSERT_EQ(rs.size(), 5u + 2 + 5);
  const auto ups = f.Upgrades->Items();
  for (std::size_t i = 0; i < 2; ++i) {
    // Each upgrade slot draws a copy at panel x plus the upgrade's offset, while the firearm's own
    // icon is also moved to that place.
    EXPECT_NE(rs[5 + i], ups[i]->R) << "a copy is drawn";
    EXPECT_EQ(ups[i]->R->GetX(), 20 + ups[i]->X()) << "the own picture keeps the place";
    EXPECT_EQ(rs[5 + i]->GetX(), 20 + ups[i]->X());
    EXPECT_EQ(rs[5 + i]->GetLayer(), 3);
  }
  EXPECT_EQ(
      testing_support::TextsOf(rs),
      (std::vector<std::string>{"17 Damage", "5 Ammo Use", "4 Spread", "20 Delay", "Pistol"}));
  // Upgraded damage and spread in the second font.
  const std::array<std::size_t, 4> second = {0, 2};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto t = std::dynamic_pointer_cast<render::Text>(rs[7 + i]);
    const bool green = i == second[0] || i == second[1];
    EXPECT_EQ(t->GetFont(), fonts_[green ? 1 : 0]) << i;
    EXPECT_EQ(t->GetX(), 92);
    // Stat lines start at the panel's y and step 12 pixels down: 30, 42, 54, 66.
    EXPECT_EQ(t->GetY(), 30 + 12.0 * static_cast<double>(i));
  }
  render::testing::ExpectGolden(screen(200, 90), "panel_pistol");
}

TEST_F(PanelTest, SprayerPanel) {
  sprayer().ActiveRender(20, 30, 1, fonts_);
  render::testing::ExpectGolden(screen(200, 90), "panel_sprayer");
}

TEST_F(PanelTest, EmptyFirearm) {
  Firearm f = NoFirearm();
  // An empty font list leaves the small panel without renderables, though its single box still
  // holds an icon.
  const auto small = f.InactiveRender(20, 30, 1, {});
  EXPECT_TRUE(small.first.empty());
  EXPECT_EQ(small.second[0]->R->GetDims(), (render::Dims{1, 1})) << "the empty icon";
  const auto [rs, boxes] = f.ActiveRender(20, 30, 1, fonts_);
  EXPECT_EQ(testing_support::TextsOf(rs),
            (std::vector<std::string>{"0 Damage", "0 Ammo Use", "0 Spread", "0 Delay", ""}));
  // All five bullet pictures faded.
  for (std::size_t i = 0; i < 5; ++i) {
    auto pic = std::dynamic_pointer_cast<render::Sprite>(rs[i]);
    ASSERT_NE(pic, nullptr);
    const auto& img = *pic->GetRGBA();
    std::int64_t maxAlpha = 0;
    // Faded means no pixel of the 16 by 16 picture exceeds alpha 25.
    for (std::int64_t y = 0; y < 16; ++y) {
      for (std::int64_t x = 0; x < 16; ++x) {
        maxAlpha = std::max<std::int64_t>(maxAlpha, img.RGBAAt(x, y)[3]);
      }
    }
    EXPECT_LE(maxAlpha, 25) << i;
  }
}

// Fewer than two fonts: the panels leave their texts out instead of reading
// past the list.
TEST_F(PanelTest, TooFewFontsDrawNoTexts) {
  Firearm f = pistol();
  for (const auto& fonts : {std::vector<std::shared_ptr<render::Font>>{},
                            std::vector<std::shared_ptr<render::Font>>{fonts_[0]}}) {
    const auto a = f.ActiveRender(20, 30, 1, fonts);
    // Seven renderables: the five kind pictures and two upgrade icons, with the five text lines
    // dropped.
    EXPECT_EQ(a.first.size(), 7u);
    EXPECT_TRUE(testing_support::TextsOf(a.first).empty());
    const auto b = f.BindRender(20, 30, 1, fonts);
    // The clickable panel keeps its two non-text renderables and all seven boxes whatever the font
    // count.
    EXPECT_EQ(b.first.size(), 2u);
    EXPECT_EQ(b.second.size(), 7u);
  }
}

TEST_F(PanelTest, ClickablePanel) {
  rec_.Listen(0, "PlayerDropFirearm");
  rec_.Listen(0, "PlayerSwapFirearm");
  rec_.Listen(0, "PlayerSwapAmmo");
  Firearm f = pistol();
  const auto [rs, boxes] = f.BindRender(20, 30, 1, fonts_);
  vorn::event::Settle();
  // Seven boxes: the five kind boxes, the firearm icon at index 5 and a wider box at index 6 whose
  // mouse space is 160 across.
  ASSERT_EQ(boxes.size(), 7u);
  EXPECT_EQ(testing_support::TextsOf(rs).size(), 5u);
  EXPECT_EQ(rs.size(), 2u + 5);
  // Kind boxes at their slots with 16 by 16 mouse spaces.
  const std::pair<double, double> slots[] = {{54, 20}, {54, 37}, {54, 54}, {71, 30}, {71, 47}};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(boxes[i]->Space->GetX(), slots[i].first);
    EXPECT_EQ(boxes[i]->Space->GetY(), slots[i].second);
    EXPECT_EQ(boxes[i]->Space->GetW(), 16);
    EXPECT_EQ(boxes[i]->Space->GetCID(), static_cast<const CID&>(*boxes[i]));
    EXPECT_EQ(boxes[i]->R->GetX(), slots[i].first);
  }
  EXPECT_EQ(boxes[6]->Space->GetW(), 160);

  const CID icon = static_cast<const CID&>(*boxes[5]);
  // The trigger carries no button, so the handler's choice comes from the last mouse event set
  // here: a right release drops, left and middle swap.
  vorn::mouse::SetLastMouseEvent({25, 35, "RightMouse", "MouseRelease"});
  icon.Trigger("MouseReleaseOn");
  ASSERT_TRUE(rec_.WaitFor(0, "PlayerDropFirearm"));
  for (const char* b : {"LeftMouse", "MiddleMouse"}) {
    vorn::mouse::SetLastMouseEvent({25, 35, b, "MouseRelease"});
    icon.Trigger("MouseReleaseOn");
  }
  // Two swaps, one each for the left and the middle button.
  ASSERT_TRUE(rec_.WaitFor(0, "PlayerSwapFirearm", 2));
  // Every kind box is clicked; only the accepted ones (normal, piercing)
  // answer.
  for (std::size_t i = 0; i < 5; ++i) {
    static_cast<const CID&>(*boxes[i]).Trigger("MouseReleaseOn");
  }
  ASSERT_TRUE(rec_.WaitFor(0, "PlayerSwapAmmo", 2));
  // Lets any queued events arrive before the drop count is checked.
  vorn::event::Settle();
  std::set<Label> got;
  for (const auto& r : rec_.Of(0, "PlayerSwapAmmo")) got.insert(std::any_cast<Label>(r.payload));
  EXPECT_EQ(got, (std::set<Label>{c::NormalLabel, c::PierceLabel}));
  EXPECT_EQ(rec_.Of(0, "PlayerDropFirearm").size(), 1u);
}

TEST_F(PanelTest, AmmoStrip) {
  std::array<std::int64_t, AmmoSlots> counts{};
  for (std::size_t i = 0; i < counts.size(); ++i) counts[i] = static_cast<std::int64_t>(i) * 11;
  // counts[i] = 11 i for the 11 slots and slot 6 holds -1, so each printed count names its slot:
  // bullets show slots 2, 3, 5, 4, 6 and sprays 8, 9, 7, 10, 1, slot 0 is not shown, and the -1 is
  // printed as it is.
  counts[6] = -1;
  const auto [rs, boxes] = RenderAmmo(fonts_[0], counts, 5, 5);
  EXPECT_TRUE(boxes.empty());
  // Ten cells of three renderables each: background, picture, count.
  ASSERT_EQ(rs.size(), 30u);
  EXPECT_EQ(
      testing_support::TextsOf(rs),
      (std::vector<std::string>{"22", "33", "55", "44", "-1", "88", "99", "77", "110", "11"}));
  EXPECT_EQ(rs[0]->GetLayer(), 50001);
  EXPECT_EQ(rs[1]->GetLayer(), 50002);
  // The first cell's count sits at (25, 76); the last renderable, the count of the fifth sprays
  // cell, at (301, 146).
  EXPECT_EQ(rs[2]->GetX(), 25);
  EXPECT_EQ(rs[2]->GetY(), 76);
  EXPECT_EQ(rs[29]->GetX(), 5 + 4 * 69 + 20);
  EXPECT_EQ(rs[29]->GetY(), 146);
  render::testing::ExpectGolden(screen(350, 150), "ammo_strip");
}

}  // namespace
}  // namespace trelo::tools::firearms
