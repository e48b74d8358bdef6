// test-label: unit
#include "trelo/tile/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "trelo/tile/fixture_test.h"
#include "vorn/render/animation.h"
#include "vorn/render/compound.h"
#include "vorn/render/golden.h"
#include "vorn/render/mods.h"
#include "vorn/render/sprite.h"

namespace trelo::tile {
namespace {

namespace render = vorn::render;
using render::Color;
using render::ImagePtr;

using CatalogueTest = TileTest;

// Compares pictures by content, unlike Same, which demands a shared buffer.
std::vector<unsigned char> pixels(const render::Image& img) {
  return render::testing::packed(img);
}

// Null for a missing frame, which makes Same fail instead of crash.
ImagePtr frameImage(const std::string& sheet, std::int64_t col, std::int64_t row) {
  auto s = render::GetSheet(sheet).At(col, row);
  return s ? s->GetRGBA() : nullptr;
}

// The same pixels: an image and the copies sharing its buffer.
::testing::AssertionResult Same(const ImagePtr& a, const ImagePtr& b) {
  // Equal pixels are not enough here: both images must have the same bounds and share one pixel
  // buffer, which shows that the catalogue reuses the sheet's frame.
  if (a && b && a->Bounds() == b->Bounds() && a->SharesPixels(*b)) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "different pictures";
}

// Null when the renderable has another dynamic type, so an ASSERT_NE on the result doubles as a
// type check.
template <class T>
std::shared_ptr<T> as(const std::shared_ptr<render::Modifiable>& m) {
  return std::dynamic_pointer_cast<T>(m);
}

// Throws through at when the climate or the id has no image name.
const std::string& sheetOf(Climate c, ID id) {
  return spriteNames.at(c).at(id);
}

// The catalogue is empty until the first InitTiles, which builds it once.
TEST(CatalogueInit, EmptyBeforeInitTilesAndBuiltOnce) {
  // The catalogue builds from the cached images, so they must be loaded before InitTiles. This
  // test must also run before any other InitTiles in the process, or the first loop would see a
  // built table.
  testing_support::StartBusWorker();
  LoadPackagedImages();
  for (Climate c = 0; c < ClimateCount; ++c) {
    // Ids up to 69 reach past the last slot.
    for (ID id = 0; id < 70; ++id) {
      EXPECT_EQ(ParseTileRenderable(c, id), nullptr) << c << " " << id;
    }
  }
  InitTiles();
  std::vector<std::shared_ptr<const render::Modifiable>> first;
  for (Climate c = 0; c < ClimateCount; ++c) {
    for (ID id = 0; id < 70; ++id) first.push_back(tileRenderable(c, id));
  }
  // The entries are stored climate by climate, 70 to a climate, so index FloorTileID is the floor
  // of climate 0.
  EXPECT_NE(first[FloorTileID], nullptr);
  // A second call must leave the same objects in place; the pointer comparison below checks that.
  InitTiles();
  std::size_t i = 0;
  for (Climate c = 0; c < ClimateCount; ++c) {
    for (ID id = 0; id < 70; ++id, ++i) {
      EXPECT_EQ(tileRenderable(c, id), first[i]) << "climate " << c << " id " << id;
    }
  }
}

// Every sheet the catalogue reads is in the game's archive, cut through its
// folder (the "tiles" folder through the alias), with at least the frames
// read from it.
TEST_F(CatalogueTest, SheetsHoldTheFramesRead) {
  const struct {
    std::string name;
    // For example, newwall's {4, 4, 2, 4} follows from walls(). Column 2 is read at rows 0 and 1,
    // hence 2 rows; column 3 is read at rows 0, 2 and 3, hence 4 rows.
    std::vector<std::size_t> rows;  // rows needed per column
  } sheets[] = {
      {"16x32/talldoor.png", {1, 1}},         {"tiles/side_door.png", {2}},
      {"tiles/side_door_lock.png", {2}},      {"16x8/terminal_screen.png", {2}},
      {"tiles/floor_tiles.png", {2, 2}},      {"tiles/foresttiles.png", {2, 2}},
      {"tiles/newwall.png", {4, 4, 2, 4}},    {"tiles/forestwall.png", {4, 4, 2, 4}},
      {"tiles/crawl_wall_tiles.png", {2, 2}}, {"tiles/crawl_forest_wall tiles.png", {2, 2}},
  };
  for (const auto& s : sheets) {
    const auto sheet = render::GetSheet(s.name);
    ASSERT_GE(sheet.Columns(), s.rows.size()) << s.name;
    for (std::size_t col = 0; col < s.rows.size(); ++col) {
      EXPECT_GE(sheet.Rows(static_cast<std::int64_t>(col)), s.rows[col]) << s.name << " " << col;
    }
  }
  // Images the catalogue loads whole rather than cutting into frames.
  for (const char* whole : {"8x8/door_lock.png", "tiles/crawlfloor.png", "32x64/distiller.png",
                            "32x32/boss_terminal.png", "64x32/boss_screen.png", "16x16/flag.png",
                            "16x16/green_encoder.png", "16x16/blue_encoder.png",
                            "16x16/yellow_encoder.png", "16x16/purple_encoder.png"}) {
    EXPECT_NE(render::LoadSprite(whole), nullptr) << whole;
  }
}

// Which ids have a renderable, and that the plain sprites show the frame
// of the climate's sheet that the table names (the same pixels, shared).
TEST_F(CatalogueTest, SpritesShowTheirSheetFrames) {
  // Each entry is an id, the spriteNames id of its sheet (5 walls, 6 floors, 50 crawl walls), and
  // the frame's column and row. Id 7 is the floor alias and shows the same frame as id 6. The
  // mirrored wall pieces are left out because they do not share pixels with a frame.
  const struct {
    ID id;
    ID sheet;  // spriteNames id of the sheet
    std::int64_t col, row;
  } frames[] = {
      {6, 6, 0, 0},   {7, 6, 0, 0},   {8, 6, 1, 0},   {9, 6, 0, 1},  {10, 6, 1, 1}, {32, 5, 2, 1},
      {33, 5, 0, 0},  {34, 5, 2, 0},  {36, 5, 3, 0},  {37, 5, 1, 0}, {39, 5, 1, 1}, {41, 5, 1, 2},
      {42, 5, 3, 3},  {43, 5, 0, 2},  {45, 5, 0, 3},  {46, 5, 3, 2}, {48, 5, 1, 3}, {51, 50, 0, 0},
      {52, 50, 1, 1}, {53, 50, 1, 0}, {54, 50, 0, 1},
  };
  for (Climate c = 0; c < ClimateCount; ++c) {
    for (const auto& f : frames) {
      auto r = ParseTileRenderable(c, f.id);
      // Only plain sprites are listed here; the doors and the terminal are compounds.
      ASSERT_NE(as<render::Sprite>(r), nullptr) << c << " " << f.id;
      EXPECT_TRUE(Same(r->GetRGBA(), frameImage(sheetOf(c, f.sheet), f.col, f.row)))
          << c << " " << f.id;
    }
  }
  // Ids 0, 1, 5, 17, 21, 23 to 26, 31 and 50 never get a renderable. Id 5 and id 50 are only sheet
  // keys in the name table.
  const std::set<ID> withRenderable = {
      2,  3,  4,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 18, 19, 20, 22, 27, 28, 29, 30, 32,
      33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 51, 52, 53, 54, 55, 56};
  // Climates -1 and ClimateCount, and ids -1 and those past the slots, must all give null rather
  // than index out of range.
  for (Climate c = -1; c <= ClimateCount; ++c) {
    for (ID id = -1; id < 80; ++id) {
      const bool want = c >= 0 && c < ClimateCount && withRenderable.contains(id);
      EXPECT_EQ(ParseTileRenderable(c, id) != nullptr, want) << "climate " << c << " id " << id;
    }
  }
}

TEST_F(CatalogueTest, ClimatesUseTheirOwnSheets) {
  // The forest climate uses its own floor and crawl sheets, while the boss climate reuses the base
  // floor.
  EXPECT_TRUE(Same(ParseTileRenderable(ForestClimate, FloorTileID)->GetRGBA(),
                   frameImage("tiles/foresttiles.png", 0, 0)));
  EXPECT_TRUE(Same(ParseTileRenderable(BossClimate, FloorTileID)->GetRGBA(),
                   frameImage("tiles/floor_tiles.png", 0, 0)));
  EXPECT_TRUE(Same(ParseTileRenderable(ForestClimate, 51)->GetRGBA(),
                   frameImage("tiles/crawl_forest_wall tiles.png", 0, 0)));
  // Compared by content, because the two climates' wall pieces come from different sheets.
  EXPECT_NE(pixels(*ParseTileRenderable(BaseClimate, 32)->GetRGBA()),
            pixels(*ParseTileRenderable(ForestClimate, 32)->GetRGBA()));
}

// Mirrored entries are the pixel mirror of their source, which stays as it was.
TEST_F(CatalogueTest, MirroredPiecesAreFlippedCopies) {
  const std::pair<ID, ID> mirrors[] = {{35, 34}, {38, 37}, {40, 39}, {44, 43}, {47, 46}, {49, 48}};
  for (Climate c = 0; c < ClimateCount; ++c) {
    for (const auto& [mirrored, source] : mirrors) {
      const ImagePtr src = ParseTileRenderable(c, source)->GetRGBA();
      const ImagePtr img = ParseTileRenderable(c, mirrored)->GetRGBA();
      // Each mirrored piece must equal the flip of its source's pixels.
      EXPECT_EQ(pixels(*img), pixels(render::FlipX(*src))) << c << " " << mirrored;
      // This fails when the source is left-right symmetric, which also catches a flip that did
      // nothing.
      EXPECT_NE(pixels(*img), pixels(*src)) << c << " " << mirrored;
    }
  }
}

TEST_F(CatalogueTest, ColourBoxesAndWholeImages) {
  const std::pair<ID, Color> boxes[] = {
      {55, Color::RGBA(200, 100, 100, 255)}, {56, Color::RGBA(100, 200, 100, 255)},
      {13, Color::RGBA(0, 0, 255, 255)},     {14, Color::RGBA(0, 0, 0, 255)},
      {16, Color::RGBA(255, 0, 0, 255)},     {15, Color::RGBA(0, 255, 255, 255)},
  };
  for (const auto& [id, colour] : boxes) {
    const ImagePtr img = ParseTileRenderable(BaseClimate, id)->GetRGBA();
    // The box size follows TileWidth and TileHeight; 16 by 16 is expected here.
    ASSERT_EQ(img->Bounds(), (render::Rect{0, 0, 16, 16})) << id;
    // Two opposite corners stand in for the whole box.
    EXPECT_EQ(img->RGBAAt(0, 0), colour.Store()) << id;
    EXPECT_EQ(img->RGBAAt(15, 15), colour.Store()) << id;
  }
  const std::pair<ID, const char*> whole[] = {
      {18, "32x64/distiller.png"},      {19, "64x32/boss_screen.png"},
      {20, "16x16/flag.png"},           {27, "16x16/green_encoder.png"},
      {28, "16x16/blue_encoder.png"},   {29, "16x16/yellow_encoder.png"},
      {30, "16x16/purple_encoder.png"},
  };
  for (const auto& [id, name] : whole) {
    // Whole images are the same in every climate, so checking the forest climate covers it.
    EXPECT_TRUE(Same(ParseTileRenderable(ForestClimate, id)->GetRGBA(),
                     render::LoadSprite(name)->GetRGBA()))
        << id;
  }
  const auto grate = ParseTileRenderable(BaseClimate, GrateTileID)->GetRGBA();
  // The grate is cut from the crawl floor image, so only its content, not its buffer, is compared
  // with the whole image.
  EXPECT_EQ(pixels(*grate), pixels(*render::LoadSprite("tiles/crawlfloor.png")->GetRGBA()));
  // The crawl-floor alias is a copy of the grate that still shares the grate's pixels.
  EXPECT_TRUE(Same(ParseTileRenderable(BaseClimate, CrawlFloorAliasTileID)->GetRGBA(), grate));
}

TEST_F(CatalogueTest, BasicLookupLeavesOutEncoders) {
  // Encoders are left out only by the basic lookup; the full lookup still has them.
  for (ID id = GreenEncoderTileID; id <= PurpleEncoderTileID; ++id) {
    EXPECT_EQ(ParseBasicTileRenderable(BaseClimate, id), nullptr) << id;
    EXPECT_NE(ParseTileRenderable(BaseClimate, id), nullptr) << id;
  }
  auto flag = ParseBasicTileRenderable(BaseClimate, FlagTileID);
  ASSERT_NE(flag, nullptr);
  EXPECT_TRUE(Same(flag->GetRGBA(), render::LoadSprite("16x16/flag.png")->GetRGBA()));
}

// The terminal: two composites of a blinking screen at (6, 4) under the
// terminal sprite at (0, 0).
TEST_F(CatalogueTest, TerminalCompound) {
  // The terminal starts in "inactive".
  auto term = as<render::Compound>(ParseTileRenderable(BossClimate, BossTerminalTileID));
  ASSERT_NE(term, nullptr);
  EXPECT_EQ(term->Get(), "inactive");
  const ImagePtr body = render::LoadSprite("32x32/boss_terminal.png")->GetRGBA();
  // Screen row 0 belongs to "inactive" and row 1 to "active".
  for (const auto& [key, row] : {std::pair{"inactive", 0}, std::pair{"active", 1}}) {
    auto comp = as<render::Composite>(term->GetSub(key));
    ASSERT_NE(comp, nullptr) << key;
    auto screen = as<render::Sequence>(comp->Get(0));
    ASSERT_NE(screen, nullptr) << key;
    // The screen's offset (6, 4) shows up as its position inside the composite.
    EXPECT_EQ(screen->GetX(), 6);
    EXPECT_EQ(screen->GetY(), 4);
    EXPECT_TRUE(Same(comp->Get(1)->GetRGBA(), body)) << key;
    EXPECT_EQ(comp->Get(1)->GetX(), 0);
    const ImagePtr frame = frameImage("16x8/terminal_screen.png", 0, row);
    EXPECT_TRUE(Same(screen->Get(0)->GetRGBA(), frame)) << key;
    // The blink's second frame is the mirror of the first, and there is no third frame.
    EXPECT_EQ(pixels(*screen->Get(1)->GetRGBA()), pixels(render::FlipX(*frame))) << key;
    EXPECT_EQ(screen->Get(2), nullptr) << key;
  }
}

// The doors' four states; the side doors' pictures with their locks; the
// left door the mirror of the right one.
TEST_F(CatalogueTest, DoorCompounds) {
  // All three doors start in "closing", and both of their sequences have exactly three frames,
  // with index 3 null.
  for (ID id : {TallDoorTileID, RightDoorTileID, LeftDoorTileID}) {
    auto door = as<render::Compound>(ParseTileRenderable(BaseClimate, id));
    ASSERT_NE(door, nullptr) << id;
    EXPECT_EQ(door->Get(), "closing") << id;
    for (const char* key : {"opening", "closing"}) {
      auto seq = as<render::Sequence>(door->GetSub(key));
      ASSERT_NE(seq, nullptr) << id << key;
      EXPECT_NE(seq->Get(2), nullptr);
      EXPECT_EQ(seq->Get(3), nullptr);
    }
    EXPECT_NE(as<render::Composite>(door->GetSub("closed")), nullptr) << id;
    // The "open" state is the 1 by 1 empty picture.
    EXPECT_EQ(door->GetSub("open")->GetRGBA()->Bounds(), (render::Rect{0, 0, 1, 1})) << id;
  }
  auto tall = as<render::Compound>(ParseTileRenderable(BaseClimate, TallDoorTileID));
  auto closed = as<render::Composite>(tall->GetSub("closed"));
  EXPECT_TRUE(Same(closed->Get(0)->GetRGBA(), frameImage("16x32/talldoor.png", 0, 0)));
  EXPECT_TRUE(Same(closed->Get(1)->GetRGBA(), render::LoadSprite("8x8/door_lock.png")->GetRGBA()));
  // The lock sits at (4, 12) within the closed tall door.
  EXPECT_EQ(closed->Get(1)->GetX(), 4);
  EXPECT_EQ(closed->Get(1)->GetY(), 12);
  auto tallOpening = as<render::Sequence>(tall->GetSub("opening"));
  EXPECT_TRUE(Same(tallOpening->Get(1)->GetRGBA(), frameImage("16x32/talldoor.png", 1, 0)));

  auto right = as<render::Compound>(ParseTileRenderable(BaseClimate, RightDoorTileID));
  auto left = as<render::Compound>(ParseTileRenderable(BaseClimate, LeftDoorTileID));
  auto rightClosed = as<render::Composite>(right->GetSub("closed"));
  EXPECT_TRUE(Same(rightClosed->Get(0)->GetRGBA(), frameImage("tiles/side_door.png", 0, 0)));
  EXPECT_TRUE(Same(rightClosed->Get(1)->GetRGBA(), frameImage("tiles/side_door_lock.png", 0, 0)));
  // The middle frame of the right door's opening is the open-side composite, made of side-door
  // frame (0, 1) and lock frame (0, 1).
  auto rightOpen = as<render::Composite>(as<render::Sequence>(right->GetSub("opening"))->Get(1));
  ASSERT_NE(rightOpen, nullptr);
  EXPECT_TRUE(Same(rightOpen->Get(0)->GetRGBA(), frameImage("tiles/side_door.png", 0, 1)));
  EXPECT_TRUE(Same(rightOpen->Get(1)->GetRGBA(), frameImage("tiles/side_door_lock.png", 0, 1)));
  auto leftClosed = as<render::Composite>(left->GetSub("closed"));
  // Each member of the left closed door must be the pixel flip of the matching member of the right
  // closed door.
  for (std::int64_t m = 0; m < 2; ++m) {
    EXPECT_EQ(pixels(*leftClosed->Get(m)->GetRGBA()),
              pixels(render::FlipX(*rightClosed->Get(m)->GetRGBA())))
        << m;
  }
}

// Copies are independent of each other and of the catalogue.
TEST_F(CatalogueTest, CopiesSwitchAndTintIndependently) {
  auto a = as<render::Compound>(ParseTileRenderable(BaseClimate, TallDoorTileID));
  auto b = as<render::Compound>(ParseTileRenderable(BaseClimate, TallDoorTileID));
  // Two lookups must give two distinct objects.
  ASSERT_NE(a, b);
  // Switching the state of one copy leaves the other copy's state unchanged.
  ASSERT_TRUE(a->Set("open").has_value());
  EXPECT_EQ(b->Get(), "closing");
  auto lockOf = [](const std::shared_ptr<render::Compound>& d) {
    return as<render::Composite>(d->GetSub("closed"))->Get(1);
  };
  const auto before = pixels(*lockOf(b)->GetRGBA());
  // Tinting one copy's lock changes neither the other copy nor a fresh lookup, so copies do not
  // share pixels that a tint rewrites.
  lockOf(a)->Modify({render::ApplyColor(Color::RGBA(0, 0, 255, 255))});
  EXPECT_NE(pixels(*lockOf(a)->GetRGBA()), before);
  EXPECT_EQ(pixels(*lockOf(b)->GetRGBA()), before);
  auto fresh = as<render::Compound>(ParseTileRenderable(BaseClimate, TallDoorTileID));
  EXPECT_EQ(pixels(*lockOf(fresh)->GetRGBA()), before);
  EXPECT_EQ(fresh->Get(), "closing");
  // Moving one copy leaves the other at x = 0.
  a->ShiftX(32);
  EXPECT_EQ(b->GetX(), 0);
}

}  // namespace
}  // namespace trelo::tile
