/*
 * Turns a text script into pixel-art images. LoadPalette fills the character-to-colour map, and
 * Run must come after it, because every colour character is looked up there while drawing. Run
 * reads lines in order: outside an image it accepts template definitions and image headers. An
 * image header creates a Painter bound to the new Image, and that Painter runs each later line
 * until "end". Painter clips every write to its current frame. DrawText is shared with the "text"
 * operation and draws with the "glyph_" templates.
 */
#include "script.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <sstream>
#include <stdexcept>

namespace imagegen {
namespace {

// Returned for '.', so a '.' paints a fully transparent pixel. It is never read from the palette.
constexpr Rgba kClear{0, 0, 0, 0};
// Outline counts a pixel as solid only when its alpha is at least this value. Anything fainter
// gets a border around it.
constexpr uint8_t kSolidAlpha = 128;

// Half-open box: Contains accepts x up to x + w - 1. A zero width or height contains nothing.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
};

// Strips spaces, tabs and carriage returns at both ends, so CRLF files parse too. An all-blank
// line becomes "".
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// Splits at blanks; a token in double quotes may hold blanks ("tiles/a b.png").
std::vector<std::string> Split(const std::string& s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    if (s[i] == ' ' || s[i] == '\t') {
      ++i;
    } else if (s[i] == '"') {
      size_t e = s.find('"', i + 1);
      // A quoted token may be empty (""), which yields an empty string token.
      if (e == std::string::npos) throw std::runtime_error("unclosed quote");
      out.push_back(s.substr(i + 1, e - i - 1));
      i = e + 1;
    } else {
      size_t e = s.find_first_of(" \t", i);
      if (e == std::string::npos) e = s.size();
      out.push_back(s.substr(i, e - i));
      i = e;
    }
  }
  return out;
}

// Parses "WxH" or "N" into a frame size; false when the text is neither.
bool ParseFrameSize(const std::string& s, int& w, int& h) {
  auto number = [](const std::string& t, int& v) {
    // At most five digits, so stoi cannot overflow. Zero is rejected by the v > 0 test.
    if (t.empty() || t.size() > 5 || !std::all_of(t.begin(), t.end(), ::isdigit)) return false;
    v = std::stoi(t);
    return v > 0;
  };
  size_t x = s.find('x');
  // With no 'x' the one number is used for both sides ("16" gives 16x16). h is assigned only when
  // the parse succeeds. "32x16" gives w 32, h 16.
  if (x == std::string::npos) return number(s, w) && (h = w, true);
  return number(s.substr(0, x), w) && number(s.substr(x + 1), h);
}

// Mixes a seed and a position into a well-spread 32-bit value (deterministic speckles).
uint32_t Hash(uint32_t seed, int x, int y) {
  // The result depends only on seed, x and y, so the same noise line always yields the same
  // pattern.
  uint32_t v = seed * 0x9E3779B1u ^ static_cast<uint32_t>(x) * 0x85EBCA77u ^
               static_cast<uint32_t>(y) * 0xC2B2AE3Du;
  v ^= v >> 15;
  v *= 0x2C1B3C6Du;
  v ^= v >> 12;
  v *= 0x297A2D39u;
  v ^= v >> 15;
  return v;
}

// Runs the operations of one image block.
class Painter {
 public:
  // Keeps references to the image and the Script's maps, so it must not outlive them. Drawing
  // starts unclipped, on the whole canvas.
  Painter(Image& img, const std::map<char, Rgba>& palette,
          const std::map<std::string, Template>& templates, const Script& script)
      : img_(img), palette_(palette), templates_(templates), script_(script) {
    clip_ = {0, 0, img.canvas.w, img.canvas.h};
  }

  // Executes one operation line; `rows` holds the character rows of a "rows" block.
  void Do(const std::vector<std::string>& t, const std::vector<std::string>& rows) {
    // Run passes only non-blank lines, and any non-blank line splits into at least one token, so
    // t[0] exists.
    const std::string& op = t[0];
    if (op == "frame") {
      Want(t, 3);
      int c = Int(t[1]), r = Int(t[2]);
      // Example: 16-wide frames on a 64-wide canvas give columns 0 to 3. Column 4 needs 80 pixels
      // and throws.
      if (c < 0 || r < 0 || (c + 1) * img_.frameW > img_.canvas.w ||
          (r + 1) * img_.frameH > img_.canvas.h)
        throw std::runtime_error("frame outside the image");
      clip_ = {c * img_.frameW, r * img_.frameH, img_.frameW, img_.frameH};
    } else if (op == "all") {
      Want(t, 1);
      clip_ = {0, 0, img_.canvas.w, img_.canvas.h};
    } else if (op == "fill") {
      Want(t, 2);
      // Coordinates are relative to the clip, so this covers exactly the current frame.
      Rect(0, 0, clip_.w, clip_.h, Colour(t[1]));
    } else if (op == "rect") {
      Want(t, 6);
      Rect(Int(t[1]), Int(t[2]), Int(t[3]), Int(t[4]), Colour(t[5]));
    } else if (op == "box") {
      Want(t, 6);
      int x = Int(t[1]), y = Int(t[2]), w = Int(t[3]), h = Int(t[4]);
      Rgba c = Colour(t[5]);
      Rect(x, y, w, 1, c);
      Rect(x, y + h - 1, w, 1, c);
      Rect(x, y, 1, h, c);
      Rect(x + w - 1, y, 1, h, c);
    } else if (op == "bevel") {
      Want(t, 7);
      int x = Int(t[1]), y = Int(t[2]), w = Int(t[3]), h = Int(t[4]);
      Rgba light = Colour(t[5]), dark = Colour(t[6]);
      // Dark is drawn first and light is shortened by one pixel. This leaves the top-right and
      // bottom-left corners dark and only the top-left corner light.
      Rect(x, y + h - 1, w, 1, dark);
      Rect(x + w - 1, y, 1, h, dark);
      Rect(x, y, w - 1, 1, light);
      Rect(x, y, 1, h - 1, light);
    } else if (op == "px") {
      Want(t, 4);
      Put(Int(t[1]), Int(t[2]), Colour(t[3]));
    } else if (op == "line") {
      Want(t, 6);
      Line(Int(t[1]), Int(t[2]), Int(t[3]), Int(t[4]), Colour(t[5]));
    } else if (op == "oval" || op == "ring") {
      Want(t, 6);
      Oval(Int(t[1]), Int(t[2]), Int(t[3]), Int(t[4]), Colour(t[5]), op == "ring");
    } else if (op == "checker") {
      if (t.size() != 6 && t.size() != 7) throw std::runtime_error("checker takes 5 or 6 values");
      // The optional phase shifts the parity: with phase 1 the pixel at (0,0) is skipped and (1,0)
      // is painted.
      int phase = t.size() == 7 ? Int(t[6]) : 0;
      int x0 = Int(t[1]), y0 = Int(t[2]);
      Rgba c = Colour(t[5]);
      for (int y = y0; y < y0 + Int(t[4]); ++y)
        for (int x = x0; x < x0 + Int(t[3]); ++x)
          if (((x + y + phase) & 1) == 0) Put(x, y, c);
    } else if (op == "noise") {
      Want(t, 8);
      // permille is out of 1000: 250 paints about a quarter of the area. The hash uses
      // frame-relative positions, so a given seed gives the same speckles in every frame.
      int x0 = Int(t[1]), y0 = Int(t[2]), permille = Int(t[6]);
      Rgba c = Colour(t[5]);
      uint32_t seed = static_cast<uint32_t>(Int(t[7]));
      for (int y = y0; y < y0 + Int(t[4]); ++y)
        for (int x = x0; x < x0 + Int(t[3]); ++x)
          if (static_cast<int>(Hash(seed, x, y) % 1000) < permille) Put(x, y, c);
    } else if (op == "rows") {
      Want(t, 3);
      Template tpl = MakeTemplate(rows);
      // A "rows" block is drawn once, in place, with no options.
      Stamp(tpl, Int(t[1]), Int(t[2]), {});
    } else if (op == "stamp") {
      if (t.size() < 4) throw std::runtime_error("stamp takes a name, x and y");
      auto it = templates_.find(t[1]);
      if (it == templates_.end()) throw std::runtime_error("unknown template " + t[1]);
      // Every token after x and y is a stamp option.
      Stamp(it->second, Int(t[2]), Int(t[3]), {t.begin() + 4, t.end()});
    } else if (op == "copy") {
      if (t.size() != 3 && t.size() != 4) throw std::runtime_error("copy takes a column, a row");
      // Any fourth token other than "flipx" is accepted but leaves the copy unflipped.
      Copy(Int(t[1]), Int(t[2]), t.size() == 4 && t[3] == "flipx");
    } else if (op == "outline") {
      Want(t, 2);
      Outline(Colour(t[1]));
    } else if (op == "recolor") {
      Want(t, 3);
      Rgba from = Colour(t[1]), to = Colour(t[2]);
      for (int y = clip_.y; y < clip_.y + clip_.h; ++y)
        for (int x = clip_.x; x < clip_.x + clip_.w; ++x)
          if (img_.canvas.at(x, y) == from) img_.canvas.at(x, y) = to;
    } else if (op == "text") {
      if (t.size() < 5) throw std::runtime_error("text takes x, y, a colour and words");
      std::string words;
      // Tokens are joined with single blanks. A quoted token keeps its own inner blanks.
      for (size_t i = 4; i < t.size(); ++i) words += (i > 4 ? " " : "") + t[i];
      // Drawing into a scratch canvas the size of the clip cuts glyphs at the frame edge. Only
      // pixels with nonzero alpha are then copied, so the frame's background stays.
      Canvas tmp(clip_.w, clip_.h);
      script_.DrawText(tmp, Int(t[1]), Int(t[2]), Colour(t[3]), words);
      for (int y = 0; y < tmp.h; ++y)
        for (int x = 0; x < tmp.w; ++x)
          if (tmp.at(x, y).a != 0) Put(x, y, tmp.at(x, y));
    } else {
      throw std::runtime_error("unknown operation " + op);
    }
  }

 private:
  static void Want(const std::vector<std::string>& t, size_t n) {
    // n counts the operation name, so the message reports n - 1 values.
    if (t.size() != n)
      throw std::runtime_error(t[0] + " takes " + std::to_string(n - 1) + " values");
  }

  static int Int(const std::string& s) {
    char* end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    // Rejects empty text, trailing characters and anything beyond ±100000. This keeps later sums
    // such as x + w far from int overflow.
    if (s.empty() || *end != '\0' || v < -100000 || v > 100000)
      throw std::runtime_error("bad number " + s);
    return static_cast<int>(v);
  }

  Rgba Colour(const std::string& s) const {
    if (s.size() != 1) throw std::runtime_error("bad colour " + s);
    return Lookup(s[0]);
  }

  Rgba Lookup(char ch) const {
    // LoadPalette refuses '.' as a key, so this check can never hide a palette entry.
    if (ch == '.') return kClear;
    auto it = palette_.find(ch);
    if (it == palette_.end()) throw std::runtime_error(std::string("colour not in palette: ") + ch);
    return it->second;
  }

  // Writes a pixel given relative to the current frame, clipped to it.
  void Put(int x, int y, Rgba c) {
    // (x, y) is relative to the clip's top-left. Writes falling outside the clip are dropped.
    int ax = clip_.x + x, ay = clip_.y + y;
    if (clip_.Contains(ax, ay)) img_.canvas.at(ax, ay) = c;
  }

  void Rect(int x, int y, int w, int h, Rgba c) {
    // A zero or negative width or height draws nothing.
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) Put(xx, yy, c);
  }

  void Line(int x0, int y0, int x1, int y1, Rgba c) {
    // Integer Bresenham for every direction, with both ends drawn. Example: from (0,0) to (3,1),
    // err starts at 2 and the pixels are (0,0), (1,0), (2,1) and (3,1).
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
      Put(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }

  // Filled (or ring-only) ellipse inscribed in the box; pixel centres decide membership.
  void Oval(int x, int y, int w, int h, Rgba c, bool ringOnly) {
    auto inside = [&](int px, int py) {
      // Positions outside the box count as outside the ellipse. This makes pixels on the box
      // border edge pixels in ring mode.
      if (px < 0 || py < 0 || px >= w || py >= h) return false;
      // The pixel centre is mapped into [-1, 1]. For w = 4, px 0 gives nx = (0.5 - 2) / 2 = -0.75.
      double nx = (px + 0.5 - w / 2.0) / (w / 2.0), ny = (py + 0.5 - h / 2.0) / (h / 2.0);
      return nx * nx + ny * ny <= 1.0;
    };
    for (int py = 0; py < h; ++py)
      for (int px = 0; px < w; ++px) {
        if (!inside(px, py)) continue;
        // A pixel is on the ring when any of its four neighbours is outside the ellipse.
        bool edge = !inside(px - 1, py) || !inside(px + 1, py) || !inside(px, py - 1) ||
                    !inside(px, py + 1);
        if (!ringOnly || edge) Put(x + px, y + py, c);
      }
  }

  static Template MakeTemplate(const std::vector<std::string>& rows) {
    Template tpl;
    tpl.rows = rows;
    tpl.h = static_cast<int>(rows.size());
    // The first row sets the width. No rows gives a 0x0 template.
    tpl.w = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    for (const auto& r : rows)
      if (static_cast<int>(r.size()) != tpl.w) throw std::runtime_error("rows of unequal width");
    return tpl;
  }

  // Draws a template; '.' leaves the pixel alone. Options: flipx, flipy, rot1..rot3 (quarter
  // turns clockwise, applied before the flips), scale=N, map=abcd (a drawn as b, c as d).
  void Stamp(const Template& tpl, int x, int y, const std::vector<std::string>& opts) {
    bool flipX = false, flipY = false;
    int rot = 0, scale = 1;
    std::map<char, char> remap;
    for (const auto& o : opts) {
      if (o == "flipx") {
        flipX = true;
      } else if (o == "flipy") {
        flipY = true;
      } else if (o.size() == 4 && o.starts_with("rot") && o[3] >= '1' && o[3] <= '3') {
        rot = o[3] - '0';
      } else if (o.starts_with("scale=")) {
        scale = Int(o.substr(6));
        if (scale < 1 || scale > 16) throw std::runtime_error("bad scale " + o);
      } else if (o.starts_with("map=") && o.size() % 2 == 0) {
        // The length must be even. Pairs are read from index 4, and "map=" alone maps nothing.
        for (size_t i = 4; i + 1 < o.size(); i += 2) remap[o[i]] = o[i + 1];
      } else {
        throw std::runtime_error("bad stamp option " + o);
      }
    }
    // A quarter or three-quarter turn swaps the output width and height. The flips below use these
    // turned sizes.
    int w = (rot % 2) ? tpl.h : tpl.w, h = (rot % 2) ? tpl.w : tpl.h;
    for (int sy = 0; sy < tpl.h; ++sy)
      for (int sx = 0; sx < tpl.w; ++sx) {
        char ch = tpl.rows[sy][sx];
        // The remapping applies before the '.' test, so mapping a character to '.' hides it. The
        // remapping is one step only.
        if (auto m = remap.find(ch); m != remap.end()) ch = m->second;
        if (ch == '.') continue;
        int tx = sx, ty = sy;
        for (int r = 0; r < rot; ++r) {
          int rh = (r % 2) ? tpl.w : tpl.h;  // height of the grid being turned
          // Clockwise quarter turn inside a grid rh high. Example: a 3-wide, 2-high template with
          // rot1 sends (0,0) to (1,0), in a 2-wide, 3-high result.
          int nx = rh - 1 - ty, ny = tx;
          tx = nx, ty = ny;
        }
        if (flipX) tx = w - 1 - tx;
        if (flipY) ty = h - 1 - ty;
        Rgba c = Lookup(ch);
        // Each template pixel becomes a scale×scale block: k % scale gives the column and k /
        // scale the row.
        for (int k = 0; k < scale * scale; ++k)
          Put(x + tx * scale + k % scale, y + ty * scale + k / scale, c);
      }
  }

  void Copy(int col, int row, bool flipX) {
    int sx0 = col * img_.frameW, sy0 = row * img_.frameH;
    // The source is a frame-sized block at frame (col, row), checked with the clip's size.
    // Example: col 1 with 16-pixel frames reads x 16 to 31.
    if (col < 0 || row < 0 || sx0 + clip_.w > img_.canvas.w || sy0 + clip_.h > img_.canvas.h)
      throw std::runtime_error("copy from outside the image");
    // The snapshot makes overlapping copies read the original pixels, for example mirroring a
    // frame onto itself with flipx.
    Canvas src = img_.canvas;
    for (int y = 0; y < clip_.h; ++y)
      for (int x = 0; x < clip_.w; ++x)
        img_.canvas.at(clip_.x + x, clip_.y + y) =
            src.at(sx0 + (flipX ? clip_.w - 1 - x : x), sy0 + y);
  }

  // Gives the solid shapes of the current frame a one-pixel border in c: every see-through
  // pixel with a solid pixel beside it (not diagonally) takes the colour.
  void Outline(Rgba c) {
    // Reads the old pixels so that new border pixels do not count as solid and grow the outline
    // further. Neighbours outside the clip are never solid.
    Canvas before = img_.canvas;
    auto solid = [&](int x, int y) {
      return clip_.Contains(x, y) && before.at(x, y).a >= kSolidAlpha;
    };
    for (int y = clip_.y; y < clip_.y + clip_.h; ++y)
      for (int x = clip_.x; x < clip_.x + clip_.w; ++x)
        if (!solid(x, y) &&
            (solid(x - 1, y) || solid(x + 1, y) || solid(x, y - 1) || solid(x, y + 1)))
          img_.canvas.at(x, y) = c;
  }

  Image& img_;
  const std::map<char, Rgba>& palette_;
  const std::map<std::string, Template>& templates_;
  const Script& script_;
  // Written as struct Rect because the member function Rect hides the type's name inside the
  // class.
  struct Rect clip_;
};

}  // namespace

void Script::LoadPalette(const std::string& text, const std::string& fileName) {
  std::istringstream in(text);
  int lineNo = 0;
  for (std::string line; std::getline(in, line);) {
    ++lineNo;
    std::string s = Trim(line);
    // Blank lines and lines starting with // are skipped. Errors name the original line number.
    if (s.empty() || s.starts_with("//")) continue;
    auto fail = [&](const std::string& m) {
      throw std::runtime_error(fileName + ":" + std::to_string(lineNo) + ": " + m);
    };
    // The first character is the palette key itself (any printable but '.' and blank).
    if (s.size() < 3 || s[1] != ' ' || s[0] == '.') fail("expected '<char> RRGGBB[AA] name'");
    std::vector<std::string> parts;
    try {
      // Split's unclosed-quote error is raised again with file and line.
      parts = Split(s.substr(2));
    } catch (const std::runtime_error& e) {
      fail(e.what());
    }
    // Only the first token is the colour. Any name after it is ignored.
    const std::string& hex = parts.empty() ? "" : parts[0];
    if ((hex.size() != 6 && hex.size() != 8) ||
        !std::all_of(hex.begin(), hex.end(), [](unsigned char ch) { return std::isxdigit(ch); }))
      fail("bad colour " + hex);
    if (palette_.contains(s[0])) fail(std::string("colour defined twice: ") + s[0]);
    auto byte = [&](int i) {
      return static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16));
    };
    // Without an alpha pair the colour is opaque. Example: "g 40a0ff80 water" gives 64, 160, 255
    // with alpha 128.
    palette_[s[0]] = {byte(0), byte(2), byte(4), hex.size() == 8 ? byte(6) : uint8_t{255}};
  }
}

void Script::Run(const std::string& text, const std::string& fileName) {
  std::vector<std::string> lines;
  {
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
  }
  size_t i = 0;
  auto where = [&](size_t at) { return fileName + ":" + std::to_string(at + 1) + ": "; };
  // Collects character rows up to the next "end" line.
  auto readRows = [&](size_t start) {
    std::vector<std::string> rows;
    for (i = start + 1; i < lines.size(); ++i) {
      std::string r = Trim(lines[i]);
      if (r == "end") return rows;
      if (!r.empty()) rows.push_back(r);
    }
    throw std::runtime_error(where(start) + "block without end");
  };
  Image* img = nullptr;
  size_t imgAt = 0;  // the line that opened img
  std::unique_ptr<Painter> painter;
  for (; i < lines.size(); ++i) {
    std::string s = Trim(lines[i]);
    if (s.empty() || s.starts_with("//")) continue;
    size_t at = i;
    try {
      auto t = Split(s);
      // Outside an image block only "template" and "image" lines are allowed.
      if (!img) {
        if (t[0] == "template" && t.size() == 2) {
          if (templates_.contains(t[1])) throw std::runtime_error("template defined twice");
          Template tpl;
          tpl.rows = readRows(at);
          tpl.h = static_cast<int>(tpl.rows.size());
          tpl.w = tpl.h ? static_cast<int>(tpl.rows[0].size()) : 0;
          for (const auto& r : tpl.rows)
            if (static_cast<int>(r.size()) != tpl.w)
              throw std::runtime_error("rows of unequal width");
          templates_[t[1]] = std::move(tpl);
        } else if (t[0] == "image" && (t.size() == 4 || (t.size() == 5 && t[4] == "rgb"))) {
          Image im;
          im.path = t[1];
          im.rgb = t.size() == 5;
          // The path must have exactly one slash, not at the start, and must end in .png. Example:
          // "tiles/crate.png".
          size_t slash = im.path.find('/');
          if (slash == std::string::npos || slash == 0 ||
              im.path.find('/', slash + 1) != std::string::npos || !im.path.ends_with(".png"))
            throw std::runtime_error("image path must be <folder>/<name>.png");
          for (const auto& other : images_)
            if (other.path == im.path) throw std::runtime_error("image defined twice");
          // stoi failures arrive as invalid_argument or out_of_range and are reported as "bad
          // number" below.
          int w = std::stoi(t[2]), h = std::stoi(t[3]);
          if (w < 1 || h < 1 || w > 4096 || h > 4096) throw std::runtime_error("bad size");
          std::string folder = im.path.substr(0, slash);
          // A "raw" image is a single frame covering the whole canvas.
          if (folder == "raw") {
            im.frameW = w, im.frameH = h;
          } else {
            // Example: with the alias "tiles" to "16", a 64x32 image holds 4 by 2 frames of 16x16.
            std::string size = aliases_.contains(folder) ? aliases_.at(folder) : folder;
            if (!ParseFrameSize(size, im.frameW, im.frameH))
              throw std::runtime_error("folder is no frame size: " + folder);
            if (w % im.frameW || h % im.frameH)
              throw std::runtime_error("size is not a whole number of frames");
          }
          im.canvas = Canvas(w, h);
          images_.push_back(std::move(im));
          // Images are appended only when no block is open, so this pointer stays with the image
          // the painter draws on until "end".
          img = &images_.back();
          imgAt = at;
          painter = std::make_unique<Painter>(*img, palette_, templates_, *this);
        } else {
          throw std::runtime_error("expected 'template <name>' or 'image <path> <w> <h> [rgb]'");
        }
      } else if (t[0] == "end" && t.size() == 1) {
        img = nullptr;
        painter.reset();
      } else {
        std::vector<std::string> rows;
        // Only "rows" consumes following lines. Every other operation gets an empty row list.
        if (t[0] == "rows") rows = readRows(at);
        painter->Do(t, rows);
      }
    } catch (const std::invalid_argument&) {
      throw std::runtime_error(where(at) + "bad number");
    } catch (const std::out_of_range&) {
      throw std::runtime_error(where(at) + "bad number");
    } catch (const std::runtime_error& e) {
      std::string m = e.what();
      // Messages that already name this file keep their prefix, such as readRows' "block without
      // end". They are not prefixed twice.
      if (m.starts_with(fileName + ":")) throw;
      throw std::runtime_error(where(at) + m);
    }
  }
  // An unclosed image is reported at the line that opened it.
  if (img) throw std::runtime_error(where(imgAt) + "image " + img->path + " without end");
}

int Script::DrawText(Canvas& c, int x, int y, Rgba colour, const std::string& text) const {
  int cx = x;
  for (char ch : text) {
    // The lookup is by the uppercase letter, so "a" and "A" share glyph_A.
    auto it = templates_.find(std::string("glyph_") +
                              static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    int advance = 4;
    if (it != templates_.end()) {
      const Template& g = it->second;
      for (int gy = 0; gy < g.h; ++gy)
        for (int gx = 0; gx < g.w; ++gx) {
          int px = cx + gx, py = y + gy;
          if (g.rows[gy][gx] != '.' && px >= 0 && py >= 0 && px < c.w && py < c.h)
            c.at(px, py) = colour;
        }
      // Glyph width plus one gap pixel. Missing glyphs advance 4. Example: "Hi" with a 3-wide
      // glyph_H and no glyph_I returns 8.
      advance = g.w + 1;
    }
    cx += advance;
  }
  // The width includes the trailing gap after the last character.
  return cx - x;
}

}  // namespace imagegen
