/*
 * Loads TrueType files through FreeType, builds sized faces from a FontGenerator whose empty
 * fields are filled from process-wide defaults, and draws or measures UTF-8 text with them. Two
 * heap singletons, never destroyed, hold shared state: the FreeType library, whose mutex
 * serialises creating and freeing faces, and the defaults, whose mutex guards the default settings
 * and the cache of font bytes. A Font keeps its generator, colour, face and glyph cache under its
 * own mutex. DrawString and MeasureString share layout, which decodes code points, applies kerning
 * and renders each glyph once into the cache. FontManager maps names to fonts and starts with
 * "def".
 */
#include "vorn/render/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>

#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/text.h"

#ifndef VORN_RENDER_DIR
#error "VORN_RENDER_DIR must name the folder holding the engine's default_assets"
#endif

namespace vorn::render {

namespace {

// std::filesystem's operator/ replaces the left part when b is absolute, so an absolute font path
// ignores the folders before it.
std::string join(const std::string& a, const std::string& b) {
  return (std::filesystem::path(a) / b).string();
}

// Bytes go through unsigned char so std::tolower never gets a negative value for non-ASCII bytes.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// FreeType's library object is shared by every face; creating and freeing
// faces is serialised on it.
struct ftLibrary {
  std::mutex mu;
  FT_Library lib = nullptr;
  // On failure lib stays null; LoadFont checks for this and reports an invalid handle rather than
  // calling FreeType with it.
  ftLibrary() {
    if (FT_Init_FreeType(&lib) != 0) {
      dlog::Error("FreeType could not be initialised");
      lib = nullptr;
    }
  }
};

ftLibrary& freetype() {
  static ftLibrary* l = new ftLibrary();  // never destroyed: fonts may outlive statics
  return *l;
}

// SetFontDefaults writes these fields and Generate reads them; loadedFonts is keyed by file name
// alone, without the folder.
struct defaults {
  std::mutex mu;
  std::string fontdir;
  std::string defaultFontFile;
  double defaultSize = 0;
  double defaultDPI = 0;
  FontHinting defaultHinting = FontHinting::None;
  std::optional<Color> defaultColor;
  FontGenerator defFontGenerator;
  std::unordered_map<std::string, std::shared_ptr<const TrueTypeFont>> loadedFonts;
};

defaults& defs() {
  static defaults* d = new defaults();
  return *d;
}

// Rendered as a fallback when no colour was ever given.
constexpr Color fallbackColor = Color::RGBA(0, 0, 0, 255);

FT_Int32 loadFlags(FontHinting h) {
  switch (h) {
    case FontHinting::Vertical:
      return FT_LOAD_TARGET_LIGHT;
    case FontHinting::Full:
      return FT_LOAD_TARGET_NORMAL;
    case FontHinting::None:
      break;
  }
  return FT_LOAD_NO_HINTING;
}

// Decodes one UTF-8 code point at s[i], advancing i; bad bytes give U+FFFD.
std::uint32_t nextRune(std::string_view s, std::size_t& i) {
  // Example: bytes 0xC3 0xA9 give ((0x03 << 6) | 0x29) = 0xE9 and advance i by two; i always moves
  // at least one byte, so callers' loops end.
  const auto b0 = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) {
    return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
  };
  auto bits = [&](std::size_t k) { return static_cast<std::uint32_t>(s[i + k]) & 0x3F; };
  if (b0 < 0x80) {
    ++i;
    return b0;
  }
  // Lead bytes 0xC0 and 0xC1 would only encode values below 0x80 and are rejected here.
  if ((b0 & 0xE0) == 0xC0 && b0 >= 0xC2 && cont(1)) {
    const std::uint32_t r = ((b0 & 0x1Fu) << 6) | bits(1);
    i += 2;
    return r;
  }
  if ((b0 & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    const std::uint32_t r = ((b0 & 0x0Fu) << 12) | (bits(1) << 6) | bits(2);
    i += 3;
    // Overlong forms below U+0800 and the surrogate range still consume three bytes but give
    // U+FFFD.
    if (r >= 0x800 && (r < 0xD800 || r > 0xDFFF)) return r;
    return 0xFFFD;
  }
  if ((b0 & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    const std::uint32_t r = ((b0 & 0x07u) << 18) | (bits(1) << 12) | (bits(2) << 6) | bits(3);
    i += 4;
    if (r >= 0x10000 && r <= 0x10FFFF) return r;
    return 0xFFFD;
  }
  // A stray continuation byte, an invalid lead or a truncated sequence consumes a single byte.
  ++i;
  return 0xFFFD;
}

}  // namespace

struct Font::face {
  // FreeType reads the font bytes in place, so this pointer keeps them alive for as long as the
  // face exists.
  std::shared_ptr<const TrueTypeFont> file;  // the face reads these bytes
  FT_Face f = nullptr;
  FT_Int32 flags = FT_LOAD_NO_HINTING;
  bool kerning = false;

  ~face() {
    if (!f) return;
    std::lock_guard lk(freetype().mu);
    FT_Done_Face(f);
  }
};

// Matching ignores case; an unknown name is logged and falls back to no hinting.
FontHinting parseFontHinting(std::string_view hintType) {
  const std::string h = lower(hintType);
  if (h.empty() || h == "none") return FontHinting::None;
  if (h == "vertical") return FontHinting::Vertical;
  if (h == "full") return FontHinting::Full;
  dlog::Error("Unable to parse font hinting, ", h);
  return FontHinting::None;
}

// Anything other than the three names, including an empty string, gives the current default
// colour, which may itself be empty.
std::optional<Color> FontColor(std::string_view s) {
  const std::string c = lower(s);
  if (c == "black") return Color::RGBA(0, 0, 0, 255);
  if (c == "white") return Color::RGBA(255, 255, 255, 255);
  if (c == "green") return Color::RGBA(0, 255, 0, 255);
  std::lock_guard lk(defs().mu);
  return defs().defaultColor;
}

void SetFontDefaults(const std::string& wd, const std::string& assetPath,
                     const std::string& fontPath, std::string_view hinting, std::string_view color,
                     const std::string& file, double size, double dpi) {
  // Both are parsed before taking the defaults lock because FontColor locks it too, and std::mutex
  // is not recursive.
  const FontHinting h = parseFontHinting(hinting);
  const std::optional<Color> c = FontColor(color);
  std::lock_guard lk(defs().mu);
  defs().fontdir = join(join(wd, assetPath), fontPath);
  defs().defaultHinting = h;
  defs().defaultSize = size;
  defs().defaultDPI = dpi;
  defs().defaultColor = c;
  defs().defaultFontFile = file;
}

// Returns null on a read or parse failure; failures are not cached, so the next call tries again.
// The file is read outside every lock, and a probe face checks that FreeType accepts the bytes
// before they enter the cache.
std::shared_ptr<const TrueTypeFont> LoadFont(const std::string& dir, const std::string& fontFile) {
  {
    std::lock_guard lk(defs().mu);
    if (auto it = defs().loadedFonts.find(fontFile); it != defs().loadedFonts.end()) {
      return it->second;
    }
  }
  auto bytes = fileutil::ReadFile(join(dir, fontFile));
  if (!bytes) {
    dlog::Error(bytes.error().Text());
    return nullptr;
  }
  auto font = std::make_shared<TrueTypeFont>(TrueTypeFont{std::move(*bytes)});
  {
    std::lock_guard lk(freetype().mu);
    FT_Face probe = nullptr;
    const FT_Error err =
        freetype().lib == nullptr
            ? FT_Err_Invalid_Library_Handle
            : FT_New_Memory_Face(freetype().lib, font->data.data(),
                                 static_cast<FT_Long>(font->data.size()), 0, &probe);
    if (err != 0) {
      const char* why = FT_Error_String(err);
      dlog::Error(std::string("freetype: invalid TrueType font ") + fontFile + ": " +
                  (why ? why : std::to_string(err)));
      return nullptr;
    }
    FT_Done_Face(probe);
  }
  std::lock_guard lk(defs().mu);
  // A parse of the same file by another task meanwhile stays.
  return defs().loadedFonts.emplace(fontFile, std::move(font)).first->second;
}

// Empty fields of this generator are filled in place before the Font copies it, so the Font
// records the resolved values. A Font is returned even when loading or sizing fails; its face is
// then null, and drawing does nothing while measuring gives 0.
std::shared_ptr<Font> FontGenerator::Generate() {
  std::string folder;
  FontHinting defaultHinting;
  {
    std::lock_guard lk(defs().mu);
    folder = defs().fontdir;
    if (File.empty()) {
      if (!defs().defaultFontFile.empty()) {
        File = defs().defaultFontFile;
      } else {
        // The bundled font is used only when neither the generator nor the defaults name a file.
        File = "luxisr.ttf";
        folder = join(join(VORN_RENDER_DIR, "default_assets"), "font");
      }
    }
    if (Size == 0) Size = defs().defaultSize;
    if (DPI == 0) DPI = defs().defaultDPI;
    if (!Color) Color = defs().defaultColor;
    defaultHinting = defs().defaultHinting;
  }
  const FontHinting hinting = Hinting.empty() ? defaultHinting : parseFontHinting(Hinting);
  auto font = std::make_shared<Font>(*this);
  std::lock_guard lk(font->mu_);
  font->face_.reset();
  if (auto file = LoadFont(folder, File)) {
    auto fc = std::make_unique<Font::face>();
    fc->file = std::move(file);
    fc->flags = loadFlags(hinting);
    std::lock_guard libLock(freetype().mu);
    FT_Face f = nullptr;
    if (FT_New_Memory_Face(freetype().lib, fc->file->data.data(),
                           static_cast<FT_Long>(fc->file->data.size()), 0, &f) == 0) {
      fc->f = f;
      // Points at DPI, in 26.6 pixels per em: the DPI may be fractional.
      const double ppem = std::round(Size * DPI / 72.0 * 64.0);
      // Example: 12 points at 96 DPI is 16 pixels, stored as 1024 in 26.6; at a 72 DPI resolution
      // FreeType uses that as 16 pixels per em. Zero, negative or NaN sizes fail the range test.
      if (!(ppem >= 1 && ppem < 1e7) ||
          FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(ppem), 72, 72) != 0) {
        dlog::Error("Font size not usable: ", Size, " points at ", DPI, " DPI");
        FT_Done_Face(f);
        fc->f = nullptr;
      } else {
        fc->kerning = FT_HAS_KERNING(f);
        font->face_ = std::move(fc);
      }
    }
  }
  return font;
}

// The colour is fixed here; black is used when neither the generator nor the defaults gave one.
Font::Font(const FontGenerator& g) : gen_(g), color_(g.Color.value_or(fallbackColor)) {}

Font::~Font() = default;

FontGenerator Font::Generator() const {
  std::lock_guard lk(mu_);
  return gen_;
}

// The new font is generated outside both locks, then its state is moved in under both mutexes
// together; the glyph cache is cleared because its bitmaps belong to the old face.
void Font::build(const FontGenerator& g) {
  FontGenerator copy = g;
  auto fresh = copy.Generate();
  std::scoped_lock lk(mu_, fresh->mu_);
  gen_ = fresh->gen_;
  color_ = fresh->color_;
  face_ = std::move(fresh->face_);
  glyphs_.clear();
}

void Font::Refresh() {
  build(Generator());
}

// An empty generator takes every field from the defaults in force now.
void Font::Reset() {
  build(FontGenerator{});
}

// The copy gets its own face and glyph cache.
std::shared_ptr<Font> Font::Copy() const {
  FontGenerator g = Generator();
  return g.Generate();
}

std::shared_ptr<Text> Font::NewStrText(std::string text, double x, double y) {
  return NewText(std::make_shared<stringStringer>(std::move(text)), x, y);
}

std::shared_ptr<Text> Font::NewIntText(std::shared_ptr<const std::atomic<std::int64_t>> variable,
                                       double x, double y) {
  return NewText(std::make_shared<stringerIntPointer>(std::move(variable)), x, y);
}

// shared_from_this requires that this Font be owned by a shared_ptr, as Generate's make_shared
// ensures.
std::shared_ptr<Text> Font::NewText(std::shared_ptr<const Stringer> value, double x, double y) {
  return std::make_shared<Text>(x, y, std::move(value), shared_from_this());
}

// Callers hold mu_ and have checked face_. A glyph that fails to load or render is cached empty,
// with no size and no advance, so it is not retried.
const Font::glyph* Font::glyphFor(std::uint32_t index) {
  if (auto it = glyphs_.find(index); it != glyphs_.end()) return &it->second;
  FT_Face f = face_->f;
  glyph g;
  if (FT_Load_Glyph(f, index, face_->flags) == 0 &&
      FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) == 0) {
    const FT_Bitmap& bm = f->glyph->bitmap;
    g.w = bm.width;
    g.h = bm.rows;
    g.left = f->glyph->bitmap_left;
    g.top = f->glyph->bitmap_top;
    g.advance = f->glyph->advance.x;
    g.coverage.resize(static_cast<std::size_t>(g.w * g.h));
    for (std::int64_t r = 0; r < g.h; ++r) {
      const unsigned char* row = bm.buffer + r * bm.pitch;
      std::copy(row, row + g.w, g.coverage.begin() + r * g.w);
    }
  }
  return &glyphs_.emplace(index, std::move(g)).first->second;
}

template <class F>
void Font::layout(std::string_view s, F&& perGlyph) {
  std::int64_t pen = 0;  // 26.6
  FT_UInt prev = 0;
  for (std::size_t i = 0; i < s.size();) {
    // A code point the face lacks maps to index 0, and kerning is skipped for any pair following
    // it.
    const FT_UInt index = FT_Get_Char_Index(face_->f, nextRune(s, i));
    if (face_->kerning && prev != 0) {
      FT_Vector k{};
      if (FT_Get_Kerning(face_->f, prev, index, FT_KERNING_DEFAULT, &k) == 0) pen += k.x;
    }
    const glyph* g = glyphFor(index);
    perGlyph(*g, pen);
    pen += g->advance;
    prev = index;
  }
  perGlyph(glyph{}, pen);  // the end of the line, with an empty glyph
}

// x, y is the baseline origin; glyph tops are measured upward from it.
void Font::DrawString(Image& dst, std::string_view s, std::int64_t x, std::int64_t y) {
  std::lock_guard lk(mu_);
  if (!face_) return;
  const Color c = color_;
  const Rect& b = dst.Bounds();
  layout(s, [&](const glyph& g, std::int64_t pen) {
    // Whole pixels: the pen is rounded to the nearest one.
    const std::int64_t gx = x + ((pen + 32) >> 6) + g.left, gy = y - g.top;
    // Clipping to the image lets glyphs partly outside draw only their overlap; the closing empty
    // glyph yields an empty area.
    const Rect area = Rect{gx, gy, gx + g.w, gy + g.h}.Intersect(b);
    for (std::int64_t py = area.MinY; py < area.MaxY; ++py) {
      const std::uint8_t* cov = g.coverage.data() + (py - gy) * g.w;
      std::uint8_t* d = dst.Pix() + dst.PixOffset(area.MinX, py);
      for (std::int64_t px = area.MinX; px < area.MaxX; ++px, d += 4) {
        // Coverage 0..255 is widened to 16 bits; e.g. 128 becomes 32896.
        const std::uint64_t ma = std::uint64_t{cov[px - gx]} * 0x101;
        if (ma == 0) continue;
        // "Over" of the colour masked by the coverage, as 16-bit channels.
        const std::uint64_t a = (0xffff - (c.A * ma / 0xffff)) * 0x101;
        d[0] = static_cast<std::uint8_t>((d[0] * a / 0xffff + c.R * ma / 0xffff) >> 8);
        d[1] = static_cast<std::uint8_t>((d[1] * a / 0xffff + c.G * ma / 0xffff) >> 8);
        d[2] = static_cast<std::uint8_t>((d[2] * a / 0xffff + c.B * ma / 0xffff) >> 8);
        d[3] = static_cast<std::uint8_t>((d[3] * a / 0xffff + c.A * ma / 0xffff) >> 8);
      }
    }
  });
}

// The width is the final pen in 26.6 units (1/64 pixel), kerning included and not rounded: three
// glyphs advancing 10 pixels each give 1920.
std::int64_t Font::MeasureString(std::string_view s) {
  std::lock_guard lk(mu_);
  if (!face_) return 0;
  std::int64_t width = 0;
  layout(s, [&](const glyph&, std::int64_t pen) { width = pen; });
  return width;
}

FontGenerator DefFontGenerator() {
  std::lock_guard lk(defs().mu);
  return defs().defFontGenerator;
}

// The generator is stored back after Generate filled it, so later calls reuse the resolved values
// instead of reading the defaults again.
std::shared_ptr<Font> DefFont() {
  FontGenerator g = DefFontGenerator();
  auto font = g.Generate();
  std::lock_guard lk(defs().mu);
  defs().defFontGenerator = g;
  return font;
}

// The "def" font uses the defaults current when the manager is built.
FontManager::FontManager() {
  FontGenerator g;
  fonts_.emplace("def", g.Generate());
}

Result<void> FontManager::NewFont(const std::string& name, FontGenerator g) {
  // The font is built before taking the lock, so file reading never blocks Get.
  auto font = g.Generate();
  std::lock_guard lk(mu_);
  if (!fonts_.insert_or_assign(name, std::move(font)).second) {
    return std::unexpected(vornerr::ExistingFontError());
  }
  return {};
}

// Unknown names give null.
std::shared_ptr<Font> FontManager::Get(const std::string& name) const {
  std::lock_guard lk(mu_);
  auto it = fonts_.find(name);
  return it == fonts_.end() ? nullptr : it->second;
}

std::shared_ptr<FontManager> NewFontManager() {
  return std::make_shared<FontManager>();
}

}  // namespace vorn::render
