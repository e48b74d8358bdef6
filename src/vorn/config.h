// The engine's configuration: one JSON file ("vorn.config") merged over
// built-in defaults.
//
//   if (auto err = vorn::LoadConf("vorn.config"); !err) { print and exit }
//   ...
//   vorn::initConf();          // at the start of Init
//   vorn::conf.Screen.Width;   // the merged value
//
// SetupConfig holds what the file gave (zero or empty where it gave nothing);
// conf holds the defaults until initConf merges SetupConfig into it. Both are
// written on the main thread before any engine task starts and only read
// afterwards.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

#include "vorn/vornerr/error.h"

namespace vorn {

struct Assets {
  std::string AssetPath;  // "assetPath"
  std::string AudioPath;  // "audioPath"
  std::string ImagePath;  // "imagePath"
  std::string FontPath;   // "fontPath"
  std::string String() const;
};

struct Debug {
  std::string Filter;  // "filter"
  std::string Level;   // "level"
  std::string String() const;
};

struct Screen {
  std::int64_t Height = 0;  // "height"
  std::int64_t Width = 0;   // "width"
  std::int64_t Scale = 0;   // "scale"
  std::string String() const;
};

struct Font {
  std::string Hinting;  // "hinting"
  double Size = 0;      // "size"
  double DPI = 0;       // "dpi"
  std::string File;     // "file"
  std::string Color;    // "color"
  std::string String() const;
};

struct Config {
  vorn::Assets Assets;             // "assets"
  vorn::Debug Debug;               // "debug"
  vorn::Screen Screen;             // "screen"
  vorn::Font Font;                 // "font"
  std::int64_t FrameRate = 0;      // "frameRate"
  std::int64_t DrawFrameRate = 0;  // "drawFrameRate"
  std::string Language;            // "language"
  std::string Title;               // "title"
  bool BatchLoad = false;          // "batchLoad"
  bool GestureSupport = false;     // "gestureSupport"
  bool DisableKeyhold = false;     // "disableKeyHold"

  // Fields in order, groups in braces, single blanks between:
  // "{{assets/ audio/ images/ font/} { ERROR} {480 640 1} ...}".
  std::string String() const;
};

// The built-in defaults.
Config DefaultConfig();

// What the configuration file gave.
extern Config& SetupConfig;
// The defaults, then (after initConf) the merged configuration.
extern Config& conf;

// Opens path through fileutil::Open, decodes it into SetupConfig and closes
// it. A file that cannot be opened logs a warning and returns the open error;
// otherwise the whole SetupConfig is logged as an info line and the decoding
// error, if any, returned after the path ("vorn.config: <error>").
Result<void> LoadConf(const std::string& path);

// Decodes the first JSON value of in into SetupConfig. Keys match fields
// exactly first, then without regard to letter case; unknown keys are
// ignored; a missing key or a null leaves its field. Malformed JSON changes
// nothing; a value of the wrong type leaves its field, the rest is still
// decoded and the first such error is returned.
Result<void> LoadConfData(std::istream& in);

// Merges SetupConfig into conf: non-empty texts, positive integers (rates
// up to one billion per second) and non-zero sizes replace the defaults;
// the three switches are always copied. Logs the merged record as an error
// line, so it shows at every level but NONE.
void initConf();

}  // namespace vorn
