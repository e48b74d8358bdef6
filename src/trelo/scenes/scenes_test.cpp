#include "trelo/scenes/scenes.h"

#include <gtest/gtest.h>

#include "testing/poll.h"
#include "trelo/scenes/scenefonts_test.h"

namespace trelo::scenes {
namespace {

using C = vorn::render::Color;

TEST(Keybinds, ALineEndsAtTheFirstDescriptionOfItsColour) {
  const struct {
    C color;
    std::int64_t y;
  } cases[] = {
      {C::RGBA(255, 100, 0, 255), 94},     // "W", "A", "S", "D": "Direction keys"
      {C::RGBA(100, 255, 0, 255), 114},    // "Q"
      {C::RGBA(255, 100, 255, 255), 214},  // "Ctrl"
      {C::RGBA(100, 255, 255, 255), 234},  // left button
      {C::RGBA(255, 255, 100, 255), 254},  // right button
      {C::RGBA(255, 100, 0, 254), 274},    // no line has it
  };
  for (const auto& c : cases) EXPECT_EQ(descriptionAnchorY(c.color), c.y);
}

class KeybindsScreenTest : public testing::ScreenTest {};

// A late second click on "Main Menu" sets the flag after the screen ended;
// the next visit starts afresh and stays until its own button is clicked.
TEST_F(KeybindsScreenTest, AStaleMainMenuClickDoesNotCloseTheNextVisit) {
  toMenu = true;
  keybindsStart("menu", {});
  vorn::event::Settle();
  EXPECT_TRUE(keybindsLoop());
  EXPECT_TRUE(keybindsLoop());
  release(470, 416);  // "Main Menu"
  ASSERT_TRUE(testing_support::Eventually([] { return toMenu.load(); }));
  EXPECT_FALSE(keybindsLoop());
}

TEST(CampaignState, ANewProcessStartsACampaign) {
  EXPECT_EQ(zonesCleared, 0);
  EXPECT_TRUE(firstZone);
  EXPECT_EQ(health, 100);
  EXPECT_EQ(menuNextScene.Load(), "levelSelect");
  EXPECT_EQ(startAmmos[0], -1);
  for (std::size_t i = 1; i < ammoKinds; ++i) EXPECT_EQ(startAmmos[i], 100);
}

}  // namespace
}  // namespace trelo::scenes
