// The image loader: image files of the image folder turned into RGBA images,
// single sprites, sprite sheets cut into equal frames, and the batch load that
// walks the image folder once at start.
//
//   render::BatchLoad("assets/images");
//   auto player = render::LoadSprite("raw/player.png");
//   auto tiles = render::GetSheet("tiles/floor.png");
//   if (auto t = tiles.At(2, 0)) render::Draw(t, 0);
//
// Every decoded image and every cut sheet is kept for the life of the process
// under the name the caller gave (relative to the folder it was loaded from;
// names are not normalised). Sprites made from the caches share their pixel
// buffers; cached images and sheets are never written after they are stored.
//
// Folder rules of the batch load: a sub-folder named "raw" holds whole
// images; one named "WxH" (say "32x16") or "N" (frames of N by N) holds
// images cut into frames of that size; any other name must be mapped to one
// of those forms by "alias.json" in the batch folder, a JSON object of texts.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "vorn/render/image.h"
#include "vorn/render/sprite.h"
#include "vorn/vornerr/error.h"

namespace vorn::render {

// The frames of one sprite sheet, indexed [column][row]. Each frame is an
// image of its own with its bounds at the origin.
using Sheet = std::vector<std::vector<ImagePtr>>;

// The most pixels an image file may hold (8192 by 8192); larger ones fail to
// load with "image too large: <width>x<height>".
inline constexpr std::int64_t maxImagePixels = std::int64_t{1} << 26;

// The padding the batch load cuts sheets with.
inline constexpr std::int64_t defaultPad = 0;

// The image folder: the working folder at start joined with assets/images.
const std::string& ImageDir();

// The cached image for fileName, or the file directory/fileName decoded
// (PNG, JPEG or GIF by the name's ending), converted to premultiplied RGBA and
// cached. Open and decode errors are returned unchanged; nothing is cached
// then. Loads are serialised, so a name is decoded at most once.
Result<ImagePtr> loadImage(const std::string& directory, const std::string& fileName);

// The bytes of fileName's file decoded by the decoder its ending chooses, as
// loadImage does, into premultiplied RGBA. Nothing is cached.
Result<ImagePtr> decodeImage(const std::string& fileName, std::span<const std::uint8_t> bytes);

// A new sprite at (0, 0) over the cached image of fileName (loaded from the
// image folder when needed); null, with the error logged, when it cannot be
// loaded.
std::shared_ptr<Sprite> LoadSprite(const std::string& fileName);

// fileName cut into frames of w by h pixels with pad pixels between
// neighbours, loading the image when it is not cached. The first cut of a
// name is kept and answered to every later call whatever its sizes. Fails
// with "Bad dimensions given to load sheet" when the sizes do not fit the
// image.
Result<std::shared_ptr<const Sheet>> LoadSheet(const std::string& directory,
                                               const std::string& fileName, std::int64_t w,
                                               std::int64_t h, std::int64_t pad);

// A sheet as new sprites, [column][row]: each sprite at (0, 0), layer 0, over
// the sheet's frame image (shared).
class SpriteSheet {
 public:
  SpriteSheet() = default;
  explicit SpriteSheet(std::vector<std::vector<std::shared_ptr<Sprite>>> cols)
      : cols_(std::move(cols)) {}

  bool Empty() const { return cols_.empty(); }
  std::size_t Columns() const { return cols_.size(); }
  // Rows of column col; 0 outside.
  std::size_t Rows(std::int64_t col) const;
  // The sprite in column col, row row; null, logged at error level, outside.
  std::shared_ptr<Sprite> At(std::int64_t col, std::int64_t row) const;
  const std::vector<std::vector<std::shared_ptr<Sprite>>>& Cols() const { return cols_; }

 private:
  std::vector<std::vector<std::shared_ptr<Sprite>>> cols_;
};

// The sheet cut earlier for fileName as new sprites. A name that was never
// cut gives an empty sheet and logs an error.
SpriteSheet GetSheet(const std::string& fileName);

// The frame in column x, row y of the sheet fileName cut into w by h frames
// with pad padding (from the image folder), as a new sprite over the frame's
// image. Fails when the sheet cannot be cut or the frame lies outside it.
Result<std::shared_ptr<Sprite>> ParseSubSprite(const std::string& fileName, std::int64_t x,
                                               std::int64_t y, std::int64_t w, std::int64_t h,
                                               std::int64_t pad);

// A new w by h image (origin (0, 0)) whose pixel (i, j) is img's pixel
// (x + i, y + j); outside img's bounds transparent. Pixels are copied.
Image subImage(const Image& img, std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h);

// Loads every image below baseFolder by the folder rules above, caching it
// under "<folder>/<file>" and cutting images larger than their folder's
// frame into sheets. Three errors end it at once: "Alias name not found in
// alias file", "Alias value not parseable as a frame width and height pair"
// and "File in folder is too small for these folder dimensions"; a base folder
// that cannot be listed returns its listing error.
Result<void> BatchLoad(const std::string& baseFolder);

}  // namespace vorn::render
