#include "vorn/render/loader.h"

#include <fmt/format.h>
#include <gif_lib.h>
#include <png.h>
#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"

namespace vorn::render {

namespace {

struct caches {
  std::mutex loadLock;  // guards both maps
  std::unordered_map<std::string, ImagePtr> loadedImages;
  std::unordered_map<std::string, std::shared_ptr<const Sheet>> loadedSheets;
};

// Never destroyed: loads may still run on tasks while the process exits.
caches& cache() {
  static caches* c = new caches();
  return *c;
}

std::string startDir() {
  std::error_code ec;
  const std::filesystem::path wd = std::filesystem::current_path(ec);
  if (ec) return (std::filesystem::path("assets") / "images").string();
  return (wd / "assets" / "images").string();
}

// Never destroyed: tasks may still use it while the process exits.
const std::string& dir = *new std::string(startDir());

std::string joinPath(const std::string& a, const std::string& b) {
  return (std::filesystem::path(a) / b).string();
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

enum class format { png, jpeg, gif };

std::optional<format> formatOf(std::string_view name) {
  if (name.size() < 4) return std::nullopt;
  const std::string_view last = name.substr(name.size() - 4);
  if (last == ".png") return format::png;
  if (last == ".jpg" || last == "jpeg") return format::jpeg;
  if (last == ".gif") return format::gif;
  return std::nullopt;
}

// The decoder is the one the name chose: data of another format is refused
// as the chosen decoder would refuse it.
Result<void> checkSignature(format f, std::span<const std::uint8_t> b) {
  auto starts = [&](std::string_view sig) {
    return b.size() >= sig.size() && std::memcmp(b.data(), sig.data(), sig.size()) == 0;
  };
  switch (f) {
    case format::png:
      if (!starts("\x89PNG\r\n\x1a\n")) return Fail("png: invalid format: not a PNG file");
      break;
    case format::jpeg:
      if (!starts("\xff\xd8")) return Fail("invalid JPEG format: missing SOI marker");
      break;
    case format::gif:
      if (!starts("GIF87a") && !starts("GIF89a")) return Fail("gif: can't recognize format");
      break;
  }
  return {};
}

Result<ImagePtr> tooLarge(std::int64_t w, std::int64_t h) {
  return Fail(fmt::format("image too large: {}x{}", w, h));
}

// GIF through giflib: the first frame on the logical screen; pixels of its
// transparent colour stay clear. Only the first frame is read, a row at a
// time, so memory follows the data and not what a damaged header claims.
Result<ImagePtr> decodeGif(std::span<const std::uint8_t> bytes) {
  struct reader {
    std::span<const std::uint8_t> b;
    std::size_t pos = 0;
  } in{bytes};
  const InputFunc read = [](GifFileType* g, GifByteType* out, int n) -> int {
    auto* r = static_cast<reader*>(g->UserData);
    const std::size_t k = std::min(static_cast<std::size_t>(std::max(n, 0)), r->b.size() - r->pos);
    if (k != 0) std::memcpy(out, r->b.data() + r->pos, k);
    r->pos += k;
    return static_cast<int>(k);
  };
  const auto failed = [](int code) {
    const char* why = GifErrorString(code);
    return Fail(std::string("image decode failed: ") + (why ? why : "unknown GIF error"));
  };
  // The logical screen's size, little-endian after the signature: refused
  // when too large even if the rest of the header is missing.
  if (bytes.size() >= 10) {
    const std::int64_t sw = bytes[6] | bytes[7] << 8, sh = bytes[8] | bytes[9] << 8;
    if (sw * sh > maxImagePixels) return tooLarge(sw, sh);
  }
  int err = 0;
  GifFileType* g = DGifOpen(&in, read, &err);
  if (g == nullptr) return failed(err);
  struct closer {
    GifFileType* g;
    ~closer() {
      int ignored = 0;
      DGifCloseFile(g, &ignored);
    }
  } closeAtEnd{g};

  const std::int64_t w = g->SWidth, h = g->SHeight;
  int transparent = NO_TRANSPARENT_COLOR;
  for (;;) {
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    if (DGifGetRecordType(g, &type) != GIF_OK) return failed(g->Error);
    if (type == TERMINATE_RECORD_TYPE) return Fail("image decode failed: no frame");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(g, &code, &ext) != GIF_OK) return failed(g->Error);
      if (code == GRAPHICS_EXT_FUNC_CODE && ext != nullptr && ext[0] == 4) {
        GraphicsControlBlock gcb{};
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      while (ext != nullptr) {
        if (DGifGetExtensionNext(g, &ext) != GIF_OK) return failed(g->Error);
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(g) != GIF_OK) return failed(g->Error);
    const GifImageDesc& d = g->Image;
    const std::int64_t fw = d.Width, fh = d.Height;
    if (fw * fh > maxImagePixels) return tooLarge(fw, fh);
    const ColorMapObject* colours = d.ColorMap ? d.ColorMap : g->SColorMap;
    if (colours == nullptr) return Fail("image decode failed: no colour table");
    if (w <= 0 || h <= 0 || fw <= 0 || fh <= 0) return Fail("image decode failed: empty image");
    // The frame's colour indexes first, row by row in the order they come:
    // memory grows with the data actually there, and the picture is made
    // only once the whole frame has been read.
    std::vector<std::int64_t> order;  // picture row of each row read
    if (d.Interlace) {
      constexpr std::int64_t start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (std::int64_t row = start[pass]; row < fh; row += step[pass]) order.push_back(row);
      }
    } else {
      for (std::int64_t row = 0; row < fh; ++row) order.push_back(row);
    }
    std::vector<GifPixelType> indexes;
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw));
    for (std::size_t k = 0; k < order.size(); ++k) {
      if (DGifGetLine(g, line.data(), static_cast<int>(fw)) != GIF_OK) return failed(g->Error);
      indexes.insert(indexes.end(), line.begin(), line.end());
    }

    auto img = std::make_shared<Image>(w, h);
    // Outside the frame the screen shows its background colour, opaque, from
    // the global table (black without one); background index 0 leaves it clear.
    // Filled a row span at a time from one prepared row.
    if (const int bg = g->SBackGroundColor; bg > 0) {
      GifColorType c{0, 0, 0};
      if (g->SColorMap && bg < g->SColorMap->ColorCount) c = g->SColorMap->Colors[bg];
      const auto p = Color::NRGBA(c.Red, c.Green, c.Blue, 255).Store();
      std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
      for (std::size_t i = 0; i < row.size(); i += 4) std::copy(p.begin(), p.end(), &row[i]);
      // The frame's columns and rows on the screen, clipped to it.
      const std::int64_t x0 = std::clamp<std::int64_t>(d.Left, 0, w);
      const std::int64_t x1 = std::clamp<std::int64_t>(d.Left + fw, x0, w);
      const std::int64_t y0 = std::clamp<std::int64_t>(d.Top, 0, h);
      const std::int64_t y1 = std::clamp<std::int64_t>(d.Top + fh, y0, h);
      for (std::int64_t y = 0; y < h; ++y) {
        std::uint8_t* dst = img->Pix() + img->PixOffset(0, y);
        if (y < y0 || y >= y1) {
          std::memcpy(dst, row.data(), row.size());
          continue;
        }
        std::memcpy(dst, row.data(), static_cast<std::size_t>(x0) * 4);
        std::memcpy(dst + x1 * 4, row.data(), static_cast<std::size_t>(w - x1) * 4);
      }
    }
    // Each colour index's pixel once; the transparent one and indexes past the
    // table leave the screen as it is.
    std::array<std::array<std::uint8_t, 4>, 256> pixelOf{};
    std::array<bool, 256> drawn{};
    for (int i = 0; i < std::min(colours->ColorCount, 256); ++i) {
      if (i == transparent) continue;
      const GifColorType c = colours->Colors[i];
      pixelOf[static_cast<std::size_t>(i)] = Color::NRGBA(c.Red, c.Green, c.Blue, 255).Store();
      drawn[static_cast<std::size_t>(i)] = true;
    }
    const std::int64_t cols = std::clamp<std::int64_t>(w - d.Left, 0, fw);
    for (std::size_t k = 0; k < order.size(); ++k) {
      const std::int64_t y = d.Top + order[k];
      if (y >= h || cols == 0) continue;
      const GifPixelType* row = indexes.data() + k * static_cast<std::size_t>(fw);
      std::uint8_t* dst = img->Pix() + img->PixOffset(d.Left, y);
      for (std::int64_t x = 0; x < cols; ++x, dst += 4) {
        const GifPixelType i = row[x];
        if (drawn[i]) std::memcpy(dst, pixelOf[i].data(), 4);
      }
    }
    return img;
  }
}

// 8-bit straight RGBA pixels, n of them at p, made premultiplied in place.
// An opaque pixel is its own premultiplied form.
void premultiply(std::uint8_t* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    if (p[3] == 255) continue;
    const auto q = Color::NRGBA(p[0], p[1], p[2], p[3]).Store();
    std::copy(q.begin(), q.end(), p);
  }
}

// PNG through libpng. libpng reports errors by longjmp back to a setjmp:
// the two functions that arm it hold no object with a destructor, and the
// message lands in the reader's fixed buffer.
struct pngReader {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
  char message[200] = "";
};

void pngRead(png_structp p, png_bytep out, std::size_t n) {
  auto* r = static_cast<pngReader*>(png_get_io_ptr(p));
  if (n > r->bytes.size() - r->pos) png_error(p, "unexpected end of file");
  std::memcpy(out, r->bytes.data() + r->pos, n);
  r->pos += n;
}

[[noreturn]] void pngFail(png_structp p, png_const_charp message) {
  auto* r = static_cast<pngReader*>(png_get_error_ptr(p));
  std::snprintf(r->message, sizeof r->message, "%s", message);
  png_longjmp(p, 1);
}

void pngWarn(png_structp, png_const_charp) {}

struct pngHeader {
  png_uint_32 w = 0, h = 0;
  bool alpha = false;  // an alpha channel or a transparency chunk
};

// Reads the chunks up to the pixels; false on an error.
bool pngReadHeader(png_structp p, png_infop info, pngHeader& out) {
  if (setjmp(png_jmpbuf(p)) != 0) return false;
  png_read_info(p, info);
  out.w = png_get_image_width(p, info);
  out.h = png_get_image_height(p, info);
  const int type = png_get_color_type(p, info);
  out.alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(p, info, PNG_INFO_tRNS) != 0;
  return true;
}

// Reads every row, as 8-bit straight RGBA, to rows[y]; false on an error.
bool pngReadRows(png_structp p, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(p)) != 0) return false;
  png_set_strip_16(p);  // the high byte of 16-bit samples
  png_set_expand(p);    // palette to RGB, 1, 2 and 4-bit grey to 8, transparency to alpha
  png_set_gray_to_rgb(p);
  png_set_add_alpha(p, 0xff, PNG_FILLER_AFTER);  // opaque where no alpha came
  png_set_interlace_handling(p);
  png_read_update_info(p, info);
  png_read_image(p, rows);
  return true;
}

// The samples come as stored: no gamma correction. As the earlier decoder
// did, checksums (chunk CRCs, the zlib stream's Adler-32) are not checked and
// the file may end after its pixels: every file that loaded still loads, to
// the same pixels.
Result<ImagePtr> decodePng(std::span<const std::uint8_t> bytes) {
  // The header's size, big-endian in the first chunk: refused when too large
  // even if the rest of the file is missing.
  if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
    const auto be32 = [&](std::size_t at) {
      return std::int64_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 |
             bytes[at + 3];
    };
    const std::int64_t w = be32(16), h = be32(20);
    // Each side first: two sides near 2^32 would overflow their product.
    if (w > maxImagePixels || h > maxImagePixels || w * h > maxImagePixels) return tooLarge(w, h);
  }
  pngReader r{bytes};
  png_structp p = png_create_read_struct(PNG_LIBPNG_VER_STRING, &r, pngFail, pngWarn);
  if (p == nullptr) throw std::bad_alloc();
  png_infop info = png_create_info_struct(p);
  struct destroyer {
    png_structp p;
    png_infop info;
    ~destroyer() { png_destroy_read_struct(&p, &info, nullptr); }
  } destroyAtEnd{p, info};
  if (info == nullptr) throw std::bad_alloc();
  png_set_read_fn(p, &r, pngRead);
  png_set_crc_action(p, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
  png_set_option(p, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
  png_set_benign_errors(p, 1);
  const auto failed = [&r] { return Fail(std::string("image decode failed: ") + r.message); };

  pngHeader hdr;
  if (!pngReadHeader(p, info, hdr)) return failed();
  const std::int64_t w = hdr.w, h = hdr.h;
  if (w * h > maxImagePixels) return tooLarge(w, h);
  auto img = std::make_shared<Image>(w, h);
  std::vector<png_bytep> rows(static_cast<std::size_t>(h));
  for (std::int64_t y = 0; y < h; ++y) {
    rows[static_cast<std::size_t>(y)] = img->Pix() + img->PixOffset(0, y);
  }
  if (!pngReadRows(p, info, rows.data())) return failed();
  if (hdr.alpha) premultiply(img->Pix(), static_cast<std::size_t>(w * h));
  return img;
}

// Decodes to straight 8-bit RGBA and converts to premultiplied.
Result<ImagePtr> decode(format f, std::span<const std::uint8_t> bytes) {
  if (auto ok = checkSignature(f, bytes); !ok) return std::unexpected(ok.error());
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Fail("image file too large");
  }
  if (f == format::gif) return decodeGif(bytes);
  if (f == format::png) return decodePng(bytes);
  int w = 0, h = 0, n = 0;
  // The decoder sets aside the whole picture as its header states, before it
  // reads a pixel: a few damaged header bytes could ask for gigabytes. Sizes
  // beyond any picture this engine draws are refused first.
  if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n) != 0 &&
      static_cast<std::int64_t>(w) * h > maxImagePixels) {
    return tooLarge(w, h);
  }
  stbi_uc* px = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
  if (px == nullptr) return Fail(std::string("image decode failed: ") + stbi_failure_reason());
  auto img = std::make_shared<Image>(w, h);
  for (int y = 0; y < h; ++y) {
    const stbi_uc* src = px + static_cast<std::size_t>(y) * w * 4;
    std::uint8_t* dst = img->Pix() + img->PixOffset(0, y);
    std::copy(src, src + static_cast<std::size_t>(w) * 4, dst);
    premultiply(dst, static_cast<std::size_t>(w));
  }
  stbi_image_free(px);
  return img;
}

Result<fileutil::Bytes> readAll(const std::string& path) {
  auto f = fileutil::Open(path);
  if (!f) return std::unexpected(f.error());
  fileutil::Bytes bytes;
  char chunk[16384];
  while ((*f)->read(chunk, sizeof chunk) || (*f)->gcount() > 0) {
    bytes.insert(bytes.end(), chunk, chunk + (*f)->gcount());
  }
  if (auto closed = (*f)->Close(); !closed) dlog::Error(closed.error());
  return bytes;
}

// Decimal digits only, saturating at the largest int64.
std::int64_t parseDecimal(std::string_view s) {
  std::int64_t v = 0;
  constexpr std::int64_t maxV = std::numeric_limits<std::int64_t>::max();
  for (char c : s) {
    const int d = c - '0';
    if (v > (maxV - d) / 10) return maxV;
    v = v * 10 + d;
  }
  return v;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// "^\d+$"
bool regexpSingleNumber(std::string_view s) {
  return allDigits(s);
}

// "^\d+x\d+$"
bool regexpTwoNumbers(std::string_view s) {
  const auto x = s.find('x');
  return x != std::string_view::npos && allDigits(s.substr(0, x)) && allDigits(s.substr(x + 1));
}

std::pair<std::int64_t, std::int64_t> splitTwoNumbers(std::string_view s) {
  const auto x = s.find('x');
  const std::string_view a = s.substr(0, x), b = s.substr(x + 1);
  dlog::Verb("Extracted dimensions: ", a, b);
  return {parseDecimal(a), parseDecimal(b)};
}

std::shared_ptr<const Sheet> cachedSheet(const std::string& fileName) {
  std::lock_guard lk(cache().loadLock);
  auto it = cache().loadedSheets.find(fileName);
  return it == cache().loadedSheets.end() ? nullptr : it->second;
}

ImagePtr cachedImage(const std::string& fileName) {
  std::lock_guard lk(cache().loadLock);
  auto it = cache().loadedImages.find(fileName);
  return it == cache().loadedImages.end() ? nullptr : it->second;
}

}  // namespace

const std::string& ImageDir() {
  return dir;
}

Result<ImagePtr> decodeImage(const std::string& fileName, std::span<const std::uint8_t> bytes) {
  const auto f = formatOf(fileName);
  if (!f) return Fail("No image decoder for file ending of " + fileName);
  return decode(*f, bytes);
}

Result<ImagePtr> loadImage(const std::string& directory, const std::string& fileName) {
  std::lock_guard lk(cache().loadLock);
  if (auto it = cache().loadedImages.find(fileName); it != cache().loadedImages.end()) {
    return it->second;
  }
  const auto f = formatOf(fileName);
  if (!f) return Fail("No image decoder for file ending of " + fileName);
  auto bytes = readAll(joinPath(directory, fileName));
  if (!bytes) return std::unexpected(bytes.error());
  auto img = decode(*f, *bytes);
  if (!img) return img;
  cache().loadedImages.emplace(fileName, *img);
  dlog::Verb("Loaded filename: ", fileName);
  return img;
}

std::shared_ptr<Sprite> LoadSprite(const std::string& fileName) {
  auto img = loadImage(dir, fileName);
  if (!img) {
    dlog::Error(fmt::format("{}: {}", fileName, img.error().Text()));
    return nullptr;
  }
  return NewSprite(0, 0, *img);
}

Image subImage(const Image& img, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h) {
  Image out(w, h);
  const Rect want{x, y, x + out.Bounds().MaxX, y + out.Bounds().MaxY};
  const Rect src = want.Intersect(img.Bounds());
  if (src.Empty()) return out;
  const std::size_t rowBytes = static_cast<std::size_t>(src.Dx()) * 4;
  for (std::int64_t sy = src.MinY; sy < src.MaxY; ++sy) {
    std::memcpy(out.Pix() + out.PixOffset(src.MinX - x, sy - y),
                img.Pix() + img.PixOffset(src.MinX, sy), rowBytes);
  }
  return out;
}

Result<std::shared_ptr<const Sheet>> LoadSheet(const std::string& directory,
                                               const std::string& fileName, std::int64_t w,
                                               std::int64_t h, std::int64_t pad) {
  ImagePtr img = cachedImage(fileName);
  if (!img) {
    dlog::Verb("Missing file in loaded images: ", fileName);
    auto loaded = loadImage(directory, fileName);
    if (!loaded) return std::unexpected(loaded.error());
    img = *loaded;
  }
  if (auto s = cachedSheet(fileName)) return s;

  dlog::Verb("Loading sheet: ", fileName);
  const std::int64_t W = img->Bounds().MaxX, H = img->Bounds().MaxY;
  bool valid = w >= 1 && h >= 1;
  std::int64_t columns = 0, rows = 0;
  if (valid) {
    columns = W / w;
    rows = H / h;
    const std::int64_t padW = pad != 0 ? (W % w) / pad : columns - 1;
    const std::int64_t padH = pad != 0 ? (H % h) / pad : rows - 1;
    valid = columns >= 1 && rows >= 1 && padW == columns - 1 && padH == rows - 1;
  }
  if (!valid) {
    dlog::Error("Bad dimensions given to load sheet");
    return Fail("Bad dimensions given to load sheet");
  }

  auto sheet = std::make_shared<Sheet>(static_cast<std::size_t>(columns));
  for (std::int64_t i = 0; i < columns; ++i) {
    auto& col = (*sheet)[static_cast<std::size_t>(i)];
    col.reserve(static_cast<std::size_t>(rows));
    for (std::int64_t j = 0; j < rows; ++j) {
      col.push_back(std::make_shared<Image>(subImage(*img, i * (w + pad), j * (h + pad), w, h)));
    }
  }
  dlog::Verb("Loaded sheet into map");
  std::lock_guard lk(cache().loadLock);
  // A cut made meanwhile by another task stays; this one is dropped.
  return cache().loadedSheets.emplace(fileName, std::move(sheet)).first->second;
}

std::size_t SpriteSheet::Rows(std::int64_t col) const {
  if (col < 0 || static_cast<std::size_t>(col) >= cols_.size()) return 0;
  return cols_[static_cast<std::size_t>(col)].size();
}

std::shared_ptr<Sprite> SpriteSheet::At(std::int64_t col, std::int64_t row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= Rows(col)) {
    dlog::Error("Sheet has no frame at column ", col, " row ", row);
    return nullptr;
  }
  return cols_[static_cast<std::size_t>(col)][static_cast<std::size_t>(row)];
}

SpriteSheet GetSheet(const std::string& fileName) {
  dlog::Verb("Sheet cache lookup: ", fileName, cachedSheet(fileName) != nullptr);
  auto sheet = LoadSheet(dir, fileName, 0, 0, 0);
  if (!sheet) {
    dlog::Error("No sheet was cut for ", fileName);
    return SpriteSheet();
  }
  std::vector<std::vector<std::shared_ptr<Sprite>>> cols;
  cols.reserve((*sheet)->size());
  for (const auto& col : **sheet) {
    auto& out = cols.emplace_back();
    out.reserve(col.size());
    for (const ImagePtr& frame : col) out.push_back(NewSprite(0, 0, frame));
  }
  return SpriteSheet(std::move(cols));
}

Result<std::shared_ptr<Sprite>> ParseSubSprite(const std::string& fileName, std::int64_t x,
                                               std::int64_t y, std::int64_t w, std::int64_t h,
                                               std::int64_t pad) {
  auto sheet = LoadSheet(dir, fileName, w, h, pad);
  if (!sheet) return std::unexpected(sheet.error());
  const Sheet& s = **sheet;
  if (x < 0 || y < 0 || static_cast<std::size_t>(x) >= s.size() ||
      static_cast<std::size_t>(y) >= s[static_cast<std::size_t>(x)].size()) {
    return Fail("Sub sprite outside the sheet " + fileName);
  }
  return NewSprite(0, 0, s[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]);
}

Result<void> BatchLoad(const std::string& baseFolder) {
  auto entries = fileutil::ReadDir(baseFolder);
  if (!entries) {
    dlog::Error(entries.error());
    return std::unexpected(entries.error());
  }

  std::unordered_map<std::string, std::string> aliases;
  if (auto aliasFile = fileutil::ReadFile(joinPath(baseFolder, "alias.json"))) {
    nlohmann::json parsed;
    try {
      parsed = nlohmann::json::parse(aliasFile->begin(), aliasFile->end());
    } catch (const nlohmann::json::exception& e) {
      dlog::Error("Alias file unparseable: ", e.what());
    }
    if (!parsed.is_null() && !parsed.is_object()) {
      dlog::Error("Alias file unparseable: ", "not a JSON object");
    } else if (parsed.is_object()) {
      for (const auto& [k, v] : parsed.items()) {
        if (v.is_string()) aliases.emplace(k, v.get<std::string>());
      }
    }
  }

  for (std::size_t i = 0; i < entries->size(); ++i) {
    const fileutil::FileInfo& folder = (*entries)[i];
    dlog::Verb("folder ", i, folder.Name());
    if (!folder.IsDir()) {
      dlog::Verb("Not Folder");
      continue;
    }
    const std::string& name = folder.Name();
    std::int64_t w = 0, h = 0;
    if (name == "raw") {
      // whole images
    } else if (regexpTwoNumbers(name)) {
      std::tie(w, h) = splitTwoNumbers(name);
    } else if (regexpSingleNumber(name)) {
      w = h = parseDecimal(name);
    } else {
      auto alias = aliases.find(name);
      if (alias == aliases.end()) return Fail("Alias name not found in alias file");
      if (regexpTwoNumbers(alias->second)) {
        std::tie(w, h) = splitTwoNumbers(alias->second);
      } else if (regexpSingleNumber(alias->second)) {
        w = h = parseDecimal(alias->second);
      } else {
        return Fail("Alias value not parseable as a frame width and height pair");
      }
    }

    auto files = fileutil::ReadDir(joinPath(baseFolder, name));
    if (!files) continue;
    for (const fileutil::FileInfo& file : *files) {
      if (file.IsDir()) continue;
      if (!endsWith(file.Name(), ".png")) {
        dlog::Error("Unsupported file ending for batchLoad: ", file.Name());
        continue;
      }
      dlog::Verb("loading file ", file.Name());
      const std::string key = joinPath(name, file.Name());
      auto img = loadImage(baseFolder, key);
      if (!img) {
        // A damaged file is skipped; the log names it.
        dlog::Error(fmt::format("{}: {}", key, img.error().Text()));
        continue;
      }
      const std::int64_t W = (*img)->Bounds().MaxX, H = (*img)->Bounds().MaxY;
      dlog::Verb("buffer: ", W, H, " frame: ", w, h);
      if (w == 0 || h == 0) continue;
      if (W < w || H < h) {
        dlog::Error("File ", file.Name(), " in folder", name,
                    " is too small for these folder dimensions");
        return Fail("File in folder is too small for these folder dimensions");
      }
      if (w != W || h != H) {
        dlog::Verb("Loading as sprite sheet");
        if (auto s = LoadSheet(baseFolder, key, w, h, defaultPad); !s) dlog::Error(s.error());
      }
    }
  }
  return {};
}

}  // namespace vorn::render
