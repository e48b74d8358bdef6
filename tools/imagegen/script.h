// Pixel-art script interpreter of the image generator.
//
// The game's pictures are written as text: one shared palette (a character per colour), named
// templates of character rows, and image blocks made of small drawing operations. A script is
// parsed and run in one pass; every image block yields one RGBA canvas. The format is described
// in assets/images/README.md.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace imagegen {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Rgba&) const = default;
};

// A picture under construction, row-major, top row first.
struct Canvas {
  int w = 0, h = 0;
  std::vector<Rgba> px;

  Canvas() = default;
  Canvas(int width, int height) : w(width), h(height), px(static_cast<size_t>(width) * height) {}
  Rgba& at(int x, int y) { return px[static_cast<size_t>(y) * w + x]; }
  const Rgba& at(int x, int y) const { return px[static_cast<size_t>(y) * w + x]; }
};

// One generated image: its path below the image folder ("16x16/crate.png"), its frame size
// and whether it is stored without an alpha channel.
struct Image {
  std::string path;
  int frameW = 0, frameH = 0;
  bool rgb = false;
  Canvas canvas;
};

// A template: character rows of equal width, drawn through the palette.
struct Template {
  int w = 0, h = 0;
  std::vector<std::string> rows;
};

class Script {
 public:
  // Folder name -> frame size, as the image loader reads folder names ("32x16", "16", or an
  // alias such as "tiles" -> "16"). "raw" has no frame size: its images are one frame.
  explicit Script(std::map<std::string, std::string> aliases) : aliases_(std::move(aliases)) {}

  // Reads palette lines: "<char> RRGGBB[AA] name". Throws std::runtime_error on bad input.
  void LoadPalette(const std::string& text, const std::string& fileName);
  // Runs a script file; image blocks append to Images(). Throws std::runtime_error
  // ("file:line: message") on the first error.
  void Run(const std::string& text, const std::string& fileName);

  const std::vector<Image>& Images() const { return images_; }
  const std::map<std::string, Template>& Templates() const { return templates_; }
  // Draws `text` with the glyph templates ("glyph_A"...) in colour c at (x, y); returns the
  // width used. Characters without a glyph advance by a blank.
  int DrawText(Canvas& c, int x, int y, Rgba colour, const std::string& text) const;

 private:
  std::map<std::string, std::string> aliases_;
  std::map<char, Rgba> palette_;
  std::map<std::string, Template> templates_;
  std::vector<Image> images_;
};

}  // namespace imagegen
