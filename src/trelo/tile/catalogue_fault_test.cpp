// test-label: unit
//
// The catalogue over an image folder that lacks some images and holds short
// sheets: the ids made from them are left without renderable, logged, and
// everything else is built.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "trelo/tile/catalogue.h"
#include "trelo/tile/door.h"
#include "vorn/render/golden.h"
#include "vorn/render/image.h"
#include "vorn/render/loader.h"

namespace trelo::tile {
namespace {

namespace fs = std::filesystem;
namespace render = vorn::render;

// Writes a w by h picture of opaque stripes.
void picture(const fs::path& dir, const std::string& name, std::int64_t w, std::int64_t h) {
  render::Image img(w, h);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      const auto v = static_cast<std::uint8_t>(40 + (x * 7 + y * 3) % 200);
      const auto p = render::Color::RGBA(v, 255 - v, 90, 255).Store();
      std::copy(p.begin(), p.end(), img.Pix() + img.PixOffset(x, y));
    }
  }
  fs::create_directories((dir / name).parent_path());
  ASSERT_TRUE(render::testing::writePNG((dir / name).string(), img)) << name;
}

class CatalogueFaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const fs::path dir = fs::temp_directory_path() / ("tile_fault_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "alias.json") << R"({"tiles":"16"})";
    picture(dir, "tiles/floor_tiles.png", 32, 32);       // complete
    picture(dir, "tiles/newwall.png", 32, 32);           // two columns of four needed
    picture(dir, "16x32/talldoor.png", 32, 32);          // complete, but no door lock
    picture(dir, "tiles/side_door.png", 16, 16);         // one frame: never cut
    picture(dir, "tiles/side_door_lock.png", 16, 32);    // complete
    picture(dir, "16x8/terminal_screen.png", 16, 8);     // one frame of two
    picture(dir, "32x32/boss_terminal.png", 32, 32);     // complete
    picture(dir, "tiles/crawl_wall_tiles.png", 32, 16);  // one row of two
    ASSERT_TRUE(render::BatchLoad(dir.string()).has_value());
    fs::remove_all(dir);
    ::testing::internal::CaptureStdout();
    InitTiles();
    log = new std::string(::testing::internal::GetCapturedStdout());
  }
  static std::string* log;
};

std::string* CatalogueFaultTest::log = nullptr;

TEST_F(CatalogueFaultTest, MissingImagesAndShortSheetsLeaveTheirIdsEmpty) {
  const std::set<ID> base = {6,  7,  8,  9,  10, 13, 14, 15, 16, 55, 56,  // floors, boxes
                             33, 37, 38, 39, 40,                          // the first two columns
                             51, 53};                                     // the first row
  const std::set<ID> forest = {13, 14, 15, 16, 55, 56};
  for (Climate c = 0; c < ClimateCount; ++c) {
    const auto& want = c == ForestClimate ? forest : base;
    for (ID id = 0; id < 60; ++id) {
      EXPECT_EQ(ParseTileRenderable(c, id) != nullptr, want.contains(id))
          << "climate " << c << " id " << id;
    }
  }
}

TEST_F(CatalogueFaultTest, EachEmptyIdIsLogged) {
  for (const char* line :
       {"Tile 2 of climate 0 has no picture: 16x32/talldoor.png and 8x8/door_lock.png",
        "Tile 3 of climate 2 has no picture: tiles/side_door.png",
        "Tile 4 of climate 1 has no picture",
        "Tile 22 of climate 0 has no picture: 32x32/boss_terminal.png and "
        "16x8/terminal_screen.png",
        "Tile 32 of climate 0 has no picture: tiles/newwall.png",
        "Tile 35 of climate 0 has no picture: tiles/newwall.png",
        "Tile 54 of climate 2 has no picture: tiles/crawl_wall_tiles.png",
        "Tile 6 of climate 1 has no picture: tiles/foresttiles.png",
        "Tile 12 of climate 0 has no picture: tiles/crawlfloor.png",
        "Tile 20 of climate 0 has no picture: 16x16/flag.png",
        "Tile 29 of climate 2 has no picture: 16x16/yellow_encoder.png"}) {
    EXPECT_NE(log->find(line), std::string::npos) << line;
  }
  EXPECT_EQ(log->find("Tile 33 of climate 0"), std::string::npos);
}

// A door of an id left empty is inert.
TEST_F(CatalogueFaultTest, DoorWithoutPictureStaysInert) {
  auto d = std::make_shared<DoorTile>();
  d->Lock = 2;
  d->AssignRenderable(BaseClimate, TallDoorTileID);
  EXPECT_TRUE(d->IsNil());
  EXPECT_EQ(d->Lock, 2);
  d->ShiftPos(16, 16).SetLayer(4);
  EXPECT_TRUE(d->Draw().has_value());
}

}  // namespace
}  // namespace trelo::tile
