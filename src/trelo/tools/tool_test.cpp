// test-label: unit
#include "trelo/tools/tool.h"

#include <gtest/gtest.h>

#include "trelo/class/labels.h"
#include "vorn/render/primitives.h"

namespace trelo::tools {
namespace {

using vorn::render::Color;

// A Tool counts as empty by its name alone, so the icon set in between leaves IsNil true until a
// name is given.
TEST(ToolTest, AnEmptyNameIsNilEvenWithAnIcon) {
  Tool t;
  EXPECT_TRUE(t.IsNil());
  t.Icon = vorn::render::NewColorBox(2, 2, Color::RGBA(1, 2, 3, 255));
  EXPECT_TRUE(t.IsNil());
  t.Name = "Knife";
  EXPECT_FALSE(t.IsNil());
}

TEST(AmmoColorTest, TwelveOpaqueKindsAndTransparentBlackElsewhere) {
  // Each of the twelve entries was built with alpha 255, yet the test reads 65535, so the channels
  // of a Color are held on a wider scale than the bytes given.
  EXPECT_EQ(AmmoColorMap.size(), 12u);
  for (const auto& [kind, c] : AmmoColorMap) EXPECT_EQ(c.A, 65535u) << kind;
  const struct {
    Label kind;
    std::uint8_t r, g, b;
  } cases[] = {{class_::FlashLabel, 250, 250, 250},  {class_::EMPLabel, 60, 190, 230},
               {class_::SmokeLabel, 50, 50, 50},     {class_::BindLabel, 130, 70, 200},
               {class_::SleepLabel, 200, 70, 200},   {class_::PierceLabel, 200, 200, 70},
               {class_::NormalLabel, 200, 200, 200}, {class_::LaserLabel, 200, 0, 0},
               {class_::WaterLabel, 150, 170, 200},  {class_::OilLabel, 50, 20, 90},
               {class_::FireLabel, 150, 50, 20},     {class_::TreloLabel, 70, 200, 200}};
  for (const auto& c : cases) {
    // Store() gives the colour back as four 8-bit channels, so each case compares the very bytes
    // listed in the map.
    const auto got = AmmoColor(c.kind).Store();
    EXPECT_EQ(got, (std::array<std::uint8_t, 4>{c.r, c.g, c.b, 255})) << c.kind;
  }
  // Kinds without an entry, including labels such as -1 and 99, fall back to the zero Color, so
  // OR-ing its four channels yields 0.
  for (Label other : {class_::KnifeLabel, class_::WallLabel, Label{-1}, Label{99}}) {
    const auto got = AmmoColor(other);
    EXPECT_EQ(got.R | got.G | got.B | got.A, 0u) << other;
  }
}

}  // namespace
}  // namespace trelo::tools
