// test-label: unit
#include "trelo/scenes/results.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "testing/clock.h"
#include "testing/poll.h"
#include "testing/texts.h"
#include "trelo/scenes/scenefonts_test.h"
#include "trelo/scenes/scenes.h"
#include "trelo/stat/stat.h"
#include "vorn/render/golden.h"
#include "vorn/render/text.h"

namespace trelo::scenes {
namespace {

namespace render = vorn::render;
using testing_support::Eventually;
using Px = std::array<std::uint8_t, 4>;
using namespace std::chrono_literals;

// The most negative value has a magnitude of 9223372036854775808 ns, which breaks down into
// 2562047 h, 47 m and 16.854775808 s.
TEST(Results, DurationsReadAsTheScreenShowsThem) {
  const struct {
    std::int64_t ns;
    const char* text;
  } cases[] = {
      {0, "0s"},
      {1, "1ns"},
      {17, "17ns"},
      {3000, "3µs"},
      {3500, "3.5µs"},
      {1500000, "1.5ms"},
      {250000000, "250ms"},
      {1500000000, "1.5s"},
      {3000000001, "3.000000001s"},
      {123000000000, "2m3s"},
      {3605000000000, "1h0m5s"},
      {3660000000000, "1h1m0s"},
      {-1500000000, "-1.5s"},
      {std::numeric_limits<std::int64_t>::min(), "-2562047h47m16.854775808s"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatDuration(c.ns), c.text) << c.ns;
}

TEST(Results, TabsAndCaptions) {
  const char* names[] = {"Overview", "Stealth", "Combat", "Pickups", "Misc"};
  for (std::size_t i = 0; i < tabCount; ++i) EXPECT_EQ(tabList()[i].name, names[i]);
  EXPECT_TRUE(tabStats()[0].empty());
  // The Misc tab lists 14 statistics, the most of any tab.
  EXPECT_EQ(tabStats()[4].size(), 14u);
  EXPECT_EQ(prettyPrintStat("AmmoSpent"), "Ammo Consumed");
  EXPECT_EQ(prettyPrintStat("ShotFired"), "Shots Fired");
  EXPECT_EQ(prettyPrintStat("Noticed"), "Noticed");
}

// Uses the shared screen fixture, with the game's fonts and a fresh drawing stack for each test.
class ResultsTest : public testing::ScreenTest {};

// Counted statistics read as counts, timed ones as durations once started,
// and a timed statistic never started as the integer 0.
TEST_F(ResultsTest, PageLinesShowTheStatistics) {
  stat::SetNow(testing_support::FakeNow);
  stat::TrackStats(0, stat::Stat{"ShotFired", 3});
  stat::TrackStats(0, stat::Stat{"AlertTriggered", 2});
  stat::TrackTimeStats(0, stat::TimedStat{"Crawl", true});
  // The fake clock makes Crawl's timed span exactly 1.5 s.
  testing_support::AdvanceFakeTime(1500ms);
  stat::TrackTimeStats(0, stat::TimedStat{"Crawl", false});
  stat::TrackTimeStats(0, stat::TimedStat{"Running", true});  // never stopped

  const auto stealth = getStatText(1, 0, 0)();
  const auto lines = testing_support::TextsOf(stealth);
  // Three Stealth statistics plus the three closing lines.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], "AlertTriggered : 2");
  EXPECT_EQ(lines[1], "Noticed : 0");
  EXPECT_EQ(lines[3], "Thanks for playing the demo");
  EXPECT_EQ(stealth[1]->GetX(), 400);
  // The second line sits one 20-pixel row below the first, which is at 90.
  EXPECT_EQ(stealth[1]->GetY(), 110);
  EXPECT_EQ(stealth[3]->GetX(), 40);
  // The closing lines stay at their fixed positions, whatever offsets the page has.
  EXPECT_EQ(stealth[3]->GetY(), 150);

  EXPECT_EQ(testing_support::TextsOf(getStatText(2, 0, 0)())[0], "Shots Fired : 3");
  const auto misc = testing_support::TextsOf(getStatText(4, 10, 5)());
  EXPECT_EQ(misc[0], "Crawl : 1.5s");
  // A timed statistic still running reads as a duration of zero.
  EXPECT_EQ(misc[1], "Running : 0s");
  EXPECT_EQ(misc[7], "UnderOrb : 0");
  // The fourteenth Misc line is 13 rows down from yOff + 90.
  EXPECT_EQ(getStatText(4, 10, 5)()[13]->GetY(), 5 + 90 + 20 * 13);

  // Overview lists no statistics, so its page is the closing lines alone.
  EXPECT_EQ(testing_support::TextsOf(getStatText(0, 0, 0)()),
            (std::vector<std::string>{"Thanks for playing the demo", "please check out ", ""}));
}

TEST_F(ResultsTest, EnteringEndsTheCampaignAndShowsTheOverview) {
  zonesCleared = 2;
  firstZone = false;
  gameCompleteStart("gameLevel", {});
  EXPECT_EQ(zonesCleared, 0);
  EXPECT_TRUE(firstZone);
  vorn::event::Settle();
  const auto img = screen();
  // (300, 300) lies on the page backgrounds, which shows that Overview starts on top.
  EXPECT_EQ(img.RGBAAt(300, 300), (Px{79, 193, 184, 255})) << "Overview on top";
  EXPECT_EQ(img.RGBAAt(30, 25), (Px{79, 193, 184, 255}));
  EXPECT_EQ(img.RGBAAt(500, 450), (Px{255, 90, 90, 255})) << "Main Menu";
  render::testing::ExpectGolden(img, "results_overview");
  // With no click, the loop keeps going. The end call resets the layer for the following tests.
  EXPECT_TRUE(gameCompleteLoop());
  (void)gameCompleteEnd();
}

TEST_F(ResultsTest, TheLastTabClickedIsOnTop) {
  gameCompleteStart("menu", {});
  vorn::event::Settle();
  const double tabX[] = {20, 140, 260, 380, 500};
  std::int64_t layer = gameCompleteLayer;
  for (int tab : {2, 1, 2}) {  // Combat, Stealth, Combat
    // A release at the tab's centre: x offset 60, and y 36, within the 20 to 52 band of the tabs.
    release(static_cast<float>(tabX[tab] + 60), 36);
    ++layer;
    ASSERT_TRUE(Eventually([&] { return gameCompleteLayer == layer; }));
  }
  const auto img = screen();
  EXPECT_EQ(img.RGBAAt(300, 300), (Px{193, 79, 79, 255})) << "Combat on top";

  // "Main Menu" leaves once; the end resets the layer and leads to the menu.
  release(540, 446, "RightMouse");
  ASSERT_TRUE(Eventually([] { return toMenu.load(); }));
  EXPECT_FALSE(gameCompleteLoop());
  // The first loop call cleared the flag, so this one continues.
  EXPECT_TRUE(gameCompleteLoop());
  const auto [next, result] = gameCompleteEnd();
  EXPECT_EQ(next, "menu");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(gameCompleteLayer, 1);
}

}  // namespace
}  // namespace trelo::scenes
