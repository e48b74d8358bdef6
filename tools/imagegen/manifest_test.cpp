// Checks the generated image tree against the game's image manifest: every file present with
// its folder, name, pixel size, colour type and frame grid, nothing else, and a generator run
// that reproduces the same bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One expected picture: where it lives, its pixel size, how many frames across and down it holds,
// and whether it has no alpha channel.
struct Entry {
  const char* folder;
  const char* name;
  // A zero width marks a free-size picture: the first test then only bounds its size and skips the
  // frame grid.
  int w, h;        // pixel size; 0 for the small body parts and debris, whose size is free
  int cols, rows;  // frame grid
  bool rgb;
};

// The 130 pictures the game loads.
const std::vector<Entry> kManifest = {
    {"raw", "trelo_logo.png", 256, 256, 1, 1, false},
    {"raw", "ammo_use_bar.png", 32, 202, 1, 1, false},
    {"raw", "junk.png", 0, 0, 1, 1, false},
    {"raw", "p_Larmlower.png", 0, 0, 1, 1, false},
    {"raw", "p_Larmupper.png", 0, 0, 1, 1, false},
    {"raw", "p_Lleglower.png", 0, 0, 1, 1, false},
    {"raw", "p_Llegupper.png", 0, 0, 1, 1, false},
    {"raw", "p_Rarmlower.png", 0, 0, 1, 1, false},
    {"raw", "p_Rarmupper.png", 0, 0, 1, 1, false},
    {"raw", "p_Rleglower.png", 0, 0, 1, 1, false},
    {"raw", "p_Rlegupper.png", 0, 0, 1, 1, false},
    {"raw", "p_head.png", 0, 0, 1, 1, false},
    {"raw", "p_shadow.png", 0, 0, 1, 1, false},
    {"raw", "p_torso.png", 0, 0, 1, 1, false},
    {"raw", "wood_junk.png", 0, 0, 1, 1, true},
    {"tiles", "crawl_forest_wall tiles.png", 32, 32, 2, 2, false},
    {"tiles", "crawl_wall_tiles.png", 32, 32, 2, 2, false},
    {"tiles", "crawlfloor.png", 16, 16, 1, 1, false},
    {"tiles", "door.png", 32, 16, 2, 1, false},
    {"tiles", "floor.png", 32, 32, 2, 2, false},
    {"tiles", "floor_tiles.png", 32, 32, 2, 2, false},
    {"tiles", "forestcrawl.png", 16, 16, 1, 1, false},
    {"tiles", "foresttiles.png", 32, 32, 2, 2, false},
    {"tiles", "forestwall.png", 64, 64, 4, 4, false},
    {"tiles", "newwall.png", 64, 64, 4, 4, false},
    {"tiles", "side_door.png", 16, 32, 1, 2, false},
    {"tiles", "side_door_lock.png", 16, 32, 1, 2, false},
    {"tiles", "tile1.png", 16, 16, 1, 1, true},
    {"tiles", "tile2.png", 16, 16, 1, 1, true},
    {"tiles", "wall.png", 32, 32, 2, 2, false},
    {"tiles", "wall2.png", 32, 32, 2, 2, false},
    {"tiles", "wall3.png", 32, 32, 2, 2, false},
    {"8x8", "door_lock.png", 8, 8, 1, 1, false},
    {"8x8", "empparticle.png", 8, 8, 1, 1, false},
    {"8x8", "flashparticle.png", 8, 8, 1, 1, false},
    {"8x8", "incendiaryparticle.png", 8, 8, 1, 1, false},
    {"8x8", "small_wall_turret.png", 16, 16, 2, 2, false},
    {"8x8", "smokeparticle.png", 8, 8, 1, 1, false},
    {"8x16", "floor_turret.png", 16, 16, 2, 1, false},
    {"8x16", "wall_trelo.png", 16, 16, 2, 1, false},
    {"16x8", "terminal_screen.png", 16, 16, 1, 2, false},
    {"16x16", "trelo_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "trelo_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "bar_signs.png", 48, 16, 3, 1, false},
    {"16x16", "barrel_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "bind_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "bind_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "blue_encoder.png", 16, 16, 1, 1, false},
    {"16x16", "crate.png", 16, 16, 1, 1, false},
    {"16x16", "crate2.png", 16, 16, 1, 1, false},
    {"16x16", "electric_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "extinguish_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "extinguisher_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "fire_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "fire_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "flag.png", 16, 16, 1, 1, false},
    {"16x16", "green_encoder.png", 16, 16, 1, 1, false},
    {"16x16", "health_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "laser_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "laser_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "levelicon.png", 64, 48, 4, 3, false},
    {"16x16", "normal_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "normal_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "oil_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "oil_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "pierce_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "pierce_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "purple_encoder.png", 16, 16, 1, 1, false},
    {"16x16", "scope_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "silencer_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "sleep_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "sleep_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "smoke_magazine.png", 16, 16, 1, 1, false},
    {"16x16", "smoke_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "stock_pickup.png", 16, 16, 1, 1, false},
    {"16x16", "yellow_encoder.png", 16, 16, 1, 1, false},
    {"16x32", "droid_1.png", 16, 32, 1, 1, false},
    {"16x32", "droid_1_sheet.png", 48, 96, 3, 3, false},
    {"16x32", "droid_2.png", 16, 32, 1, 1, false},
    {"16x32", "droid_2_sheet.png", 48, 32, 3, 1, false},
    {"16x32", "droid_3.png", 16, 32, 1, 1, false},
    {"16x32", "droid_3_sheet.png", 48, 96, 3, 3, false},
    {"16x32", "goon_1.png", 16, 32, 1, 1, false},
    {"16x32", "goon_sheet.png", 96, 128, 6, 4, false},
    {"16x32", "player_sheet.png", 64, 288, 4, 9, false},
    {"16x32", "proto_run.png", 48, 32, 3, 1, false},
    {"16x32", "talldoor.png", 32, 32, 2, 1, false},
    {"32x16", "player_crawl.png", 32, 80, 1, 5, false},
    {"32x16", "test.png", 32, 16, 1, 1, true},
    {"32x32", "barrell_ui.png", 32, 32, 1, 1, false},
    {"32x32", "boss_terminal.png", 32, 32, 1, 1, false},
    {"32x32", "emptythrowui.png", 32, 32, 1, 1, false},
    {"32x32", "empui.png", 32, 32, 1, 1, false},
    {"32x32", "flashui.png", 32, 32, 1, 1, false},
    {"32x32", "incendiaryui.png", 32, 32, 1, 1, false},
    {"32x32", "loading.png", 256, 32, 8, 1, false},
    {"32x32", "pistol_ui.png", 32, 32, 1, 1, false},
    {"32x32", "rifle_ui.png", 32, 32, 1, 1, false},
    {"32x32", "scope_ui.png", 32, 32, 1, 1, false},
    {"32x32", "shotgun_ui.png", 32, 32, 1, 1, false},
    {"32x32", "silencer_ui.png", 32, 32, 1, 1, false},
    {"32x32", "smokebombui.png", 32, 32, 1, 1, false},
    {"32x32", "sprayer_ui.png", 32, 32, 1, 1, false},
    {"32x32", "stock_ui.png", 32, 32, 1, 1, false},
    {"32x32", "upgrade_ui_background.png", 32, 32, 1, 1, false},
    {"32x64", "distiller.png", 32, 64, 1, 1, false},
    {"32x64", "enddoors.png", 64, 64, 2, 1, false},
    {"64x32", "boss_screen.png", 64, 32, 1, 1, false},
    {"64x32", "truck.png", 64, 32, 1, 1, false},
    {"64x64", "trelo_throw_icon.png", 64, 64, 1, 1, false},
    {"64x64", "trelo_ui.png", 64, 64, 1, 1, false},
    {"64x64", "ammo_background.png", 64, 64, 1, 1, false},
    {"64x64", "bind_ui.png", 64, 64, 1, 1, false},
    {"64x64", "blue_key.png", 64, 64, 1, 1, false},
    {"64x64", "electric_ui.png", 64, 64, 1, 1, false},
    {"64x64", "extinguish_ui.png", 64, 64, 1, 1, false},
    {"64x64", "fire_ui.png", 64, 64, 1, 1, false},
    {"64x64", "green_key.png", 64, 64, 1, 1, false},
    {"64x64", "laser_ui.png", 64, 64, 1, 1, false},
    {"64x64", "normal_ui.png", 64, 64, 1, 1, false},
    {"64x64", "oil_ui.png", 64, 64, 1, 1, false},
    {"64x64", "pierce_ui.png", 64, 64, 1, 1, false},
    {"64x64", "purple_key.png", 64, 64, 1, 1, false},
    {"64x64", "sleep_ui.png", 64, 64, 1, 1, false},
    {"64x64", "smoke_ui.png", 64, 64, 1, 1, false},
    {"64x64", "yellow_key.png", 64, 64, 1, 1, false},
    {"128x16", "health_bar.png", 128, 16, 1, 1, false},
    {"128x32", "level_terminal.png", 128, 32, 1, 1, false},
    {"128x64", "hellecopter_shadow.png", 128, 64, 1, 1, false},
    {"128x64", "hellecopter_wind.png", 128, 192, 1, 3, false},
};

// A missing file gives an empty string, which the size assertion in the first test reports.
std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// PNG stores its integers most significant byte first: bytes 00 00 01 00 give 256.
uint32_t BigEndian(const std::string& s, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(s[at])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(s[at + 2])) << 8 |
         static_cast<uint8_t>(s[at + 3]);
}

// Frame size a folder name stands for; raw pictures are one frame.
void FrameSize(const std::string& folder, int w, int h, int& fw, int& fh) {
  // A raw picture counts as a single frame, so its grid is always 1 by 1.
  if (folder == "raw") {
    fw = w, fh = h;
  } else if (folder == "tiles") {
    // Tile pictures are cut into 16 by 16 frames.
    fw = fh = 16;
  } else {
    // A name such as "16x32" splits at its 'x' into a frame width of 16 and a height of 32.
    size_t x = folder.find('x');
    fw = std::stoi(folder.substr(0, x));
    fh = std::stoi(folder.substr(x + 1));
  }
}

// Paths come back relative to root with forward slashes, so they can be compared with the
// "folder/name" strings built from the manifest.
std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).generic_string());
  return out;
}

TEST(ImageManifest, EveryImageHasItsFolderSizeColourTypeAndFrameGrid) {
  const fs::path root = IMAGEGEN_OUT;
  // Pins the manifest's length to 130, so an entry added or dropped by mistake fails here first.
  ASSERT_EQ(kManifest.size(), 130u);
  for (const Entry& e : kManifest) {
    SCOPED_TRACE(std::string(e.folder) + "/" + e.name);
    std::string png = ReadFile(root / e.folder / e.name);
    // 33 bytes cover the 8-byte signature, the IHDR chunk's length and type, its 13 data bytes and
    // its 4-byte checksum.
    ASSERT_GE(png.size(), 33u);
    ASSERT_EQ(png.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
    // IHDR must be the first chunk, so its type sits at byte 12, after the signature and the
    // 4-byte length.
    ASSERT_EQ(png.substr(12, 4), "IHDR");
    // Width and height are the first two IHDR fields, at bytes 16 and 20.
    int w = static_cast<int>(BigEndian(png, 16)), h = static_cast<int>(BigEndian(png, 20));
    EXPECT_EQ(png[24], 8) << "bit depth";
    EXPECT_EQ(png[25], e.rgb ? 2 : 6) << "colour type (2 RGB, 6 RGBA)";
    // Byte 28 is the interlace method, after bit depth at 24, colour type at 25, compression at 26
    // and filter at 27.
    EXPECT_EQ(png[28], 0) << "interlace";
    if (e.w == 0) {
      // Free-size parts must be between 2 and 16 pixels on each side; their frame grid is not
      // checked.
      EXPECT_TRUE(w >= 2 && h >= 2 && w <= 16 && h <= 16) << w << "x" << h;
      continue;
    }
    EXPECT_EQ(w, e.w);
    EXPECT_EQ(h, e.h);
    int fw = 0, fh = 0;
    // For "16x32/player_sheet.png", 64 by 288 pixels give 16 by 32 frames, which yields 4 columns
    // and 9 rows as listed.
    FrameSize(e.folder, w, h, fw, fh);
    // A size that is not a whole number of frames fails here, even when the integer quotient would
    // match the listed grid.
    EXPECT_EQ(w % fw, 0);
    EXPECT_EQ(h % fh, 0);
    EXPECT_EQ(w / fw, e.cols);
    EXPECT_EQ(h / fh, e.rows);
  }
}

TEST(ImageManifest, TreeHoldsExactlyTheManifestAndTheAliasFile) {
  const fs::path root = IMAGEGEN_OUT;
  // The alias file is the only entry outside the manifest, so any extra or missing file makes the
  // sets differ.
  std::set<std::string> want = {"alias.json"};
  for (const Entry& e : kManifest) want.insert(std::string(e.folder) + "/" + e.name);
  EXPECT_EQ(FilesBelow(root), want);
  std::string alias = ReadFile(root / "alias.json");
  // Whitespace is stripped, so only the content of the alias file is compared, not its layout.
  alias.erase(std::remove_if(alias.begin(), alias.end(), ::isspace), alias.end());
  EXPECT_EQ(alias, R"({"tiles":"16"})");
  // Every file name holds a dot and no folder name does: the engine's folder listing relies on it.
  for (const auto& p : want) {
    fs::path path(p);
    EXPECT_NE(path.filename().string().find('.'), std::string::npos) << p;
    if (path.has_parent_path()) {
      EXPECT_EQ(path.parent_path().string().find('.'), std::string::npos) << p;
    }
  }
}

// Runs the generator again into a temporary folder and compares the result with the tree under
// IMAGEGEN_OUT.
TEST(ImageManifest, GeneratorIsDeterministic) {
  // The process id in the folder name keeps concurrent test runs apart; any folder left by an
  // earlier run with the same id is removed first.
  const fs::path tmp = fs::temp_directory_path() / ("imagegen_test_" + std::to_string(::getpid()));
  fs::remove_all(tmp);
  // Each argument is quoted for the shell, so paths that contain spaces stay single arguments.
  std::string cmd = std::string("\"") + IMAGEGEN_TOOL + "\" \"" + IMAGEGEN_SRC + "\" \"" +
                    (tmp / "images").string() + "\" \"" + (tmp / "sheet.png").string() + "\" \"" +
                    (tmp / "stamp").string() + "\"";
  // std::system returns 0 only when the generator exited with status 0.
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  const fs::path root = IMAGEGEN_OUT;
  auto files = FilesBelow(root);
  // The sheet and stamp from this run are written outside "images" and are not compared.
  EXPECT_EQ(FilesBelow(tmp / "images"), files);
  // Files are compared byte for byte, so any difference in PNG encoding, not just in pixels,
  // fails.
  for (const auto& f : files) EXPECT_EQ(ReadFile(tmp / "images" / f), ReadFile(root / f)) << f;
  fs::remove_all(tmp);
}

}  // namespace
