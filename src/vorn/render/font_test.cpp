// test-label: concurrency
#include "vorn/render/font.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "vorn/render/golden.h"
#include "vorn/render/text.h"

namespace vorn::render {
namespace {

using Px = std::array<std::uint8_t, 4>;

// The font folder for every test is this file's parent folder; the file name is used only where a
// test names the font explicitly.
const std::filesystem::path testFont = VORN_TEST_FONT;

// Defaults that point at the test font's folder; no default file, so empty
// generators take the engine's own default font.
void engineDefaults() {
  // The empty asset and font paths make the font folder the test font's own folder. The size, DPI
  // and white colour set here are what zero generator fields take in the tests below.
  SetFontDefaults(testFont.parent_path().string(), "", "", "none", "white", "", 12, 72);
}

// Bounds are compared as well as the packed bytes. Images of different sizes can never match, even
// if one's pixels are all zero.
bool sameImage(const Image& a, const Image& b) {
  return a.Bounds() == b.Bounds() && testing::packed(a) == testing::packed(b);
}

TEST(FontSettings, ColorNamesIgnoreCase) {
  engineDefaults();
  EXPECT_EQ(FontColor("WHITE"), Color::RGBA(255, 255, 255, 255));
  EXPECT_EQ(FontColor("Green"), Color::RGBA(0, 255, 0, 255));
  EXPECT_EQ(FontColor("black"), Color::RGBA(0, 0, 0, 255));
  // "red" is not one of the three known names, so it falls back to the current default, white from
  // engineDefaults.
  EXPECT_EQ(FontColor("red"), Color::RGBA(255, 255, 255, 255));  // the default
  SetFontDefaults("", "", "", "", "green", "", 12, 72);
  EXPECT_EQ(FontColor("red"), Color::RGBA(0, 255, 0, 255));
  // "purple" is unknown, so FontColor answers the current default, green, and that becomes the
  // default again. "red" therefore still gives green.
  SetFontDefaults("", "", "", "", "purple", "", 12, 72);  // keeps the default before
  EXPECT_EQ(FontColor("red"), Color::RGBA(0, 255, 0, 255));
}

TEST(FontSettings, HintingNames) {
  struct Case {
    std::string text;
    FontHinting want;
    std::string log;
  };
  // Known names, in any case, must print nothing. An unknown one must print the message with the
  // lower-cased text, searched for anywhere in the captured stdout.
  for (const Case& c :
       std::vector<Case>{{"", FontHinting::None, ""},
                         {"NONE", FontHinting::None, ""},
                         {"Vertical", FontHinting::Vertical, ""},
                         {"full", FontHinting::Full, ""},
                         {"Light", FontHinting::None, "Unable to parse font hinting,  light"}}) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(parseFontHinting(c.text), c.want) << c.text;
    const std::string out = ::testing::internal::GetCapturedStdout();
    if (c.log.empty()) {
      EXPECT_EQ(out, "") << c.text;
    } else {
      EXPECT_NE(out.find(c.log), std::string::npos) << out;
    }
  }
}

TEST(FontGenerator, DefaultsAreWrittenBack) {
  engineDefaults();
  // -3 is not 0, so it stays. File, DPI and Color are filled from the defaults; Hinting is left
  // empty.
  FontGenerator g{.Size = -3};
  auto f = g.Generate();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(g.File, "luxisr.ttf");
  EXPECT_EQ(g.Size, -3);  // only exactly 0 takes the default
  EXPECT_EQ(g.DPI, 72);
  EXPECT_EQ(g.Color, Color::RGBA(255, 255, 255, 255));
  EXPECT_EQ(g.Hinting, "");
  // An unusable size gives a font that draws nothing and measures 0.
  Image buf(16, 16);
  f->NewStrText("A", 2, 12)->Draw(buf);
  // Nothing is drawn at the unusable size, so the buffer still equals a fresh all-zero image.
  EXPECT_TRUE(sameImage(buf, Image(16, 16)));
  EXPECT_EQ(f->MeasureString("A"), 0);

  // DefFont fills the process-wide default generator, so DefFontGenerator read afterwards shows
  // the file, size and DPI it used.
  auto def = DefFont();
  const FontGenerator d = DefFontGenerator();
  EXPECT_EQ(d.File, "luxisr.ttf");
  EXPECT_EQ(d.Size, 12);
  EXPECT_EQ(d.DPI, 72);
  EXPECT_GT(def->MeasureString("A"), 0);

  // A file that cannot be read: logged, and the font still works as a no-op.
  FontGenerator missing{.File = "no_such_font.ttf"};
  auto none = missing.Generate();
  none->NewStrText("x", 0, 0)->Draw(buf);
  EXPECT_EQ(none->MeasureString("x"), 0);
  // LoadFont answers null for a file that cannot be read. Generate still gives a font, and drawing
  // it neither fails nor measures anything.
  EXPECT_EQ(LoadFont(testFont.parent_path().string(), "no_such_font.ttf"), nullptr);
}

TEST(FontGenerator, OneParsePerFileAndResetToDefaults) {
  const std::string dir = testFont.parent_path().string();
  const std::string file = testFont.filename().string();
  auto a = LoadFont(dir, file);
  ASSERT_NE(a, nullptr);
  // The cache key is the file name alone, so asking under a folder that does not hold the file
  // answers the same parsed font.
  EXPECT_EQ(LoadFont("elsewhere", file), a);  // the folder is not compared

  SetFontDefaults(dir, "", "", "vertical", "black", file, 10, 72);
  FontGenerator big{.Size = 30};
  auto f = big.Generate();
  const std::int64_t wide = f->MeasureString("MMMM");
  // Reset drops Size 30 and takes the defaults, size 10 and the test font. The same text then
  // measures narrower.
  f->Reset();
  EXPECT_EQ(f->Generator().Size, 10);
  EXPECT_EQ(f->Generator().File, file);
  EXPECT_LT(f->MeasureString("MMMM"), wide);
  auto copy = f->Copy();
  // Copy generates from the same fields, so it measures exactly like the font it came from.
  EXPECT_EQ(copy->MeasureString("MMMM"), f->MeasureString("MMMM"));
}

TEST(FontManager, DefAndReplacement) {
  engineDefaults();
  auto m = NewFontManager();
  ASSERT_NE(m->Get("def"), nullptr);
  EXPECT_EQ(m->Get("menu"), nullptr);
  EXPECT_TRUE(m->NewFont("menu", FontGenerator{.Size = 20}).has_value());
  FontGenerator g{.Size = 16};
  // "def" is already taken, so the result is ExistingFontError. The new size-16 font still
  // replaces the old one, as the next check shows.
  auto again = m->NewFont("def", g);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), vornerr::ExistingFontError());
  EXPECT_EQ(m->Get("def")->Generator().Size, 16);
  // NewFont takes the generator by value. The defaults are written into its copy, not into g.
  EXPECT_EQ(g.File, "");  // taken by value
}

TEST(Text, GoldenSizesAndCenter) {
  engineDefaults();
  auto small = FontGenerator{}.Generate();
  auto large = FontGenerator{.Color = Color::RGBA(255, 200, 0, 255), .Size = 24}.Generate();
  Image img(96, 48);
  small->NewStrText("Vorn 12", 2, 14)->Draw(img);
  large->NewStrText("Ag 24", 2, 42)->Draw(img);
  testing::ExpectGolden(img, "text_two_sizes");

  Image centered(96, 20);
  // A blue bottom row and a red dot at column 48 make the centring visible in the golden picture.
  for (std::int64_t x = 0; x < 96; ++x) centered.SetRGBA(x, 19, {0, 0, 255, 255});
  centered.SetRGBA(48, 0, {255, 0, 0, 255});  // the centre mark
  auto t = small->NewStrText("centre", 48, 14);
  const double before = t->GetX();
  t->Center();
  // MeasureString is 26.6 fixed point. Adding 32 and shifting by 6 rounds to whole pixels, and the
  // pixel width is then halved by integer division. For a width of 2000/64: (2032 >> 6) = 31, 31 /
  // 2 = 15, so X goes from 48 to 33.
  EXPECT_EQ(t->GetX(),
            before - static_cast<double>(((small->MeasureString("centre") + 32) >> 6) / 2));
  t->Draw(centered);
  testing::ExpectGolden(centered, "text_center");
}

TEST(Text, PositionTruncatesAndValuesAreReadAtDraw) {
  engineDefaults();
  auto f = DefFont();
  Image at10(40, 20), at10_9(40, 20), atMinus(40, 20), at0(40, 20);
  f->NewStrText("Hi", 10, 14)->Draw(at10);
  f->NewStrText("Hi", 10.9, 14)->Draw(at10_9);
  f->NewStrText("Hi", -0.5, 14)->Draw(atMinus);
  f->NewStrText("Hi", 0, 14)->Draw(at0);
  // Positions truncate: 10.9 draws exactly like 10.
  EXPECT_TRUE(sameImage(at10, at10_9));
  // Truncation goes toward zero, so -0.5 draws like 0, not like -1.
  EXPECT_TRUE(sameImage(atMinus, at0));
  EXPECT_FALSE(sameImage(at10, at0));

  auto v = std::make_shared<std::atomic<std::int64_t>>(7);
  auto t = f->NewIntText(v, 0, 14);
  EXPECT_EQ(t->String(), "Text[7]");
  v->store(-42);
  // The integer text reads the variable each time it is asked, so a new value shows with no new
  // text.
  EXPECT_EQ(t->String(), "Text[-42]");
  Image fromInt(40, 20), fromStr(40, 20);
  t->Draw(fromInt);
  f->NewStrText("-42", 0, 14)->Draw(fromStr);
  EXPECT_TRUE(sameImage(fromInt, fromStr));
  // After SetString the text is fixed; later stores to the variable no longer change it.
  t->SetString("fixed");
  v->store(1);
  EXPECT_EQ(t->String(), "Text[fixed]");
}

TEST(Text, WrapCutsBytes) {
  engineDefaults();
  auto f = DefFont();
  struct Case {
    std::string text;
    std::int64_t limit;
    std::vector<std::string> want;
  };
  for (const Case& c : std::vector<Case>{
           {"0123456789", 5, {"01234", "56789", ""}},
           {"0123456789A", 5, {"01234", "56789", "A"}},
           {"abc", 10, {"abc"}},
           {"", 3, {""}},
           {"abc", 0, {"abc"}},  // a limit below 1: one text, logged
           {"abc", -2, {"abc"}},
       }) {
    // Each case cuts by bytes every limit. An exact multiple leaves a trailing empty part: 10
    // bytes at 5 give "01234", "56789" and "".
    auto t = f->NewStrText(c.text, 3, 20);
    const auto parts = t->Wrap(c.limit, 12);
    ASSERT_EQ(parts.size(), c.want.size()) << c.text << " / " << c.limit;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i]->Current(), c.want[i]);
      EXPECT_EQ(parts[i]->GetX(), 3);
      // Every part keeps x and moves down by the line height of 12 per part: 20, 32, 44.
      EXPECT_EQ(parts[i]->GetY(), 20 + 12.0 * static_cast<double>(i));
      EXPECT_EQ(parts[i]->GetFont(), f);
    }
  }
}

// The draw task draws texts of one font while game tasks measure and centre
// texts of the same font: the face is used by one of them at a time.
TEST(Text, DrawAndMeasureOneFontFromTwoTasks) {
  engineDefaults();
  auto f = DefFont();
  auto v = std::make_shared<std::atomic<std::int64_t>>(0);
  auto counter = f->NewIntText(v, 0, 14);
  std::atomic<bool> stop{false};
  // The drawer keeps drawing the counter text of the same font while the main loop measures,
  // centres, wraps and refreshes it. Every face use must go through the font's lock.
  std::thread drawer([&] {
    Image buf(64, 20);
    while (!stop) counter->Draw(buf);
  });
  for (int i = 0; i < 300; ++i) {
    v->store(i);
    auto t = f->NewStrText("label " + std::to_string(i), 100, 10);
    t->Center();
    (void)t->Wrap(3, 10);
    // Refresh rebuilds the face while the drawer may be mid-draw, which exercises the lock around
    // replacing the face.
    if (i % 50 == 0) f->Refresh();
  }
  stop = true;
  // The drawer lambda captures stop and counter by reference, so it must be joined before they go
  // out of scope.
  drawer.join();
}

}  // namespace
}  // namespace vorn::render
