/*
 * Tests the console commands, each called directly with its word list as the console would pass
 * it. The commands act on shared globals: the current player, menuNextScene, levelTime, the window
 * in vorn::windowControl and levelWeights. Each test sets what it needs and clears or restores it
 * afterwards, so tests don't depend on their order. printed captures standard output to check
 * warnings. The export tests decode the written PNG again with stb_image.
 */
#include "trelo/scenes/commands.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/headless.h"
#include "trelo/characters/player/fixture_test.h"
#include "trelo/scenes/countdown.h"
#include "trelo/scenes/level.h"
#include "trelo/scenes/scenes.h"
#include "vorn/console.h"
#include "vorn/dlog/dlog.h"
#include "vorn/window.h"

namespace trelo::scenes {
namespace {

namespace fs = std::filesystem;
using Words = std::vector<std::string>;
using Pixel = std::array<std::uint8_t, 4>;

// Runs f with warnings shown and returns what it printed.
template <class F>
std::string printed(F f) {
  // Warnings show only while f runs; the level is left at ERROR afterwards, so other tests print
  // nothing.
  vorn::dlog::SetDebugLevel(vorn::dlog::WARN);
  testing::internal::CaptureStdout();
  f();
  const std::string out = testing::internal::GetCapturedStdout();
  vorn::dlog::SetDebugLevel(vorn::dlog::ERROR);
  return out;
}

// Each of the seven names is looked up in vorn::commands, and a missing one is reported by its
// name.
TEST(Commands, AllSevenAreRegistered) {
  addLevelCommands();
  for (const char* name : {"halfSpeed", "completeLevel", "menuWin", "die", "resize", "letthemcome",
                           "exportLevelWeights"}) {
    EXPECT_TRUE(vorn::commands.contains(name)) << name;
  }
}

// Needs no stored player: PlayerCommandsTest clears player in its TearDown, so this holds in any
// test order.
TEST(Commands, PlayerCommandsWithoutAPlayerWarnAndDoNothing) {
  EXPECT_NE(printed([] { completeLevel({"completeLevel"}); }).find("No player"), std::string::npos);
  EXPECT_NE(printed([] { die({"die"}); }).find("No player"), std::string::npos);
}

class PlayerCommandsTest : public characters::player::PlayerTest {
 protected:
  void TearDown() override {
    // player is the global the commands read; clearing it first keeps this fixture's player out of
    // later tests.
    player.store(nullptr);
    PlayerTest::TearDown();
  }
};

// With a player stored, completeLevel prints no "No player" warning and sets LevelComplete; die
// then sets the health straight to -1.
TEST_F(PlayerCommandsTest, CompleteLevelAndDieActOnTheCurrentPlayer) {
  auto p = newPlayer();
  player.store(p);
  EXPECT_EQ(printed([] { completeLevel({"completeLevel"}); }).find("No player"), std::string::npos);
  EXPECT_TRUE(p->LevelComplete.load());
  die({"die"});
  EXPECT_EQ(p->Health(), -1);
}

// Under the death panel the player is dying: a completion is refused, also
// once a ration has lifted the health again, and never counts for the level.
TEST_F(PlayerCommandsTest, ADyingPlayerCompletesNoLevel) {
  auto p = newPlayer();
  player.store(p);
  // A health of -1 makes Dying true, so completeLevel takes the "dead player" path instead of
  // completing.
  die({"die"});
  EXPECT_NE(printed([] { completeLevel({"completeLevel"}); }).find("dead player"),
            std::string::npos);
  EXPECT_FALSE(p->LevelComplete.load());
  EXPECT_TRUE(Dying(*p));

  // markLevelComplete is checked for its result directly: with dyingStarted set, the player still
  // counts as dying at health 10.
  p->dyingStarted = true;
  p->SetHealth(10);
  EXPECT_EQ(markLevelComplete(), CompleteResult::PlayerDying);
  EXPECT_FALSE(p->LevelComplete.load());

  // Set by the level's exit or a terminal mission while dying: not won.
  p->LevelComplete = true;
  // WonLevel is false even though LevelComplete is set, because the player is dying.
  EXPECT_FALSE(WonLevel(*p));
}

TEST(Commands, MenuWinAndLetThemCome) {
  // menuNextScene is set back to "levelSelect" afterwards for other tests; menuWin ignores the
  // extra word.
  menuNextScene.Store("levelSelect");
  menuWin({"menuWin", "ignored"});
  EXPECT_EQ(menuNextScene.Load(), "gameComplete");
  menuNextScene.Store("levelSelect");

  // From 6000, letthemcome leaves 1, so one more level-time tick reaches 0.
  levelTime = 6000;
  letthemcome({"letthemcome"});
  EXPECT_EQ(levelTime.load(), 1);
}

TEST(Commands, ResizeTakesTwoSidesFromOneTo16384) {
  // A case that is resized changes the window size and queues one SizeEvent; a refused case prints
  // "Failed to resize". {"800"} alone does neither. The number with twenty digits overflows int64
  // and is refused.
  const struct {
    Words words;
    bool resized;
    bool refused;  // "Failed to resize"
  } cases[] = {
      {{"resize", "800", "600"}, true, false},
      {{"resize", "800"}, false, false},
      {{"resize", "abc", "600"}, false, true},
      {{"resize", "800", "6x"}, false, true},
      {{"resize", "0", "600"}, false, true},
      {{"resize", "-5", "600"}, false, true},
      {{"resize", "16385", "600"}, false, true},
      {{"resize", "99999999999999999999", "600"}, false, true},
      {{"resize", "16384", "1"}, true, false},
  };
  namespace pw = platform::window;
  for (const auto& c : cases) {
    // Each case gets a fresh 640x480 window, so no earlier size or event carries over.
    auto win = std::make_shared<pw::headless::HeadlessWindow>(pw::WindowOptions{640, 480, ""});
    vorn::windowControl.store(win);
    const std::string out = printed([&] { resize(c.words); });
    // The window itself takes the new size and reports it.
    const pw::Size want =
        c.resized ? pw::Size{std::stoll(c.words[1]), std::stoll(c.words[2])} : pw::Size{640, 480};
    EXPECT_EQ(win->CurrentSize(), want) << c.words[1];
    // Polls with a deadline of now: a refused resize must leave no event queued.
    const auto ev = win->NextEventUntil(pw::Clock::now());
    const auto* size = ev ? std::get_if<pw::SizeEvent>(&*ev) : nullptr;
    EXPECT_EQ(size != nullptr, c.resized) << c.words[1];
    if (size != nullptr) {
      EXPECT_EQ((pw::Size{size->WidthPx, size->HeightPx}), want);
    }
    EXPECT_EQ(out.find("Failed to resize") != std::string::npos, c.refused) << c.words[1] << out;
  }
  // Clears the window so later tests reach none.
  vorn::windowControl.store(nullptr);
}

TEST(Commands, ResizeNamesTheFailingWordOnly) {
  // Only "wide" fails to parse. The good word's error is empty, so "600" must not appear anywhere
  // in the output.
  const std::string out = printed([] { resize({"resize", "wide", "600"}); });
  EXPECT_NE(out.find("\"wide\""), std::string::npos) << out;
  EXPECT_EQ(out.find("600"), std::string::npos) << out;
}

class ExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A directory per process, so test binaries running at the same time don't share w.png.
    dir = fs::path(::testing::TempDir()) / ("weights_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override {
    levelWeights.store(nullptr);
    fs::remove_all(dir);
  }

  // Exports grid (none: no weights) and returns what was printed.
  std::string exportGrid(std::shared_ptr<const Weights> grid) {
    // A null grid stands for "no weights".
    levelWeights.store(std::move(grid));
    return printed([&] { exportLevelWeights({"exportLevelWeights", file().string()}); });
  }
  fs::path file() const { return dir / "w.png"; }

  // The written picture's pixels, column by column, or empty.
  std::vector<std::vector<Pixel>> readBack(int& w, int& h) const {
    int n = 0;
    unsigned char* data = stbi_load(file().c_str(), &w, &h, &n, 4);
    // An empty or undecodable file gives an empty result.
    if (data == nullptr) return {};
    std::vector<std::vector<Pixel>> px(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) {
      for (int y = 0; y < h; ++y) {
        const auto* p = data + (static_cast<std::size_t>(y) * w + x) * 4;
        px[static_cast<std::size_t>(x)].push_back({p[0], p[1], p[2], p[3]});
      }
    }
    stbi_image_free(data);
    return px;
  }

  fs::path dir;
};

// 300000000 is the largest weight, so it is red. 1234567 gives millions 1, thousands 1234 & 255 =
// 210, and units 1234567 & 255. 256 & 255 = 0, so 256 is black.
TEST_F(ExportTest, OnePixelPerCellTheLargestInRed) {
  // Columns [x][y]: 2 columns of 3 cells.
  const auto out = exportGrid(
      std::make_shared<const Weights>(Weights{{0, 1234567, 255}, {256, 300000000, 999}}));
  int w = 0, h = 0;
  const auto px = readBack(w, h);
  ASSERT_EQ(w, 2);
  ASSERT_EQ(h, 3);
  EXPECT_EQ(px[0][0], (Pixel{0, 0, 0, 255}));
  // Millions, thousands and units, each to its low 8 bits.
  EXPECT_EQ(px[0][1], (Pixel{1, 1234 & 255, 1234567 & 255, 255}));
  EXPECT_EQ(px[0][2], (Pixel{0, 0, 255, 255}));
  EXPECT_EQ(px[1][0], (Pixel{0, 0, 0, 255}));  // 256 wraps to black
  EXPECT_EQ(px[1][1], (Pixel{255, 0, 0, 255}));
  EXPECT_EQ(px[1][2], (Pixel{0, 0, 999 & 255, 255}));
  // Every cell that is not the largest is listed, so 1234567 appears and the largest does not.
  EXPECT_NE(out.find("Level Weight 1234567"), std::string::npos);
  EXPECT_EQ(out.find("Level Weight 300000000"), std::string::npos);
}

// 400000000 is the largest and so red. 300000000 is not the largest and is above 255255255, so it
// is white. In the all-zero grid every cell equals the largest, 0, so every cell is red.
TEST_F(ExportTest, AboveTheColourRangeIsWhiteAndAllZerosAllRed) {
  exportGrid(std::make_shared<const Weights>(Weights{{300000000, 400000000}}));
  int w = 0, h = 0;
  auto px = readBack(w, h);
  ASSERT_EQ(px.size(), 1u);
  EXPECT_EQ(px[0][0], (Pixel{255, 255, 255, 255}));
  EXPECT_EQ(px[0][1], (Pixel{255, 0, 0, 255}));

  exportGrid(std::make_shared<const Weights>(Weights{{0, 0}, {0, 0}}));
  px = readBack(w, h);
  ASSERT_EQ(px.size(), 2u);
  for (const auto& column : px) {
    for (const auto& p : column) EXPECT_EQ(p, (Pixel{255, 0, 0, 255}));
  }
}

TEST_F(ExportTest, GridsWithoutCellsOrWithRaggedColumnsLeaveAnEmptyFileAndAWarning) {
  const struct {
    const char* name;
    std::shared_ptr<const Weights> grid;
    const char* warning;
  } cases[] = {
      {"none", nullptr, "without levelWeights defined"},
      {"no columns", std::make_shared<const Weights>(), "without levelWeights defined"},
      {"no rows", std::make_shared<const Weights>(Weights{{}, {}}), "without levelWeights defined"},
      {"ragged", std::make_shared<const Weights>(Weights{{1, 2}, {3}}), "differ in length"},
  };
  // The file is created before the grid is checked, so every case leaves an existing, empty w.png
  // along with its warning.
  for (const auto& c : cases) {
    const auto out = exportGrid(c.grid);
    EXPECT_NE(out.find(c.warning), std::string::npos) << c.name << ": " << out;
    ASSERT_TRUE(fs::exists(file())) << c.name;
    EXPECT_EQ(fs::file_size(file()), 0u) << c.name;
  }
}

TEST_F(ExportTest, AFileThatCannotBeCreatedIsAWarning) {
  // The parent directory "missing" does not exist, so creating the file fails.
  levelWeights.store(std::make_shared<const Weights>(Weights{{1}}));
  const auto out = printed([&] {
    exportLevelWeights({"exportLevelWeights", (dir / "missing" / "w.png").string()});
  });
  EXPECT_NE(out.find("Cannot create"), std::string::npos) << out;
}

TEST_F(ExportTest, WithoutAFileNameNothingHappens) {
  levelWeights.store(std::make_shared<const Weights>(Weights{{1}}));
  // With no file word, nothing is printed, not even a warning.
  EXPECT_EQ(printed([] { exportLevelWeights({"exportLevelWeights"}); }), "");
}

}  // namespace
}  // namespace trelo::scenes
