/*
 * Tests the scene registry, the fade transition and the engine's start-up and console helpers:
 * language choice, seeding, asset loading, console commands, mouse details, integer parsing and
 * the viewport mover. The console tests capture stdout around a single handleConsoleLine call and
 * compare the exact text. Many tests write process-wide state (entities, the collision and mouse
 * trees, ViewPos, viewportLocked) and clear it before or after use.
 */
#include "vorn/scene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/config.h"
#include "vorn/console.h"
#include "vorn/dlog/dlog.h"
#include "vorn/entities/entities.h"
#include "vorn/event/cid.h"
#include "vorn/init.h"
#include "vorn/input.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/mods.h"
#include "vorn/render/sprite.h"
#include "vorn/window.h"

namespace vorn {
namespace {

using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Printing comes before the duplicate check, so refused registrations still print their line.
// "loading" is refused because the registry starts with that scene in it.
TEST(AddScene, PrintsAndRefusesDuplicates) {
  auto noStart = [](const std::string&, const std::any&) {};
  auto noLoop = [] { return false; };
  auto noEnd = [] { return std::pair<std::string, std::shared_ptr<SceneResult>>{"", nullptr}; };
  CaptureStdout();
  EXPECT_TRUE(AddScene("menu", noStart, noLoop, noEnd).has_value());
  auto again = AddScene("menu", noStart, noLoop, noEnd);
  auto loading = AddScene("loading", noStart, noLoop, noEnd);
  EXPECT_EQ(GetCapturedStdout(),
            "[vorn]-------- Adding menu\n[vorn]-------- Adding menu\n"
            "[vorn]-------- Adding loading\n");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Text(), "The scene menu is already defined.");
  ASSERT_FALSE(loading.has_value());
  EXPECT_EQ(loading.error().Text(), "The scene loading is already defined.");
}

// buf is faded in place while want applies Brighten to its own copy each frame. The checks at
// frames 1, 50 and 100 confirm that each frame darkens the previous result rather than the first
// picture. Frame 0 has a shift of 0 and leaves both unchanged.
TEST(TransitionFade, DarkensStepByStepAndEndsAfterTheLastFrame) {
  render::Image buf(3, 2);
  for (std::int64_t x = 0; x < 3; ++x) {
    for (std::int64_t y = 0; y < 2; ++y)
      buf.SetRGBA(x, y, {200, 150, static_cast<uint8_t>(90 * x), 255});
  }
  render::Image want(3, 2);
  for (std::int64_t x = 0; x < 3; ++x) {
    for (std::int64_t y = 0; y < 2; ++y) want.SetRGBA(x, y, buf.RGBAAt(x, y));
  }
  auto fade = TransitionFade(0.05f, 100);
  std::int64_t drawn = 0;
  for (std::int64_t i = 0; fade(buf, i); ++i) {
    ++drawn;
    want = render::Brighten(-(0.05f * static_cast<float>(i)))(want);  // compounds
    if (i == 1 || i == 50 || i == 100) {
      for (std::int64_t x = 0; x < 3; ++x) {
        for (std::int64_t y = 0; y < 2; ++y) {
          ASSERT_EQ(buf.RGBAAt(x, y), want.RGBAAt(x, y)) << "frame " << i;
        }
      }
    }
    ASSERT_LT(drawn, 1000);
  }
  EXPECT_EQ(drawn, 101);  // frames 0 to 100; frame 101 ends it: 102 published
  EXPECT_EQ(buf.RGBAAt(0, 0), want.RGBAAt(0, 0));  // the last call drew nothing
  // With frames 0, any frame above 0 ends the fade at once without drawing.
  EXPECT_FALSE(TransitionFade(0.05f, 0)(buf, 1));
}

// Lang is first set to the other language, so each case proves that SetLang wrote it. The empty
// and unknown names fall back to English.
TEST(SetLang, CapitalsDoNotMatterAndUnknownWordsMeanEnglish) {
  struct Case {
    const char* in;
    Language want;
  } cases[] = {{"German", German},   {"gErMaN", German},   {"ENGLISH", English},
               {"english", English}, {"Klingon", English}, {"", English}};
  for (const auto& c : cases) {
    Lang = c.want == German ? English : German;
    SetLang(c.in);
    EXPECT_EQ(Lang, c.want) << c.in;
  }
}

// The second call, with 0, does not reseed: it prints the kept seed. The global generator's next
// value then equals that of a fresh generator seeded with 42.
TEST(SeedRNG, KeepsAGivenSeedAgainstLaterClockRequests) {
  CaptureStdout();
  SeedRNG(42);
  SeedRNG(0);
  const std::string out = GetCapturedStdout();
  EXPECT_EQ(out,
            "\n~~~~~~~~~~~~~~~\nVorn Seed: 42\n\n~~~~~~~~~~~~~~~\n"
            "Vorn Seed was already set to : 42\n");
  alg::Rand fresh(42);
  EXPECT_EQ(alg::Global().Next(), fresh.Next());
  EXPECT_EQ(currentSeed, 42);
}

// Both folders are missing, so the image load fails and the audio step never starts. The INFO
// level lets these log lines reach the captured output. Because startupLoadCh is a latch,
// loadAssets returns even though nobody receives the signal.
TEST(LoadAssets, AnImageErrorSkipsTheSoundsAndLoadingStillEnds) {
  conf.BatchLoad = true;
  dlog::SetDebugLevel(dlog::INFO);
  CaptureStdout();
  loadAssets("no/such/images/", "no/such/audio/");
  const std::string out = GetCapturedStdout();
  dlog::SetDebugLevel(dlog::ERROR);
  conf.BatchLoad = false;
  EXPECT_NE(out.find("Loading Images"), std::string::npos) << out;
  EXPECT_EQ(out.find("Loading Audio"), std::string::npos) << out;
  EXPECT_NE(out.find("Startup load signal sent"), std::string::npos) << out;
  EXPECT_TRUE(startupLoadCh.Fired());  // returned without anyone taking it
}

// Returns everything that one console line printed.
class ConsoleTest : public ::testing::Test {
 protected:
  static std::string run(const std::string& line) {
    CaptureStdout();
    handleConsoleLine(line);
    return GetCapturedStdout();
  }
};

TEST_F(ConsoleTest, AnswersOfTheEngineCommands) {
  struct Case {
    const char* line;
    const char* out;
  } cases[] = {
      {"", ""},
      {"   \t ", ""},
      {"dance", "Unrecognized Input\n"},
      {"c", ""},
      {"cheat", ""},
      {"c nope 1", "Unknown command nope\n"},
      {"fade", "Unrecognized length for fade\n"},
      {"fade ghost", "Could not fade input\n"},
      {"skip", ""},
      {"skip it", "Bad Skip Input\n"},
      {"mouse", ""},
      {"mouse over", "Bad Mouse Input\n"},
      {"print", ""},
      {"print abc", "Unable to parse abc\n"},
      {"print 0", "No entity  0\n"},
      {"print -3", "No entity  -3\n"},
      {"print 99", "No entity  99\n"},
      {"viewport", ""},
      {"viewport lock", "Viewport is already locked\n"},
      {"viewport spin", "Unrecognized command for viewport\n"},
  };
  // Clearing entities first means the printed ids find nothing left from earlier tests. Commands
  // given without their argument print nothing.
  event::ResetEntities();
  for (const auto& c : cases) EXPECT_EQ(run(c.line), c.out) << c.line;
}

// Extra whitespace is dropped, and the words passed to the command start at its name, with "c" or
// "cheat" removed.
TEST_F(ConsoleTest, GameCommandsGetTheWordsFromTheirName) {
  std::vector<std::string> got;
  commands["halfSpeed"] = [&](const std::vector<std::string>& w) { got = w; };
  EXPECT_EQ(run("  c   halfSpeed  now "), "");
  EXPECT_EQ(got, (std::vector<std::string>{"halfSpeed", "now"}));
  got.clear();
  EXPECT_EQ(run("cheat halfSpeed"), "");
  EXPECT_EQ(got, (std::vector<std::string>{"halfSpeed"}));
}

// Registers itself under a new id; Describe gives the text that print shows.
struct Thing : event::Entity {
  event::CID Init() override { return event::NextID(shared_from_this()); }
  std::string Describe() const override { return "Thing {hp: 3}"; }
};

// Once dropped, print finds nothing for the id.
TEST_F(ConsoleTest, PrintShowsARegisteredEntityAndNothingForADroppedOne) {
  event::ResetEntities();
  auto t = std::make_shared<Thing>();
  const event::CID id = t->Init();
  EXPECT_EQ(run("print " + std::to_string(id.id)), "Thing {hp: 3}\n");
  event::DropEntity(id);
  EXPECT_EQ(run("print 1"), "No entity  1\n");
  event::ResetEntities();
}

// A game object built on an entity block, keeping the block's texts.
struct Door : entities::Solid {};

// The Solid part is replaced by one from NewSolid that carries the door's own id. The expected
// text is the dynamic type's name followed by Solid's String.
TEST_F(ConsoleTest, PrintAndMouseDetailsNameTheEntitysOwnType) {
  event::ResetEntities();
  collision::DefTree()->Clear();
  auto door = std::make_shared<Door>();
  const event::CID id = door->Init();
  static_cast<entities::Solid&>(*door) = entities::NewSolid(40, 8, 16, 16, nullptr, id);
  const std::string want = "vorn::(anonymous namespace)::Door " + door->Solid::String() + "\n";
  EXPECT_EQ(run("print " + std::to_string(id.id)), want);

  collision::Add(door->Space);
  ViewPos.Store({0, 0});
  CaptureStdout();
  // With the view at the origin, the release at (41, 9) is both the absolute and the relative
  // position, and it lies inside the door's 16×16 space at (40, 8).
  mouseDetails(0, mouse::Event{41, 9, "LeftMouse", "MouseRelease"});
  EXPECT_EQ(GetCapturedStdout(), "Mouse at: 41 9 rel: 41 9\n" + want);

  // An entity with no text of its own prints its type's name.
  struct Bare : event::Entity {
    event::CID Init() override { return event::NextID(shared_from_this()); }
  };
  auto bare = std::make_shared<Bare>();
  const event::CID bareID = bare->Init();
  EXPECT_NE(run("print " + std::to_string(bareID.id)).find("::Bare"), std::string::npos);
  collision::DefTree()->Clear();
  event::ResetEntities();
}

// "x" is not an integer, so fade uses alpha 255. The sprite gets a new image equal to Fade(255) of
// the old one instead of being changed in place.
TEST_F(ConsoleTest, FadeModifiesARegisteredRenderable) {
  auto img = std::make_shared<render::Image>(1, 1);
  img->SetRGBA(0, 0, {255, 255, 255, 255});
  auto s = render::NewSprite(0, 0, img);
  render::UpdateDebugMap("box", s);
  EXPECT_EQ(run("fade box x"), "");  // no integer: alpha 255
  EXPECT_EQ(s->GetRGBA()->RGBAAt(0, 0), render::Fade(255)(*img).RGBAAt(0, 0));
  EXPECT_NE(s->GetRGBA(), img);
}

// A second unlock while unbound only reports it, and lock binds the view again.
TEST_F(ConsoleTest, ViewportUnlockBindsTheMoverUntilLockedAgain) {
  ASSERT_TRUE(viewportLocked.load());
  EXPECT_EQ(run("viewport unlock 10"), "");
  EXPECT_FALSE(viewportLocked.load());
  EXPECT_EQ(run("viewport unlock"), "Viewport is already unbound\n");
  EXPECT_EQ(run("viewport lock"), "");
  EXPECT_TRUE(viewportLocked.load());
}

// The view at (100, 0) shifts the release at (5.7, 3.2) to world point (105, 3), truncated. The
// mouse tree's space names id 99, which has no entity. A collision-tree entity is reported instead
// once added. A payload that is not a mouse event still gives ResultKeep.
TEST_F(ConsoleTest, MouseDetailsLooksInTheWorldThenUnderThePointer) {
  event::ResetEntities();
  collision::DefTree()->Clear();
  mouse::DefTree()->Clear();
  ViewPos.Store({100, 0});
  const mouse::Event release{5.7f, 3.2f, "LeftMouse", "MouseRelease"};
  auto details = [&] {
    CaptureStdout();
    EXPECT_EQ(mouseDetails(0, release), event::ResultKeep);
    return GetCapturedStdout();
  };
  EXPECT_EQ(details(), "Mouse at: 105 3 rel: 5.7 3.2\n");

  mouse::Add(collision::NewSpace(0, 0, 10, 10, 99));  // under the pointer, no such entity
  EXPECT_EQ(details(), "Mouse at: 105 3 rel: 5.7 3.2\nNo entity  99\n");

  auto t = std::make_shared<Thing>();
  collision::Add(collision::NewSpace(110, 10, 4, 4, t->Init()));  // the world wins
  EXPECT_EQ(details(), "Mouse at: 105 3 rel: 5.7 3.2\nThing {hp: 3}\n");
  EXPECT_EQ(mouseDetails(0, std::string("not an event")), event::ResultKeep);

  event::ResetEntities();
  collision::DefTree()->Clear();
  mouse::DefTree()->Clear();
  ViewPos.Store({0, 0});
}

// Indices 4 ("abc"), 5 ("+-1"), 6 (""), 7 ("1.5") and 8 (too large for int64) give the default 9,
// as do indices 9 and 100, which lie past the list. A single leading sign is accepted.
TEST(ParseTokenAsInt, DecimalWithOptionalSignElseTheDefault) {
  const std::vector<std::string> words = {
      "x", "5", "-3", "+7", "abc", "+-1", "", "1.5", "99999999999999999999"};
  struct Case {
    std::size_t index;
    std::int64_t want;
  } cases[] = {{1, 5}, {2, -3}, {3, 7}, {4, 9}, {5, 9}, {6, 9}, {7, 9}, {8, 9}, {9, 9}, {100, 9}};
  for (const auto& c : cases) EXPECT_EQ(parseTokenAsInt(words, c.index, 9), c.want) << c.index;
}

// At speed 10, right and up move the view by (+10, -10) per call, and left with right cancels. The
// call that sees the lock still moves once and returns ResultUnbindSelf.
TEST(MoveViewportBinding, MovesWhileArrowsAreDownAndLeavesOnceLocked) {
  ViewPos.Store({0, 0});
  auto mover = moveViewportBinding(10);
  viewportLocked = false;
  setDown("RightArrow");
  setDown("UpArrow");
  EXPECT_EQ(mover(0, std::int64_t{0}), event::ResultKeep);
  EXPECT_EQ(ViewPos.Load(), (alg::intgeom::Point{10, -10}));
  setDown("LeftArrow");  // both: no horizontal move
  setUp("UpArrow");
  EXPECT_EQ(mover(0, std::int64_t{1}), event::ResultKeep);
  EXPECT_EQ(ViewPos.Load(), (alg::intgeom::Point{10, -10}));
  setUp("LeftArrow");
  viewportLocked = true;  // the frame that sees the lock still moves once
  EXPECT_EQ(mover(0, std::int64_t{2}), event::ResultUnbindSelf);
  EXPECT_EQ(ViewPos.Load(), (alg::intgeom::Point{20, -10}));
  setUp("RightArrow");
}

}  // namespace
}  // namespace vorn
