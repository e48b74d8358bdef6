// test-label: concurrency
#include "trelo/terminal/terminal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>

#include "testing/bus.h"
#include "testing/clock.h"
#include "testing/poll.h"
#include "trelo/class/labels.h"
#include "trelo/packaged/test_support.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/clock.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/golden.h"
#include "vorn/render/loader.h"
#include "vorn/render/sprite.h"

using namespace std::chrono_literals;

namespace trelo::terminal {
namespace {

namespace render = vorn::render;
namespace collision = vorn::collision;

// Runs terminals inside a packaged UI scene with a fake clock, so each test chooses exactly when
// the scrolling line moves.
class TerminalTest : public testing_support::PackagedUIFixture {
 protected:
  static void SetUpTestSuite() {
    PackagedUIFixture::SetUpTestSuite();
    // Sets up the default font from the assets directory, which the layout tests measure and draw
    // with.
    render::SetFontDefaults(std::filesystem::current_path().string(), "assets", "font", "none",
                            "white", "luxisr.ttf", 10, 72);
    // Scroll boxes read the time through this function, so the line moves only when
    // AdvanceFakeTime is called.
    render::SetNowFunc(testing_support::FakeNow);
    // The sheet is loaded and the icon lists are cut only once per process, because InitLevelTerms
    // appends lists and a second call would add extra, unread columns.
    static std::once_flag once;
    std::call_once(once, [] {
      ASSERT_TRUE(render::LoadSheet(render::ImageDir(), levelIconSheet, 16, 16, 0));
      InitLevelTerms();
    });
  }
  static void TearDownTestSuite() { render::SetNowFunc(nullptr); }
  void SetUp() override {
    PackagedUIFixture::SetUp();
    // The default tree is emptied so that spaces left by earlier tests cannot show up in probes or
    // trigger handlers.
    collision::DefTree()->Clear();
  }
  void TearDown() override { collision::DefTree()->Clear(); }

  static void frame() {
    // Sends one "EnterFrame" and waits until it has been received, so collision checks for that
    // frame have been started.
    vorn::event::CurrentBus()->TriggerBack("EnterFrame", std::int64_t{0})->Recv();
  }

  // The pixels of r's picture.
  static render::ImagePtr pictureOf(const std::shared_ptr<render::Renderable>& r) {
    auto s = std::dynamic_pointer_cast<render::Sprite>(r);
    // Null for anything that is not a Sprite, such as an empty renderable, and showsIcon then
    // fails.
    return s ? s->GetRGBA() : nullptr;
  }
  // Whether r shows frame (col, row) of the icon sheet.
  static bool showsIcon(const std::shared_ptr<render::Renderable>& r, std::int64_t col,
                        std::int64_t row) {
    auto want = render::GetSheet(levelIconSheet).At(col, row);
    auto got = pictureOf(r);
    // Copies share pixels with the sheet frame they came from, which identifies the icon chosen by
    // column and row.
    return want && got && got->SharesPixels(*want->GetRGBA());
  }

  // The line's current picture, drawn once at (0, 0).
  static render::Image linePicture(const LevelTerminal& t) {
    auto line = t.Line();
    render::Image img(screenWidth, screenHeight);
    // Drawing with the negated position puts the line's top-left at (0, 0) of a screen-sized
    // image.
    line->DrawOffset(img, -line->GetX(), -line->GetY());
    return img;
  }
};

TEST_F(TerminalTest, IconLists) {
  const auto lists = levelIconRs();
  ASSERT_GE(lists.size(), 4u);
  // Each of the four columns is expected to hold three rows, one per band.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lists[i].size(), 3u) << i;
}

TEST_F(TerminalTest, IconsOfAnOffer) {
  struct Case {
    const char* name;
    std::shared_ptr<render::Renderable> got;
    std::int64_t col, row;
  };
  // The cases sit on each band's edges: size and enemy count switch at 5 and 10, airdrop at 10 and
  // 20.
  const Case cases[] = {
      {"size 5", parseSize(5), 0, 1},
      {"size 4", parseSize(4), 0, 0},
      {"size 10", parseSize(10), 0, 2},
      {"airdrop 9", parseGoodies(9), 1, 0},
      {"airdrop 10", parseGoodies(10), 1, 1},
      {"airdrop 20", parseGoodies(20), 1, 2},
      {"10 enemies", parseEnemyCt(10), 2, 2},
      {"5 enemies", parseEnemyCt(5), 2, 1},
      {"guards lead", parseEnemyFreq({0.5, 0.2, 0.2, 0.1}), 3, 0},
      {"a tie is no lead", parseEnemyFreq({0.4, 0.4, 0.1, 0.1}), 3, 1},
      {"robots lead", parseEnemyFreq({0.1, 0.2, 0.2, 0.5}), 3, 1},
      {"short weights", parseEnemyFreq({0.1, 0.9}), 3, 0},
      {"no weights", parseEnemyFreq({}), 3, 0},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(showsIcon(c.got, c.col, c.row)) << c.name;
  }
  // Each call gives a copy of its own.
  auto a = parseSize(5), b = parseSize(5);
  a->SetPos(3, 3);
  // Moving copy a leaves copy b at x 0, since each call returns a separate copy.
  EXPECT_EQ(b->GetX(), 0);
}

TEST_F(TerminalTest, DeskScreenLineAndSpaces) {
  auto t = NewLevelTerminal(96, 208);
  vorn::event::Settle();
  ASSERT_EQ(t->Rs.size(), 3u);
  EXPECT_EQ(t->Rs[0]->GetX(), 96);
  EXPECT_EQ(t->Rs[0]->GetLayer(), 208 + 16 + 32);
  // The screen sits at (96 + 20, 208 + 1).
  EXPECT_EQ(t->Rs[1]->GetX(), 116);
  EXPECT_EQ(t->Rs[1]->GetY(), 209);
  EXPECT_EQ(t->Rs[1]->GetLayer(), 208 + 32);
  EXPECT_EQ(t->Rs[2]->GetX(), 116);
  EXPECT_EQ(t->Rs[2]->GetLayer(), 208 + 12 + 32);
  EXPECT_EQ(t->Screen()->Get(), "inactive");
  EXPECT_FALSE(t->Line()->Playing());
  EXPECT_EQ(t->Line()->GetDims().first, screenWidth);

  // The desk blocks; the zone covers its lower half and 32 pixels before it.
  auto probe = [](double x, double y) {
    std::vector<collision::Label> ls;
    // A 1 by 1 space at the probe point collects the labels it hits, sorted so the comparisons do
    // not depend on hit order.
    for (const auto& s : collision::Hits(collision::NewUnassignedSpace(x, y, 1, 1))) {
      ls.push_back(s->GetLabel());
    }
    std::sort(ls.begin(), ls.end());
    return ls;
  };
  using Ls = std::vector<collision::Label>;
  // The trigger zone starts at y 224, so (100, 210) hits only the desk.
  EXPECT_EQ(probe(100, 210), (Ls{class_::WallLabel}));
  EXPECT_EQ(probe(100, 230), (Ls{class_::WallLabel, class_::TerminalTriggerLabel}));
  // (200, 260) lies below the desk but within the zone's x from 96 to 224 and y from 224 to 272.
  EXPECT_EQ(probe(200, 260), (Ls{class_::TerminalTriggerLabel}));
  // At y 275 the probe is past the zone's bottom edge at 272.
  EXPECT_EQ(probe(100, 275), Ls{});
  EXPECT_EQ(t->TriggerSpace->GetCID(), t->CID);
}

// A name 60 pixels wide: icons at 68, 84, 100 and 116 of the line; before
// scrolling the first shows whole and the second its first 3 columns.
TEST_F(TerminalTest, SixtyPixelNameLayout) {
  auto f = render::DefFont();
  ASSERT_NE(f, nullptr);
  std::string name;
  // Tries names made of up to 11 'M's followed by up to 59 'i's until one rounds to exactly 60
  // pixels in this font.
  for (int m = 0; m < 12 && name.empty(); ++m) {
    for (int i = 0; i < 60; ++i) {
      const std::string s = std::string(static_cast<std::size_t>(m), 'M') +
                            std::string(static_cast<std::size_t>(i), 'i');
      if ((f->MeasureString(s) + 32) / 64 == 60) {
        name = s;
        break;
      }
    }
  }
  ASSERT_FALSE(name.empty()) << "no 60-pixel name in this font";
  auto t = NewLevelTerminal(0, 0);
  t->SetData(f, 5, 9, 10, {0.5, 0.2, 0.2, 0.1}, name);

  render::Image want(screenWidth, screenHeight);
  f->DrawString(want, name, 0, 10);
  // With arguments 5, 9, 10 and guards leading, the expected icons are size row 1, airdrop row 0,
  // enemies row 2 and kind row 0.
  const std::pair<std::int64_t, std::int64_t> icons[] = {{0, 1}, {1, 0}, {2, 2}, {3, 0}};
  std::int64_t x = 68;
  for (const auto& [col, row] : icons) {
    // Each icon is drawn 2 pixels above the line's top, at 16-pixel steps from x 68.
    render::ShinyDraw(want, *render::GetSheet(levelIconSheet).At(col, row)->GetRGBA(), x, -2);
    x += 16;
  }
  const render::Image got = linePicture(*t);
  EXPECT_EQ(render::testing::packed(got), render::testing::packed(want));
}

// Only the player lights the screen; leaving stops the line where it stood.
TEST_F(TerminalTest, LitOnlyByThePlayer) {
  auto t = NewLevelTerminal(96, 208);
  t->SetData(render::DefFont(), 5, 9, 10, {0.5, 0.2, 0.2, 0.1}, "Cellar 1");
  // Records the labels after the terminal's own handlers have run on them;
  // shared with the handlers, which may still run after the test's end.
  struct Seen {
    std::mutex mu;
    std::vector<std::pair<std::string, collision::Label>> labels;
  };
  auto seen = std::make_shared<Seen>();
  for (const char* ev : {"CollisionStart", "CollisionStop"}) {
    // Priority -1 makes these recorders run after the terminal's own handlers, so once a label
    // shows up here, the terminal has already handled it.
    t->CID.BindPriority(
        [seen, ev](vorn::event::CID, const std::any& p) -> std::int64_t {
          std::lock_guard l(seen->mu);
          seen->labels.emplace_back(ev, std::any_cast<collision::Label>(p));
          return 0;
        },
        ev, -1);
  }
  auto saw = [seen](const std::string& ev, collision::Label l) {
    return testing_support::Eventually([&] {
      std::lock_guard lk(seen->mu);
      return std::find(seen->labels.begin(), seen->labels.end(), std::make_pair(ev, l)) !=
             seen->labels.end();
    });
  };
  vorn::event::Settle();
  // The line is still paused, so this picture is the unscrolled layout that later pictures are
  // compared against.
  const render::Image still = linePicture(*t);

  // The guard and the bullet stand inside the trigger zone but carry non-player labels and no
  // owning id.
  auto guard = collision::NewFullSpace(150, 250, 16, 32, class_::GoonLabel, 0);
  auto bullet = collision::NewFullSpace(160, 250, 2, 2, class_::NormalLabel, 0);
  collision::Add(guard, bullet);
  frame();
  ASSERT_TRUE(saw("CollisionStart", class_::GoonLabel));
  ASSERT_TRUE(saw("CollisionStart", class_::NormalLabel));
  // Both labels reached the terminal, yet the screen stays dark and the line stays paused.
  EXPECT_EQ(t->Screen()->Get(), "inactive");
  EXPECT_FALSE(t->Line()->Playing());
  auto player = collision::NewFullSpace(120, 250, 16, 32, class_::PlayerLabel, 0);
  collision::Add(player);
  frame();
  ASSERT_TRUE(testing_support::Eventually([&] { return t->Line()->Playing(); }));
  EXPECT_EQ(t->Screen()->Get(), "active");

  testing_support::AdvanceFakeTime(500ms);  // 10 pixels at 50 ms a pixel
  const render::Image moved = linePicture(*t);
  for (std::int64_t y = 0; y < screenHeight; ++y) {
    for (std::int64_t x = 0; x + 10 < screenWidth; ++x) {
      ASSERT_EQ(moved.RGBAAt(x, y), still.RGBAAt(x + 10, y)) << x << "," << y;
    }
  }

  // Taking the player out sends "CollisionStop", which pauses the line and darkens the screen.
  collision::Remove(player);
  frame();
  ASSERT_TRUE(testing_support::Eventually([&] { return !t->Line()->Playing(); }));
  EXPECT_EQ(t->Screen()->Get(), "inactive");
  testing_support::AdvanceFakeTime(1s);
  const render::Image after = linePicture(*t);
  // A full second with the line paused leaves its picture exactly where it stopped.
  EXPECT_EQ(render::testing::packed(after), render::testing::packed(moved));

  // The guard and the bullet leaving change nothing either.
  collision::Add(player);
  frame();
  ASSERT_TRUE(testing_support::Eventually([&] { return t->Line()->Playing(); }));
  // The player is back inside, so when the guard and the bullet leave, their "CollisionStop" must
  // leave the screen lit and the line scrolling.
  collision::Remove(guard, bullet);
  frame();
  ASSERT_TRUE(saw("CollisionStop", class_::GoonLabel));
  EXPECT_EQ(t->Screen()->Get(), "active");
  EXPECT_TRUE(t->Line()->Playing());
}

}  // namespace
}  // namespace trelo::terminal
