#include "vorn/render/loader.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "vorn/dlog/dlog.h"
#include "vorn/render/animation.h"
#include "vorn/render/mods.h"

namespace vorn::render {
namespace {

namespace fs = std::filesystem;

// A fresh folder below the temporary folder, removed at the end.
class TempTree {
 public:
  explicit TempTree(const std::string& name)
      : root_(fs::temp_directory_path() /
              ("vorn_loader_" + name + "_" + std::to_string(::getpid()))) {
    fs::remove_all(root_);
    fs::create_directories(root_);
  }
  ~TempTree() { fs::remove_all(root_); }
  std::string Root() const { return root_.string(); }
  fs::path Path(const std::string& rel) const { return root_ / rel; }

  // An opaque w by h PNG whose pixel (x, y) is (x, y, 200) (straight = premultiplied).
  void Png(const std::string& rel, int w, int h) const {
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        unsigned char* p = px.data() + (static_cast<std::size_t>(y) * w + x) * 4;
        p[0] = static_cast<unsigned char>(x);
        p[1] = static_cast<unsigned char>(y);
        p[2] = 200;
        p[3] = 255;
      }
    }
    fs::create_directories(Path(rel).parent_path());
    ASSERT_NE(stbi_write_png(Path(rel).c_str(), w, h, 4, px.data(), w * 4), 0);
  }
  void File(const std::string& rel, const std::string& content) const {
    fs::create_directories(Path(rel).parent_path());
    std::ofstream(Path(rel)) << content;
  }

 private:
  fs::path root_;
};

std::array<std::uint8_t, 4> px(const ImagePtr& img, int x, int y) {
  return img->RGBAAt(x, y);
}

// How many of img's pixels differ from want, stb_image's w by h RGBA decode
// of the same bytes, once premultiplied as the loader keeps its pixels.
int differsFromStb(const ImagePtr& img, const stbi_uc* want, int w, int h) {
  int differ = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const stbi_uc* p = want + (static_cast<std::size_t>(y) * w + x) * 4;
      if (px(img, x, y) != Color::NRGBA(p[0], p[1], p[2], p[3]).Store()) ++differ;
    }
  }
  return differ;
}

TEST(BatchLoad, FolderRulesCutSheetsAndCacheWholeImages) {
  TempTree t("rules");
  t.Png("raw/bl_big.png", 70, 32);
  t.Png("32x32/bl_walk.png", 70, 32);   // 2 by 1 frames; a 6-pixel strip is left over
  t.Png("32x32/bl_one.png", 32, 32);    // exactly one frame: cached whole only
  t.Png("tiles/bl_floor.png", 48, 16);  // alias "16": 3 by 1
  t.Png("0x16/bl_zero.png", 40, 40);    // zero width: whole
  t.Png("8/bl_eight.png", 16, 24);      // single number: 2 by 3
  t.File("tiles/notes.txt", "not an image");
  t.File("alias.json", R"({"tiles": "16", "ignored": 5})");
  fs::create_directories(t.Path("tiles/sub"));

  ASSERT_TRUE(BatchLoad(t.Root()).has_value());

  const SpriteSheet walk = GetSheet("32x32/bl_walk.png");
  ASSERT_EQ(walk.Columns(), 2u);
  EXPECT_EQ(walk.Rows(0), 1u);
  auto second = walk.At(1, 0);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetDims(), (Dims{32, 32}));
  EXPECT_EQ(px(second->GetRGBA(), 0, 5), (std::array<std::uint8_t, 4>{32, 5, 200, 255}));
  EXPECT_EQ(walk.At(2, 0), nullptr);  // checked accessor

  const SpriteSheet floor = GetSheet("tiles/bl_floor.png");
  EXPECT_EQ(floor.Columns(), 3u);
  const SpriteSheet eight = GetSheet("8/bl_eight.png");
  EXPECT_EQ(eight.Columns(), 2u);
  EXPECT_EQ(eight.Rows(1), 3u);

  for (const char* whole : {"32x32/bl_one.png", "raw/bl_big.png", "0x16/bl_zero.png"}) {
    EXPECT_TRUE(GetSheet(whole).Empty()) << whole;
    EXPECT_NE(LoadSprite(whole), nullptr) << whole;
  }
  EXPECT_EQ(LoadSprite("tiles/notes.txt"), nullptr);

  // Sprites of one name: separate positions, one image.
  auto a = LoadSprite("raw/bl_big.png"), b = LoadSprite("raw/bl_big.png");
  a->SetPos(5, 5);
  EXPECT_EQ(b->GetX(), 0);
  EXPECT_EQ(a->GetRGBA(), b->GetRGBA());
  EXPECT_EQ(a->GetDims(), (Dims{70, 32}));
}

TEST(BatchLoad, AbortingErrors) {
  struct Case {
    std::string name, alias, folder;
    int w, h;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"noalias", "", "items", 16, 16, "Alias name not found in alias file"},
      {"badalias", R"({"items": "raw"})", "items", 16, 16,
       "Alias value not parseable as a frame width and height pair"},
      {"unparseable", "{items:", "items", 16, 16, "Alias name not found in alias file"},
      {"small", "", "16x16", 8, 8, "File in folder is too small for these folder dimensions"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree t("err_" + c.name);
    if (!c.alias.empty()) t.File("alias.json", c.alias);
    t.Png(c.folder + "/ab_" + c.name + ".png", c.w, c.h);
    t.Png("raw/ab_after_" + c.name + ".png", 4, 4);  // listed after the failing folder
    auto res = BatchLoad(t.Root());
    ASSERT_FALSE(res.has_value());
    EXPECT_EQ(res.error().Text(), c.err);
    EXPECT_EQ(LoadSprite("raw/ab_after_" + c.name + ".png"), nullptr) << "loaded after the error";
  }
  auto missing = BatchLoad((fs::temp_directory_path() / "vorn_no_such_folder").string());
  EXPECT_FALSE(missing.has_value());
}

TEST(BatchLoad, DamagedImagesAreNamedAndSkipped) {
  TempTree t("damaged");
  t.Png("raw/dm_good.png", 4, 4);
  t.File("raw/dm_cut.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16));
  t.File("raw/dm_text.png", "not a picture");
  t.Png("8x8/dm_sheet.png", 16, 8);
  dlog::SetDebugLevel(dlog::ERROR);
  ::testing::internal::CaptureStdout();
  ASSERT_TRUE(BatchLoad(t.Root()).has_value());
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("raw/dm_cut.png: image decode failed: "), std::string::npos) << out;
  EXPECT_NE(out.find("raw/dm_text.png: png: invalid format: not a PNG file"), std::string::npos)
      << out;
  EXPECT_NE(LoadSprite("raw/dm_good.png"), nullptr);
  EXPECT_EQ(GetSheet("8x8/dm_sheet.png").Columns(), 2u);
  // Nothing is cached for a damaged file; the loader's own error is unchanged.
  auto again = loadImage(t.Root(), "raw/dm_text.png");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().Text(), "png: invalid format: not a PNG file");
}

TEST(BatchLoad, UnsupportedEndingsAreSkipped) {
  TempTree t("endings");
  t.Png("raw/ue_upper.PNG", 4, 4);
  t.Png("raw/png", 4, 4);
  t.Png("raw/ue_ok.png", 4, 4);
  ASSERT_TRUE(BatchLoad(t.Root()).has_value());
  EXPECT_NE(LoadSprite("raw/ue_ok.png"), nullptr);
  EXPECT_EQ(LoadSprite("raw/ue_upper.PNG"), nullptr);
}

TEST(LoadSheet, CutsAndValidation) {
  TempTree t("sheet");
  t.Png("ls_52.png", 52, 16);
  t.Png("ls_70.png", 70, 32);
  t.Png("ls_bad.png", 52, 16);

  auto padded = LoadSheet(t.Root(), "ls_52.png", 16, 16, 2);
  ASSERT_TRUE(padded.has_value());
  ASSERT_EQ((*padded)->size(), 3u);
  for (int i = 0; i < 3; ++i) {
    const ImagePtr f = (**padded)[i][0];
    EXPECT_EQ(f->Bounds(), (Rect{0, 0, 16, 16}));
    EXPECT_EQ(px(f, 0, 0)[0], i * 18) << "column " << i;
  }
  // The first cut stays whatever sizes later callers ask for.
  auto again = LoadSheet(t.Root(), "ls_52.png", 4, 4, 0);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *padded);

  auto strip = LoadSheet(t.Root(), "ls_70.png", 32, 32, 0);
  ASSERT_TRUE(strip.has_value());
  EXPECT_EQ((*strip)->size(), 2u);

  struct Bad {
    std::int64_t w, h, pad;
  };
  for (const Bad& b : {Bad{16, 16, 20}, Bad{0, 16, 0}, Bad{16, 0, 0}, Bad{-16, 16, 0},
                       Bad{53, 16, 0}, Bad{16, 16, 1}}) {
    auto res = LoadSheet(t.Root(), "ls_bad.png", b.w, b.h, b.pad);
    ASSERT_FALSE(res.has_value()) << b.w << "x" << b.h << " pad " << b.pad;
    EXPECT_EQ(res.error().Text(), "Bad dimensions given to load sheet");
  }
  EXPECT_FALSE(LoadSheet(t.Root(), "ls_missing.png", 16, 16, 0).has_value());
}

TEST(LoadSheet, SubSpritesAndGetSheetOfUncutName) {
  TempTree t("sub");
  t.Png("32x32/ps_sheet.png", 64, 32);
  ASSERT_TRUE(BatchLoad(t.Root()).has_value());
  auto s = ParseSubSprite("32x32/ps_sheet.png", 1, 0, 32, 32, 0);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(px((*s)->GetRGBA(), 0, 0)[0], 32);
  EXPECT_EQ((*s)->GetRGBA(), GetSheet("32x32/ps_sheet.png").At(1, 0)->GetRGBA());
  EXPECT_FALSE(ParseSubSprite("32x32/ps_sheet.png", 2, 0, 32, 32, 0).has_value());
  EXPECT_FALSE(ParseSubSprite("32x32/ps_sheet.png", 0, -1, 32, 32, 0).has_value());
  EXPECT_TRUE(GetSheet("never/cut.png").Empty());
}

TEST(LoadImage, HeadersAskingForHugePicturesAreRefusedUnread) {
  // A few header bytes stating a picture far larger than any drawn here: the
  // decoder would set aside gigabytes before finding the data missing.
  const std::string png = std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) +
                          std::string("\0\0\x20\x01\0\0\x20\0\x08\x06\0\0\0", 13);
  const struct {
    const char* name;
    std::string bytes;
    const char* err;
  } cases[] = {
      {"huge.gif", std::string("GIF89a\0\x2a\xd8\xbf\0\x18", 12), "image too large: 10752x49112"},
      {"huge.png", png, "image too large: 8193x8192"},
      // Sides whose product overflows 64 bits (found by fuzzing).
      {"sides.png", png.substr(0, 16) + std::string(8, '\xe8'),
       "image too large: 3907578088x3907578088"},
  };
  for (const auto& c : cases) {
    auto img = decodeImage(
        c.name, std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    ASSERT_FALSE(img.has_value()) << c.name;
    EXPECT_EQ(img.error().Text(), c.err);
  }
}

// GIFs come out as stb_image gave them before they moved to giflib: the
// first frame on a clear logical screen, its transparent colour clear, an
// interlaced frame's rows in place, premultiplied.
TEST(LoadImage, GifsGiveTheirFirstFrameOnTheScreen) {
  const struct {
    const char* file;
    std::int64_t w, h;
  } cases[] = {
      {"plain.gif", 0, 0},
      {"anim.gif", 0, 0},
      {"interlaced_transparent.gif", 7, 5},
      {"frame_off_screen_origin.gif", 12, 10},
  };
  for (const auto& c : cases) {
    std::ifstream in(fs::path("testdata/fuzz/loader_fuzz") / c.file, std::ios::binary);
    ASSERT_TRUE(in) << c.file;
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    auto img = decodeImage(c.file, bytes);
    ASSERT_TRUE(img.has_value()) << c.file << ": " << img.error().Text();
    int w = 0, h = 0, n = 0;
    stbi_uc* want =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    ASSERT_NE(want, nullptr) << c.file;
    if (c.w != 0) {
      EXPECT_EQ(w, c.w) << c.file;
      EXPECT_EQ(h, c.h) << c.file;
    }
    ASSERT_EQ((*img)->Bounds().Dx(), w) << c.file;
    ASSERT_EQ((*img)->Bounds().Dy(), h) << c.file;
    const int differ = differsFromStb(*img, want, w, h);
    stbi_image_free(want);
    EXPECT_EQ(differ, 0) << c.file;
  }
}

// A frame reaching past the screen's right and bottom edges is cut there;
// around it the screen shows the background colour, under its transparent
// pixels nothing.
TEST(LoadImage, GifFrameIsCutAtTheScreenEdges) {
  std::ifstream in("testdata/fuzz/loader_fuzz/frame_past_screen_edges.gif", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  // Screen 4 by 3, background red; frame 3 by 3 at (2, 1), blue transparent:
  //   green blue black / black green blue / red red red
  auto img = decodeImage("edges.gif", bytes);
  ASSERT_TRUE(img.has_value()) << img.error().Text();
  ASSERT_EQ((*img)->Bounds(), (Rect{0, 0, 4, 3}));
  using P = std::array<std::uint8_t, 4>;
  const P red{255, 0, 0, 255}, green{0, 255, 0, 255}, black{0, 0, 0, 255}, clear{0, 0, 0, 0};
  const P want[3][4] = {
      {red, red, red, red},
      {red, red, green, clear},
      {red, red, black, green},
  };
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(px(*img, x, y), want[y][x]) << x << "," << y;
  }
}

// PNGs come out as stb_image gave them before they moved to libpng: every
// colour type and bit depth (16-bit samples keep their high byte), the
// transparency chunk applied, interlaced rows in place, a gamma chunk
// ignored. Each PNG of the loader's fuzz corpus either decodes to the same
// premultiplied pixels with both, or fails with both.
TEST(LoadImage, PngsGiveThePixelsStbGave) {
  int compared = 0;
  for (const auto& entry : fs::directory_iterator("testdata/fuzz/loader_fuzz")) {
    const std::string file = entry.path().filename().string();
    if (entry.path().extension() != ".png") continue;
    SCOPED_TRACE(file);
    std::ifstream in(entry.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    int w = 0, h = 0, n = 0;
    // Pictures of millions of pixels replay as fuzz inputs; compared pixel
    // by pixel are the small ones.
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n) != 0 &&
        std::int64_t{w} * h > 1 << 16) {
      continue;
    }
    auto img = decodeImage(file, bytes);
    stbi_uc* want =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (want == nullptr) {
      EXPECT_FALSE(img.has_value()) << "stb refused it: " << stbi_failure_reason();
      continue;
    }
    ASSERT_TRUE(img.has_value()) << img.error().Text();
    ASSERT_EQ((*img)->Bounds(), (Rect{0, 0, w, h}));
    const int differ = differsFromStb(*img, want, w, h);
    stbi_image_free(want);
    EXPECT_EQ(differ, 0);
    ++compared;
  }
  EXPECT_GE(compared, 20);
}

TEST(LoadImage, DecodersByEndingAndPremultipliedConversion) {
  TempTree t("decode");
  // Straight alpha in the file; the cache holds ((c*257*a)/255)>>8.
  const unsigned char straight[] = {255, 128, 7, 128, 10, 20, 30, 0};
  ASSERT_NE(stbi_write_png(t.Path("li_alpha.png").c_str(), 2, 1, 4, straight, 8), 0);
  auto img = loadImage(t.Root(), "li_alpha.png");
  ASSERT_TRUE(img.has_value());
  auto pre = [](int c, int a) { return static_cast<std::uint8_t>(((c * 257 * a) / 255) >> 8); };
  EXPECT_EQ(px(*img, 0, 0),
            (std::array<std::uint8_t, 4>{pre(255, 128), pre(128, 128), pre(7, 128), 128}));
  EXPECT_EQ(px(*img, 1, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

  const unsigned char grey[16 * 16 * 3] = {};
  for (const char* name : {"li_a.jpg", "li_b.jpeg", "li_cjpeg"}) {
    ASSERT_NE(stbi_write_jpg(t.Path(name).c_str(), 16, 16, 3, grey, 90), 0);
    auto j = loadImage(t.Root(), name);
    ASSERT_TRUE(j.has_value()) << name;
    EXPECT_EQ((*j)->Bounds(), (Rect{0, 0, 16, 16}));
    EXPECT_EQ(px(*j, 3, 3)[3], 255);
  }

  fs::copy_file(t.Path("li_a.jpg"), t.Path("li_jpeg_in_disguise.png"));
  t.File("li_x.bmp", "BM");
  t.File("li_broken.png", "\x89PNG\r\n\x1a\nnope");
  for (const char* bad :
       {"li_jpeg_in_disguise.png", "li_x.bmp", "li_broken.png", "li_missing.png", "png"}) {
    EXPECT_FALSE(loadImage(t.Root(), bad).has_value()) << bad;
  }
  // Failures cache nothing: a later good file under the name loads.
  t.Png("li_missing.png", 2, 2);
  EXPECT_TRUE(loadImage(t.Root(), "li_missing.png").has_value());
}

TEST(SubImage, OutsideReadsTransparent) {
  Image src(4, 4);
  src.SetRGBA(3, 3, {1, 2, 3, 255});
  const Image out = subImage(src, 2, 2, 4, 4);
  EXPECT_EQ(out.Bounds(), (Rect{0, 0, 4, 4}));
  EXPECT_EQ(out.RGBAAt(1, 1), (std::array<std::uint8_t, 4>{1, 2, 3, 255}));
  EXPECT_EQ(out.RGBAAt(2, 2), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(out.SharesPixels(src));
}

TEST(LoadSheetAnimation, ModifyingTheAnimationLeavesTheCachedSheetAlone) {
  TempTree t("anim");
  t.Png("32x32/la_walk.png", 96, 32);
  ASSERT_TRUE(BatchLoad(t.Root()).has_value());
  auto anim = LoadSheetAnimation("32x32/la_walk.png", 32, 32, 0, 10, {0, 0, 1, 0, 2, 0});
  ASSERT_TRUE(anim.has_value());
  const ImagePtr before = GetSheet("32x32/la_walk.png").At(0, 0)->GetRGBA();
  (*anim)->Modify({FlipX});
  EXPECT_NE((*anim)->GetRGBA(), before);
  EXPECT_EQ(GetSheet("32x32/la_walk.png").At(0, 0)->GetRGBA(), before);
  EXPECT_EQ(px(GetSheet("32x32/la_walk.png").At(0, 0)->GetRGBA(), 0, 0)[0], 0);
  EXPECT_EQ(px((*anim)->GetRGBA(), 0, 0)[0], 31);

  auto bad = LoadSheetAnimation("32x32/la_nothing.png", 32, 32, 0, 10, {0, 0});
  EXPECT_FALSE(bad.has_value());
}

}  // namespace
}  // namespace vorn::render
