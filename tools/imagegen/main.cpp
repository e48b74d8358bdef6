// imagegen: writes the game's PNG images from the pixel-art scripts.
//
//   imagegen <source folder> <image output folder> <contact sheet> <stamp file>
//
// The source folder holds "palette.pal", the scripts ("*.pix", run in name order) and
// "alias.json", which is copied unchanged. Output is deterministic: the same sources give the
// same bytes. The stamp file, written last, lists the generated images.
#include <stb_image_write.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

#include "script.h"

namespace fs = std::filesystem;
using imagegen::Canvas;
using imagegen::Image;
using imagegen::Rgba;

namespace {

// Reads the whole file as bytes; the runtime_error on failure reaches main, which prints it and
// returns 1.
std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + p.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
  // The stream state is checked after the write, so a failed write throws instead of leaving a
  // short file behind.
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

void WritePng(const fs::path& p, const Canvas& c, bool rgb) {
  std::vector<uint8_t> bytes;
  // RGB output drops the alpha byte: a 16 by 16 RGB image gives 768 bytes and a row stride of 48.
  int comp = rgb ? 3 : 4;
  bytes.reserve(c.px.size() * comp);
  for (const Rgba& px : c.px) {
    bytes.insert(bytes.end(), {px.r, px.g, px.b});
    if (!rgb) bytes.push_back(px.a);
  }
  // Image paths hold a subfolder, such as "tiles/floor.png", so the folder is created first.
  fs::create_directories(p.parent_path());
  if (!stbi_write_png(p.string().c_str(), c.w, c.h, comp, bytes.data(), c.w * comp))
    throw std::runtime_error("cannot write " + p.string());
}

// Lays every image out on one review sheet: scaled up, on a checkerboard that shows
// transparency, with frame borders of sheets marked and its path written above it.
Canvas ContactSheet(const std::vector<Image>& images, const imagegen::Script& script) {
  constexpr int kWidth = 1600, kGap = 10, kLabel = 12;
  struct Cell {
    const Image* img;
    int scale, x, y, w, h;
  };
  std::vector<Cell> cells;
  int x = kGap, y = kGap, rowH = 0;
  // The return value of DrawText on a 1 by 1 probe is used as the label's width, then doubled
  // because labels are copied at twice their size.
  Canvas probe(1, 1);
  for (const Image& im : images) {
    int m = std::max(im.canvas.w, im.canvas.h);
    // Upscale by the longer side: 16x16 gets 4, 48x96 gets 2 since 96 lies between 65 and 300, and
    // anything over 300 stays at 1.
    int s = m <= 32 ? 4 : m <= 64 ? 3 : m <= 300 ? 2 : 1;
    int textW = 2 * script.DrawText(probe, 0, 0, {}, im.path);
    int w = std::max(im.canvas.w * s, textW), h = im.canvas.h * s + kLabel;
    // A cell that would reach past 1590 wraps to a new row below the tallest cell of the current
    // row.
    if (x + w > kWidth - kGap) x = kGap, y += rowH + kGap, rowH = 0;
    cells.push_back({&im, s, x, y, w, h});
    x += w + kGap;
    rowH = std::max(rowH, h);
  }
  Canvas sheet(kWidth, y + rowH + kGap);
  for (Rgba& p : sheet.px) p = {40, 40, 48, 255};
  for (const Cell& c : cells) {
    // The label is drawn at half the cell width plus one, then copied pixel-doubled; only pixels
    // with nonzero alpha are copied, clipped at the sheet's right edge.
    Canvas label(c.w / 2 + 1, 6);
    script.DrawText(label, 0, 0, {235, 235, 235, 255}, c.img->path);
    for (int ly = 0; ly < label.h * 2; ++ly)
      for (int lx = 0; lx < label.w * 2 && c.x + lx < kWidth; ++lx)
        if (label.at(lx / 2, ly / 2).a) sheet.at(c.x + lx, c.y + ly) = label.at(lx / 2, ly / 2);
    const Canvas& src = c.img->canvas;
    for (int py = 0; py < src.h * c.scale; ++py)
      for (int px = 0; px < src.w * c.scale; ++px) {
        int sx = px / c.scale, sy = py / c.scale;
        Rgba s = src.at(sx, sy);
        if (c.img->rgb) s.a = 255;
        // Checkerboard of 8-pixel squares alternating grey 150 and 110.
        uint8_t bg = ((px / 8 + py / 8) & 1) ? 150 : 110;
        // Frame lines are drawn only for images with more than one frame, on every frame edge
        // except the image's own left and top; they show in magenta only where the pixel is fully
        // transparent.
        bool border = c.img->frameW < src.w || c.img->frameH < src.h
                          ? (px % (c.img->frameW * c.scale) == 0 && sx > 0) ||
                                (py % (c.img->frameH * c.scale) == 0 && sy > 0)
                          : false;
        auto mix = [&](uint8_t f) {
          // Blends over the checker by alpha: f 200, alpha 128 and bg 110 give (25600 + 13970) /
          // 255 = 155.
          return static_cast<uint8_t>((f * s.a + bg * (255 - s.a)) / 255);
        };
        Rgba out{mix(s.r), mix(s.g), mix(s.b), 255};
        if (border && s.a == 0) out = {255, 0, 255, 255};
        sheet.at(c.x + px, c.y + kLabel + py) = out;
      }
  }
  return sheet;
}

int Run(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: imagegen <source folder> <image output folder> <contact sheet> <stamp>\n";
    // Exit code 2 marks a usage error, apart from the 1 used for failures.
    return 2;
  }
  fs::path src = argv[1], out = argv[2], contact = argv[3], stamp = argv[4];

  std::string aliasText = ReadText(src / "alias.json");
  std::map<std::string, std::string> aliases;
  const nlohmann::json aliasJson = nlohmann::json::parse(aliasText);
  // Each value must be a string; any other type makes get throw, and main reports it.
  for (const auto& el : aliasJson.items()) aliases[el.key()] = el.value().get<std::string>();

  imagegen::Script script(aliases);
  script.LoadPalette(ReadText(src / "palette.pal"), "palette.pal");
  std::vector<fs::path> scripts;
  for (const auto& e : fs::directory_iterator(src))
    if (e.path().extension() == ".pix") scripts.push_back(e.path());
  // Sorting fixes the run order, which directory iteration alone does not give.
  std::sort(scripts.begin(), scripts.end());
  for (const auto& p : scripts) script.Run(ReadText(p), p.filename().string());

  std::vector<Image> images = script.Images();
  std::sort(images.begin(), images.end(),
            [](const Image& a, const Image& b) { return a.path < b.path; });
  fs::create_directories(out);
  WriteText(out / "alias.json", aliasText);
  std::string list;
  for (const Image& im : images) {
    WritePng(out / im.path, im.canvas, im.rgb);
    list += im.path + "\n";
  }
  // The sheet is fully opaque, so it is written as RGB.
  WritePng(contact, ContactSheet(images, script), true);
  fs::create_directories(stamp.parent_path());
  WriteText(stamp, list);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "imagegen: " << e.what() << "\n";
    // Any exception thrown while running becomes a message and exit code 1.
    return 1;
  }
}
