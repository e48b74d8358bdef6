// TrueType fonts: generators holding a font's settings, fonts made from
// them, and a manager of named fonts.
//
//   render::SetFontDefaults(wd, "assets", "font", "none", "white", "", 12, 72);
//   render::FontGenerator g{.File = "luxisr.ttf", .Size = 20};
//   auto big = g.Generate();             // g now holds the defaults it used
//   auto label = big->NewStrText("Score", 10, 30);
//
// A zero field of a generator (empty text, 0, no colour) takes the default set
// by SetFontDefaults. Font files are read and parsed once per file name; each
// font has a face of its own (its size, DPI and hinting) and a glyph cache.
// A face is not safe for concurrent use, so every draw and measurement of a
// font holds that font's lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vorn/render/image.h"
#include "vorn/vornerr/error.h"

namespace vorn::render {

class Text;
class Stringer;

enum class FontHinting { None, Vertical, Full };

// The settings of a font.
struct FontGenerator {
  // Font file name inside the font folder.
  std::string File{};
  // Colour of the glyphs; none takes the default.
  std::optional<render::Color> Color{};
  // Points.
  double Size = 0;
  // "none", "vertical" or "full", any case; empty takes the default.
  std::string Hinting{};
  double DPI = 0;

  // Writes the defaults into the empty File, Size, DPI and Color (Hinting is
  // left as it is) and makes a font of the result. A font file that cannot
  // be read or parsed gives a font that draws nothing and measures 0.
  std::shared_ptr<class Font> Generate();
};

// A parsed TrueType font file.
struct TrueTypeFont {
  std::vector<std::uint8_t> data;
};

class Font : public std::enable_shared_from_this<Font> {
 public:
  // Use FontGenerator::Generate.
  explicit Font(const FontGenerator& g);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // The generator fields, filled with the defaults that were used.
  FontGenerator Generator() const;
  // Rebuilds the face from the own generator fields.
  void Refresh();
  // Clears the generator fields, then Refresh: a font of the defaults alone.
  void Reset();
  // A new font generated from the same fields.
  std::shared_ptr<Font> Copy() const;

  // Texts at (x, y), the start of the baseline, in this font: a fixed text,
  // the current decimal value of an integer variable, or any value's text,
  // read again at every draw.
  std::shared_ptr<Text> NewStrText(std::string text, double x, double y);
  std::shared_ptr<Text> NewIntText(std::shared_ptr<const std::atomic<std::int64_t>> variable,
                                   double x, double y);
  std::shared_ptr<Text> NewText(std::shared_ptr<const Stringer> value, double x, double y);

  // Draws s onto dst with its baseline starting at pixel (x, y): each glyph's
  // coverage blends the colour over dst; the pen advances by the glyph's
  // advance plus the kerning between neighbours.
  void DrawString(Image& dst, std::string_view s, std::int64_t x, std::int64_t y);
  // The advance width of s in 26.6 fixed point (1/64 pixel).
  std::int64_t MeasureString(std::string_view s);

 private:
  friend struct FontGenerator;

  struct glyph {
    std::vector<std::uint8_t> coverage;
    std::int64_t w = 0, h = 0, left = 0, top = 0;
    std::int64_t advance = 0;  // 26.6
  };
  struct face;

  // Generates from g and takes over the result's fields and face.
  void build(const FontGenerator& g);
  const glyph* glyphFor(std::uint32_t index);
  template <class F>
  void layout(std::string_view s, F&& perGlyph);

  mutable std::mutex mu_;  // guards everything below: one face is not thread-safe
  FontGenerator gen_;
  render::Color color_;
  std::unique_ptr<face> face_;
  std::unordered_map<std::uint32_t, glyph> glyphs_;
};

// The hinting mode of a text, compared in lower case: "" and "none" give
// None, "vertical" Vertical, "full" Full; any other text logs "Unable to
// parse font hinting, " with the lower-cased text and gives None.
FontHinting parseFontHinting(std::string_view hintType);
// "black", "white" or "green" (any case) as a uniform colour; any other text
// the current default colour (none while no default is set).
std::optional<Color> FontColor(std::string_view s);
// Sets the defaults empty generator fields take. The font folder is wd,
// assetPath and fontPath joined.
void SetFontDefaults(const std::string& wd, const std::string& assetPath,
                     const std::string& fontPath, std::string_view hinting, std::string_view color,
                     const std::string& file, double size, double dpi);
// The parsed font file dir/fontFile, cached by fontFile alone; null, with the
// error logged, when it cannot be read or parsed.
std::shared_ptr<const TrueTypeFont> LoadFont(const std::string& dir, const std::string& fontFile);
// The process-wide generator of all defaults (filled in by DefFont).
FontGenerator DefFontGenerator();
// Generate of the process-wide default generator.
std::shared_ptr<Font> DefFont();

// Fonts by name; always holds "def".
class FontManager {
 public:
  FontManager();
  // Generates a font from g (a copy) and stores it under name. A name in use
  // returns ExistingFontError; the new font replaces the old one all the same.
  Result<void> NewFont(const std::string& name, FontGenerator g);
  // The font under name; null when there is none.
  std::shared_ptr<Font> Get(const std::string& name) const;

 private:
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Font>> fonts_;
};

std::shared_ptr<FontManager> NewFontManager();

}  // namespace vorn::render
