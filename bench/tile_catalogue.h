// Loads the packaged images and builds the tile catalogue once per process,
// for benchmarks that make tiles or levels.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <mutex>

#include "trelo/packaged/packaged.h"
#include "trelo/tile/catalogue.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/render/loader.h"

// A logLevel of 0 or more also sets the log level, so that generation's
// progress lines stay out of the figures; a failed image load ends the
// benchmark at once.
inline void loadTileCatalogue(std::int64_t logLevel = -1) {
  static std::once_flag once;
  std::call_once(once, [logLevel] {
    vorn::fileutil::BindataFn = trelo::packaged::Asset;
    vorn::fileutil::BindataDir = trelo::packaged::AssetDir;
    if (auto ok = vorn::render::BatchLoad(vorn::render::ImageDir()); !ok) std::abort();
    trelo::tile::InitTiles();
    if (logLevel >= 0) vorn::dlog::SetDebugLevel(logLevel);
  });
}
