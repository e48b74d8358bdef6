// test-deps: trelo_packaged vorn_render PkgConfig::stb nlohmann_json::nlohmann_json
//
// Every file the game's archive must hold, checked against the catalogue of the
// build: names, folders, formats, pixel sizes and frame grids, sound headers,
// channel counts and lengths. The images and sounds come from their own
// generators; while one of them is not part of the build its checks skip.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "trelo/packaged/packaged.h"
#include "vorn/render/loader.h"

namespace {

using ::testing::UnorderedElementsAreArray;
using trelo::packaged::Asset;
using trelo::packaged::AssetDir;
using Bytes = std::vector<std::uint8_t>;

// A width and height in pixels, used both for a folder's frame size and for an image's whole size.
struct Size {
  int w, h;
};

// The sound effects that sit directly in assets/audio. The sound test checks that there are 45 of
// them and that the folder holds exactly these, the music folder and the effect library.
const std::vector<std::string> kSounds = {
    "Bounce_1.wav",    "Default.wav",     "Explosion_1.wav", "Explosion_2.wav", "Explosion_3.wav",
    "Footstep_1.wav",  "Footstep_2.wav",  "Footstep_3.wav",  "Footstep_4.wav",  "Footstep_5.wav",
    "Footstep_6.wav",  "Footstep_7.wav",  "Footstep_8.wav",  "Glass.wav",       "Glass2.wav",
    "Grunt2.wav",      "Grunt3.wav",      "Grunt4.wav",      "Grunt5.wav",      "Grunt6.wav",
    "Gunshot_1.wav",   "Gunshot_2.wav",   "Gunshot_3.wav",   "Hit_1.wav",       "Hit_2.wav",
    "Knife_1.wav",     "Nope_1.wav",      "Nope_2.wav",      "Pickup_1.wav",    "Powerdown_1.wav",
    "Powerdown_2.wav", "Powerdown_3.wav", "Powerup_1.wav",   "Powerup_2.wav",   "Powerup_3.wav",
    "Punch_1.wav",     "Wave_1.wav",      "alert3.wav",      "beep_1.wav",      "drums_1.wav",
    "drums_2.wav",     "goon_1.wav",      "level3.wav",      "music.wav",       "noise_1.wav"};
// Sounds with two channels. Every other entry of kSounds must be mono, and the channel count sets
// the expected byte rate and block align.
const std::set<std::string> kStereo = {"Glass2.wav",  "alert3.wav", "beep_1.wav", "drums_1.wav",
                                       "drums_2.wav", "goon_1.wav", "level3.wav", "noise_1.wav"};
// Seconds, for the sounds that may last three seconds or more.
const std::map<std::string, std::pair<double, double>> kLong = {
    {"level3.wav", {65.5, 68.5}}, {"alert3.wav", {35.5, 38.5}}, {"music.wav", {5.0, 7.0}}};
// The exact contents of assets/audio/music. Each file is checked to hold only digits, commas,
// minus signs, spaces and line ends.
const std::vector<std::string> kSongs = {"alert back.ceol", "alert1.ceol",  "blusey.ceol",
                                         "blusey2.ceol",    "blusey3.ceol", "level1.ceol",
                                         "level2.ceol",     "level3.ceol",  "workfile.ceol"};

// One image folder: its name under assets/images, the frame size its pictures are cut into, and
// its exact file list.
struct Folder {
  std::string name;
  Size frame;  // {0, 0} for whole pictures
  std::vector<std::string> files;
};

const std::vector<Folder> kImageFolders = {
    {"raw",
     {0, 0},
     {"trelo_logo.png", "ammo_use_bar.png", "junk.png", "p_Larmlower.png", "p_Larmupper.png",
      "p_Lleglower.png", "p_Llegupper.png", "p_Rarmlower.png", "p_Rarmupper.png", "p_Rleglower.png",
      "p_Rlegupper.png", "p_head.png", "p_shadow.png", "p_torso.png", "wood_junk.png"}},
    {"tiles",
     {16, 16},
     {"crawl_forest_wall tiles.png", "crawl_wall_tiles.png", "crawlfloor.png", "door.png",
      "floor.png", "floor_tiles.png", "forestcrawl.png", "foresttiles.png", "forestwall.png",
      "newwall.png", "side_door.png", "side_door_lock.png", "tile1.png", "tile2.png", "wall.png",
      "wall2.png", "wall3.png"}},
    {"8x8",
     {8, 8},
     {"door_lock.png", "empparticle.png", "flashparticle.png", "incendiaryparticle.png",
      "small_wall_turret.png", "smokeparticle.png"}},
    {"8x16", {8, 16}, {"floor_turret.png", "wall_trelo.png"}},
    {"16x8", {16, 8}, {"terminal_screen.png"}},
    {"16x16",
     {16, 16},
     {"trelo_magazine.png",
      "trelo_pickup.png",
      "bar_signs.png",
      "barrel_pickup.png",
      "bind_magazine.png",
      "bind_pickup.png",
      "blue_encoder.png",
      "crate.png",
      "crate2.png",
      "electric_pickup.png",
      "extinguish_pickup.png",
      "extinguisher_magazine.png",
      "fire_magazine.png",
      "fire_pickup.png",
      "flag.png",
      "green_encoder.png",
      "health_pickup.png",
      "laser_magazine.png",
      "laser_pickup.png",
      "levelicon.png",
      "normal_magazine.png",
      "normal_pickup.png",
      "oil_magazine.png",
      "oil_pickup.png",
      "pierce_magazine.png",
      "pierce_pickup.png",
      "purple_encoder.png",
      "scope_pickup.png",
      "silencer_pickup.png",
      "sleep_magazine.png",
      "sleep_pickup.png",
      "smoke_magazine.png",
      "smoke_pickup.png",
      "stock_pickup.png",
      "yellow_encoder.png"}},
    {"16x32",
     {16, 32},
     {"droid_1.png", "droid_1_sheet.png", "droid_2.png", "droid_2_sheet.png", "droid_3.png",
      "droid_3_sheet.png", "goon_1.png", "goon_sheet.png", "player_sheet.png", "proto_run.png",
      "talldoor.png"}},
    {"32x16", {32, 16}, {"player_crawl.png", "test.png"}},
    {"32x32",
     {32, 32},
     {"barrell_ui.png", "boss_terminal.png", "emptythrowui.png", "empui.png", "flashui.png",
      "incendiaryui.png", "loading.png", "pistol_ui.png", "rifle_ui.png", "scope_ui.png",
      "shotgun_ui.png", "silencer_ui.png", "smokebombui.png", "sprayer_ui.png", "stock_ui.png",
      "upgrade_ui_background.png"}},
    {"32x64", {32, 64}, {"distiller.png", "enddoors.png"}},
    {"64x32", {64, 32}, {"boss_screen.png", "truck.png"}},
    {"64x64",
     {64, 64},
     {"trelo_throw_icon.png", "trelo_ui.png", "ammo_background.png", "bind_ui.png", "blue_key.png",
      "electric_ui.png", "extinguish_ui.png", "fire_ui.png", "green_key.png", "laser_ui.png",
      "normal_ui.png", "oil_ui.png", "pierce_ui.png", "purple_key.png", "sleep_ui.png",
      "smoke_ui.png", "yellow_key.png"}},
    {"128x16", {128, 16}, {"health_bar.png"}},
    {"128x32", {128, 32}, {"level_terminal.png"}},
    {"128x64", {128, 64}, {"hellecopter_shadow.png", "hellecopter_wind.png"}},
};

// Pixel sizes of the images that are more than one frame, and of the two
// large whole pictures.
const std::map<std::string, Size> kSheets = {
    {"raw/trelo_logo.png", {256, 256}},
    {"raw/ammo_use_bar.png", {32, 202}},
    {"8x8/small_wall_turret.png", {16, 16}},
    {"8x16/floor_turret.png", {16, 16}},
    {"8x16/wall_trelo.png", {16, 16}},
    {"16x8/terminal_screen.png", {16, 16}},
    {"16x16/bar_signs.png", {48, 16}},
    {"16x16/levelicon.png", {64, 48}},
    {"16x32/droid_1_sheet.png", {48, 96}},
    {"16x32/droid_3_sheet.png", {48, 96}},
    {"16x32/droid_2_sheet.png", {48, 32}},
    {"16x32/proto_run.png", {48, 32}},
    {"16x32/goon_sheet.png", {96, 128}},
    {"16x32/player_sheet.png", {64, 288}},
    {"16x32/talldoor.png", {32, 32}},
    {"32x16/player_crawl.png", {32, 80}},
    {"32x32/loading.png", {256, 32}},
    {"32x64/enddoors.png", {64, 64}},
    {"128x64/hellecopter_wind.png", {128, 192}},
    {"tiles/crawl_forest_wall tiles.png", {32, 32}},
    {"tiles/crawl_wall_tiles.png", {32, 32}},
    {"tiles/floor.png", {32, 32}},
    {"tiles/floor_tiles.png", {32, 32}},
    {"tiles/foresttiles.png", {32, 32}},
    {"tiles/wall.png", {32, 32}},
    {"tiles/wall2.png", {32, 32}},
    {"tiles/wall3.png", {32, 32}},
    {"tiles/forestwall.png", {64, 64}},
    {"tiles/newwall.png", {64, 64}},
    {"tiles/door.png", {32, 16}},
    {"tiles/side_door.png", {16, 32}},
    {"tiles/side_door_lock.png", {16, 32}},
};
// Images stored as RGB without alpha (PNG colour type 2, three components); every other image must
// be RGBA (type 6, four components).
const std::set<std::string> kRGB = {"32x16/test.png", "raw/wood_junk.png", "tiles/tile1.png",
                                    "tiles/tile2.png"};

// A failed listing is how a test tells that a generator's output is absent from the archive, and
// then it skips.
bool present(const char* folder) {
  return AssetDir(folder).has_value();
}

// Joins the extra names and the files into one list for the exact-listing matchers; more is taken
// by value so it can be extended in place and returned.
std::vector<std::string> names(const std::vector<std::string>& files,
                               std::vector<std::string> more) {
  more.insert(more.end(), files.begin(), files.end());
  return more;
}

// Records a non-fatal failure carrying the archive's message when the path is absent and returns
// no bytes, so the caller's size assertion ends that case.
Bytes load(const std::string& path) {
  auto got = Asset(path);
  EXPECT_TRUE(got.has_value()) << path << ": " << (got ? "" : got.error().Text());
  return got ? std::move(*got) : Bytes{};
}

// Big-endian read of four bytes at offset at, as PNG and TrueType headers store numbers; bytes 00
// 01 00 00 give 0x00010000.
std::uint32_t be32(const Bytes& b, std::size_t at) {
  return std::uint32_t{b[at]} << 24 | std::uint32_t{b[at + 1]} << 16 |
         std::uint32_t{b[at + 2]} << 8 | b[at + 3];
}
// Little-endian read of four bytes, as WAV headers store numbers; bytes 10 00 00 00 give 16.
std::uint32_t le32(const Bytes& b, std::size_t at) {
  return b[at] | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
         std::uint32_t{b[at + 3]} << 24;
}
// Little-endian read of two bytes; b[at + 1] is promoted to int before the shift, so the high byte
// keeps its bits.
std::uint16_t le16(const Bytes& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
// The n bytes from offset at as a string, for comparing header tags such as RIFF or IHDR; at + n
// must lie within b.
std::string text(const Bytes& b, std::size_t at, std::size_t n) {
  return std::string(b.begin() + static_cast<std::ptrdiff_t>(at),
                     b.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// Every file path below folder, walked through the listings.
void walk(const std::string& folder, std::vector<std::string>& out) {
  // An ASSERT inside a void helper returns only from walk, so the calling test keeps running after
  // a folder that cannot be listed.
  const auto children = AssetDir(folder);
  ASSERT_TRUE(children.has_value()) << folder;
  for (const std::string& c : *children) {
    // The root is listed as the empty path, so its children get no leading slash.
    const std::string path = folder.empty() ? c : folder + "/" + c;
    // A name without a dot is entered as a folder and a name with one is kept as a file; the
    // catalogue test then checks that every kept path ends in a dotted name.
    if (c.find('.') == std::string::npos) {
      walk(path, out);
    } else {
      out.push_back(path);
    }
  }
}

// Checks the top two levels exactly and finds 187 files by walking from the root: 130 images,
// alias.json, 45 sounds, 9 songs, the effect library and the font.
TEST(AssetManifest, CatalogueHoldsExactlyTheGameFiles) {
  // The count of 187 includes both images and sounds, so both generators must be present.
  if (!present("assets/images") || !present("assets/audio")) {
    GTEST_SKIP() << "the image or sound generator is not part of this build";
  }
  EXPECT_THAT(*AssetDir(""), UnorderedElementsAreArray({"assets"}));
  EXPECT_THAT(*AssetDir("assets"), UnorderedElementsAreArray({"audio", "font", "images"}));
  std::vector<std::string> all;
  walk("", all);
  EXPECT_EQ(all.size(), 187u);
  for (const std::string& path : all) {
    // For a name with no slash, rfind gives npos and npos + 1 wraps to 0, so the whole path is
    // taken.
    const auto last = path.substr(path.rfind('/') + 1);
    EXPECT_NE(last.find('.'), std::string::npos) << path;
  }
}

// Backslashes work as separators, but lookup is otherwise exact: a leading ./, another letter
// case, a trailing or doubled slash, Asset on a folder, or AssetDir on a file each fail with the
// same message.
TEST(AssetManifest, PathsAreTakenAsWritten) {
  if (!present("assets/audio")) GTEST_SKIP() << "the sound generator is not part of this build";
  const Bytes forward = load("assets/audio/Bounce_1.wav");
  EXPECT_EQ(load("assets\\audio\\Bounce_1.wav"), forward);
  for (const std::string name : {"./assets/audio/Bounce_1.wav", "assets/audio/bounce_1.wav",
                                 "assets/Audio/Bounce_1.wav", "assets/images"}) {
    const auto got = Asset(name);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().Text(), "Asset " + name + " not found");
  }
  for (const std::string name : {"assets/audio/", "assets/audio/Bounce_1.wav",
                                 "assets/audio/Bounce_1.wav/x", "assets//audio"}) {
    const auto got = AssetDir(name);
    ASSERT_FALSE(got.has_value()) << name;
    EXPECT_EQ(got.error().Text(), "Asset " + name + " not found");
  }
}

TEST(AssetManifest, FontIsTrueType) {
  EXPECT_THAT(*AssetDir("assets/font"), UnorderedElementsAreArray({"luxisr.ttf"}));
  const Bytes font = load("assets/font/luxisr.ttf");
  // The twelve-byte font header must be present before its first tag is read.
  ASSERT_GT(font.size(), 12u);
  EXPECT_EQ(be32(font, 0), 0x00010000u);  // TrueType outlines
}

TEST(AssetManifest, SoundsAreMonoOrStereoPcmOfTheirLength) {
  if (!present("assets/audio")) GTEST_SKIP() << "the sound generator is not part of this build";
  // Checks the table itself, so a name dropped from or added to kSounds shows up here.
  ASSERT_EQ(kSounds.size(), 45u);
  EXPECT_THAT(*AssetDir("assets/audio"),
              UnorderedElementsAreArray(names(kSounds, {"music", "mervo_sfx_work.bfxrlibrary"})));
  for (const std::string& name : kSounds) {
    SCOPED_TRACE(name);
    const Bytes wav = load("assets/audio/" + name);
    // 44 bytes is a header with a 16-byte fmt chunk and the data chunk right after it; every field
    // read below lies inside it.
    ASSERT_GE(wav.size(), 44u);
    const std::uint16_t channels = kStereo.contains(name) ? 2 : 1;
    EXPECT_EQ(text(wav, 0, 4), "RIFF");
    // The RIFF size counts everything after its own 8-byte preamble.
    EXPECT_EQ(le32(wav, 4), wav.size() - 8);
    EXPECT_EQ(text(wav, 8, 4), "WAVE");
    EXPECT_EQ(text(wav, 12, 4), "fmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);  // PCM
    EXPECT_EQ(le16(wav, 22), channels);
    EXPECT_EQ(le32(wav, 24), 44100u);
    // The byte rate is sample rate times channels times two bytes per 16-bit sample: 88200 for
    // mono, 176400 for stereo.
    EXPECT_EQ(le32(wav, 28), 44100u * channels * 2);
    EXPECT_EQ(le16(wav, 32), channels * 2);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(text(wav, 36, 4), "data");
    // The data chunk must run to the end of the file, with nothing after it.
    EXPECT_EQ(le32(wav, 40), wav.size() - 44);
    EXPECT_EQ((wav.size() - 44) % (channels * 2u), 0u);
    // For example, a mono file of 88244 bytes has 88200 data bytes, and 88200 / 88200 gives 1
    // second.
    const double seconds = static_cast<double>(wav.size() - 44) / (44100.0 * channels * 2);
    EXPECT_GT(seconds, 0.0);
    // A sound listed in kLong must fall inside its range; every other sound must last less than
    // three seconds.
    if (const auto it = kLong.find(name); it != kLong.end()) {
      EXPECT_GE(seconds, it->second.first);
      EXPECT_LE(seconds, it->second.second);
    } else {
      EXPECT_LT(seconds, 3.0);
    }
  }
}

TEST(AssetManifest, SongsAndEffectLibraryAreText) {
  if (!present("assets/audio")) GTEST_SKIP() << "the sound generator is not part of this build";
  EXPECT_THAT(*AssetDir("assets/audio/music"), UnorderedElementsAreArray(kSongs));
  for (const std::string& name : kSongs) {
    const Bytes song = load("assets/audio/music/" + name);
    EXPECT_FALSE(song.empty()) << name;
    for (std::uint8_t c : song) {
      // ASSERT stops the test at the first byte outside digits, comma, minus, line ends and space,
      // and reports which song holds it.
      ASSERT_TRUE((c >= '0' && c <= '9') || c == ',' || c == '-' || c == '\n' || c == '\r' ||
                  c == ' ')
          << name << " holds byte " << int(c);
    }
  }
  const Bytes library = load("assets/audio/mervo_sfx_work.bfxrlibrary");
  EXPECT_FALSE(library.empty());
  for (std::uint8_t c : library) {
    // The effect library must be printable ASCII, tab or line ends.
    ASSERT_TRUE(c == '\n' || c == '\r' || c == '\t' || (c >= 0x20 && c < 0x7f)) << int(c);
  }
}

TEST(AssetManifest, ImagesHaveTheirFormatAndFrameGrid) {
  if (!present("assets/images")) GTEST_SKIP() << "the image generator is not part of this build";
  std::vector<std::string> folders;
  std::size_t pngs = 0;
  for (const Folder& f : kImageFolders) {
    folders.push_back(f.name);
    pngs += f.files.size();
  }
  // Checks the folder table's total against the count expected by the catalogue test.
  EXPECT_EQ(pngs, 130u);
  EXPECT_THAT(*AssetDir("assets/images"),
              UnorderedElementsAreArray(names(folders, {"alias.json"})));
  // alias.json must be the single mapping of tiles to the string "16".
  EXPECT_EQ(nlohmann::json::parse(load("assets/images/alias.json")),
            nlohmann::json({{"tiles", "16"}}));

  for (const Folder& f : kImageFolders) {
    EXPECT_THAT(*AssetDir("assets/images/" + f.name), UnorderedElementsAreArray(f.files));
    for (const std::string& file : f.files) {
      const std::string key = f.name + "/" + file;
      SCOPED_TRACE(key);
      const Bytes png = load("assets/images/" + key);
      // 33 bytes covers the 8-byte signature and the whole IHDR chunk (length, tag, 13 data bytes,
      // checksum), so the reads up to offset 25 are in range.
      ASSERT_GE(png.size(), 33u);
      EXPECT_EQ(text(png, 0, 8), "\x89PNG\r\n\x1a\n");
      EXPECT_EQ(text(png, 12, 4), "IHDR");
      // IHDR data starts at offset 16 with width and height as big-endian values, then bit depth
      // at 24 and colour type at 25.
      const int w = static_cast<int>(be32(png, 16)), h = static_cast<int>(be32(png, 20));
      EXPECT_EQ(png[24], 8);                           // bits per channel
      EXPECT_EQ(png[25], kRGB.contains(key) ? 2 : 6);  // colour type: RGB or RGBA

      // A listed sheet or large picture must match its entry exactly. Otherwise a whole picture
      // must fit within 64 by 64, and a framed picture must be exactly one frame.
      if (const auto it = kSheets.find(key); it != kSheets.end()) {
        EXPECT_EQ(w, it->second.w);
        EXPECT_EQ(h, it->second.h);
      } else if (f.frame.w == 0) {
        EXPECT_LE(w, 64);  // a small part of a body or a piece of junk
        EXPECT_LE(h, 64);
      } else {
        EXPECT_EQ(w, f.frame.w);
        EXPECT_EQ(h, f.frame.h);
      }
      // A framed image of any size must split into whole frames; player_sheet at 64 by 288 gives 4
      // by 9 frames of 16 by 32.
      if (f.frame.w != 0) {
        EXPECT_EQ(w % f.frame.w, 0);
        EXPECT_EQ(h % f.frame.h, 0);
      }

      int dw = 0, dh = 0, comp = 0;
      // stbi_info_from_memory reports the stored component count without decoding, and that count
      // must agree with the colour type.
      ASSERT_NE(stbi_info_from_memory(png.data(), static_cast<int>(png.size()), &dw, &dh, &comp),
                0);
      EXPECT_EQ(comp, kRGB.contains(key) ? 3 : 4);
      // Asking for four components makes stb decode RGB images with opaque alpha, so each pixel
      // read below is four bytes.
      stbi_uc* pixels =
          stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &dw, &dh, &comp, 4);
      ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
      EXPECT_EQ(dw, w);
      EXPECT_EQ(dh, h);
      // The engine's loader gives the same pixels, premultiplied.
      const auto img = vorn::render::decodeImage(key, png);
      ASSERT_TRUE(img.has_value()) << img.error().Text();
      // The engine's image must start at the origin and have stb's size.
      ASSERT_EQ((*img)->Bounds(), (vorn::render::Rect{0, 0, dw, dh}));
      int differ = 0;
      for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
          // Row-major offset into stb's buffer, widened to size_t before multiplying.
          const stbi_uc* p = pixels + (static_cast<std::size_t>(y) * dw + x) * 4;
          // Each engine pixel is compared with stb's straight RGBA value after it passes through
          // NRGBA(...).Store().
          if ((*img)->RGBAAt(x, y) != vorn::render::Color::NRGBA(p[0], p[1], p[2], p[3]).Store()) {
            ++differ;
          }
        }
      }
      stbi_image_free(pixels);
      // Counting mismatches before the check reports one total for the whole image instead of a
      // failure per pixel.
      EXPECT_EQ(differ, 0);
    }
  }
}

}  // namespace
