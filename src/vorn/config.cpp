/*
 * Holds two process-wide configurations: SetupConfig receives what a JSON document holds, and conf
 * starts as DefaultConfig and takes SetupConfig's usable values in initConf. LoadConf opens a file
 * and hands it to LoadConfData. LoadConfData decodes through a table built over SetupConfig's
 * members, one setter per key, with nested groups for objects. Decoding keeps only the first type
 * error but goes on storing the other fields. initConf reads SetupConfig when it runs, so values
 * loaded afterwards do not reach conf.
 */
#include "vorn/config.h"

#include <fmt/format.h>

#include <cctype>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string_view>
#include <vector>

#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"

namespace vorn {

// Never destroyed: tasks may still read them while the process exits.
Config& SetupConfig = *new Config;
// Code that reads conf before initConf runs sees the defaults.
Config& conf = *new Config(DefaultConfig());

Config DefaultConfig() {
  Config c;
  c.Assets = {"assets/", "audio/", "images/", "font/"};
  c.Debug = {"", "ERROR"};
  c.Screen = {480, 640, 1};
  c.Font = {"none", 12, 72, "", "white"};
  c.FrameRate = 60;
  c.DrawFrameRate = 60;
  c.Language = "English";
  c.Title = "Vorn Window";
  return c;
}

std::string Assets::String() const {
  // Doubled braces print as literal braces, giving "{assets/ audio/ images/ font/}".
  return fmt::format("{{{} {} {} {}}}", AssetPath, AudioPath, ImagePath, FontPath);
}
std::string Debug::String() const {
  return fmt::format("{{{} {}}}", Filter, Level);
}
std::string Screen::String() const {
  return fmt::format("{{{} {} {}}}", Height, Width, Scale);
}
std::string Font::String() const {
  return fmt::format("{{{} {} {} {} {}}}", Hinting, Size, DPI, File, Color);
}
std::string Config::String() const {
  return fmt::format("{{{} {} {} {} {} {} {} {} {} {} {}}}", Assets.String(), Debug.String(),
                     Screen.String(), Font.String(), FrameRate, DrawFrameRate, Language, Title,
                     BatchLoad, GestureSupport, DisableKeyhold);
}

namespace {

using Json = nlohmann::ordered_json;

// Remembers the first type error of a decode.
struct decodeState {
  std::string firstError;
  void fail(std::string_view key, const Json& v, std::string_view want) {
    // Only the first failure is kept, for example: cannot decode string "x" into "height" of type
    // int64.
    if (firstError.empty()) {
      firstError = fmt::format("cannot decode {} {} into \"{}\" of type {}", v.type_name(),
                               v.dump(), key, want);
    }
  }
};

// One field of an object: its key and how a JSON value is stored into it.
struct field {
  std::string_view key;
  std::function<void(const Json&, decodeState&)> set;
};

// Compares byte by byte with ASCII case folding, after the lengths have matched.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// An exact key wins over a folded one, and "FrameRate" reaches frameRate by folding. Keys with no
// field are ignored.
const field* findField(const std::vector<field>& fields, std::string_view key) {
  for (const auto& f : fields) {
    if (f.key == key) return &f;
  }
  for (const auto& f : fields) {
    if (equalFold(f.key, key)) return &f;
  }
  return nullptr;
}

void decodeObject(const std::vector<field>& fields, std::string_view name, const Json& v,
                  decodeState& st) {
  // A null object leaves every field as it was, which includes a document that is only null.
  if (v.is_null()) return;
  if (!v.is_object()) {
    st.fail(name, v, "object");
    return;
  }
  for (const auto& [key, value] : v.items()) {
    const field* f = findField(fields, key);
    // A null value is skipped, so the field keeps its earlier value.
    if (f && !value.is_null()) f->set(value, st);
  }
}

field text(std::string_view key, std::string& out) {
  // out is captured by reference, so the Config must outlive the table, which LoadConfData uses
  // right away.
  return {key, [key, &out](const Json& v, decodeState& st) {
            if (v.is_string()) {
              out = v.get<std::string>();
            } else {
              st.fail(key, v, "text");
            }
          }};
}

field integer(std::string_view key, std::int64_t& out) {
  return {key, [key, &out](const Json& v, decodeState& st) {
            // Only whole JSON integers pass, so 60.0 fails. Unsigned values above the int64
            // maximum fail instead of wrapping.
            if (v.is_number_integer() &&
                !(v.is_number_unsigned() &&
                  v.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())) {
              out = v.get<std::int64_t>();
            } else {
              st.fail(key, v, "int64");
            }
          }};
}

field real(std::string_view key, double& out) {
  return {key, [key, &out](const Json& v, decodeState& st) {
            // Integers are accepted as well and converted to double.
            if (v.is_number()) {
              out = v.get<double>();
            } else {
              st.fail(key, v, "float64");
            }
          }};
}

field boolean(std::string_view key, bool& out) {
  return {key, [key, &out](const Json& v, decodeState& st) {
            if (v.is_boolean()) {
              out = v.get<bool>();
            } else {
              st.fail(key, v, "bool");
            }
          }};
}

field group(std::string_view key, std::vector<field> fields) {
  return {key, [key, fields = std::move(fields)](const Json& v, decodeState& st) {
            // The group's key names the object in error messages.
            decodeObject(fields, key, v, st);
          }};
}

// The keys are the JSON names, and "disableKeyHold" fills DisableKeyhold.
std::vector<field> configFields(Config& c) {
  return {
      group("assets", {text("assetPath", c.Assets.AssetPath), text("audioPath", c.Assets.AudioPath),
                       text("imagePath", c.Assets.ImagePath), text("fontPath", c.Assets.FontPath)}),
      group("debug", {text("filter", c.Debug.Filter), text("level", c.Debug.Level)}),
      group("screen", {integer("height", c.Screen.Height), integer("width", c.Screen.Width),
                       integer("scale", c.Screen.Scale)}),
      group("font",
            {text("hinting", c.Font.Hinting), real("size", c.Font.Size), real("dpi", c.Font.DPI),
             text("file", c.Font.File), text("color", c.Font.Color)}),
      integer("frameRate", c.FrameRate),
      integer("drawFrameRate", c.DrawFrameRate),
      text("language", c.Language),
      text("title", c.Title),
      boolean("batchLoad", c.BatchLoad),
      boolean("gestureSupport", c.GestureSupport),
      boolean("disableKeyHold", c.DisableKeyhold),
  };
}

// Rates above this leave no whole nanosecond per frame.
constexpr std::int64_t maxRate = 1'000'000'000;

}  // namespace

Result<void> LoadConfData(std::istream& in) {
  Json doc;
  try {
    // Reading from a stream stops after the first value; what follows is
    // never looked at.
    in >> doc;
  } catch (const Json::exception& e) {
    // A parse error returns before any field of SetupConfig is touched.
    return Fail(e.what());
  }
  decodeState st;
  // The decode writes straight into SetupConfig, so after a type error the fields decoded before
  // and after it are still stored.
  decodeObject(configFields(SetupConfig), "config", doc, st);
  if (!st.firstError.empty()) return Fail(st.firstError);
  return {};
}

Result<void> LoadConf(const std::string& path) {
  auto file = fileutil::Open(path);
  if (!file) {
    // The open error is logged and returned without the path added.
    dlog::Warn(file.error());
    return std::unexpected(file.error());
  }
  auto res = LoadConfData(**file);
  // Closing a read-only file cannot lose data; the decode result is what matters.
  (void)(*file)->Close();
  // SetupConfig is logged even when the decode failed.
  dlog::Info{SetupConfig};
  // The game prints this and ends: the message names the file it read.
  if (!res) return Fail(fmt::format("{}: {}", path, res.error().Text()));
  return res;
}

void initConf() {
  const Config& s = SetupConfig;
  // Empty text keeps conf's current value.
  auto takeText = [](std::string& dst, const std::string& src) {
    if (!src.empty()) dst = src;
  };
  // Sizes, scale and rates must be positive to give a usable window and tick
  // period; anything else keeps the default.
  auto takePositive = [](std::int64_t& dst, std::int64_t src, std::int64_t max) {
    // A rate of 0, -5 or 2'000'000'000 keeps 60. Screen values have no upper bound.
    if (src > 0 && src <= max) dst = src;
  };
  auto takeReal = [](double& dst, double src) {
    // Only zero keeps the default. Any other value, negative ones included, is taken.
    if (src != 0) dst = src;
  };
  constexpr auto anyInt = std::numeric_limits<std::int64_t>::max();

  takeText(conf.Assets.AssetPath, s.Assets.AssetPath);
  takeText(conf.Assets.ImagePath, s.Assets.ImagePath);
  takeText(conf.Assets.AudioPath, s.Assets.AudioPath);
  takeText(conf.Assets.FontPath, s.Assets.FontPath);
  takeText(conf.Debug.Filter, s.Debug.Filter);
  takeText(conf.Debug.Level, s.Debug.Level);
  takeText(conf.Font.Hinting, s.Font.Hinting);
  takeText(conf.Font.File, s.Font.File);
  takeText(conf.Font.Color, s.Font.Color);
  takeText(conf.Language, s.Language);
  takeText(conf.Title, s.Title);

  takePositive(conf.Screen.Width, s.Screen.Width, anyInt);
  takePositive(conf.Screen.Height, s.Screen.Height, anyInt);
  takePositive(conf.Screen.Scale, s.Screen.Scale, anyInt);
  takePositive(conf.FrameRate, s.FrameRate, maxRate);
  takePositive(conf.DrawFrameRate, s.DrawFrameRate, maxRate);

  takeReal(conf.Font.Size, s.Font.Size);
  takeReal(conf.Font.DPI, s.Font.DPI);

  // The booleans are copied without a check, so conf always ends with SetupConfig's values.
  conf.BatchLoad = s.BatchLoad;
  conf.GestureSupport = s.GestureSupport;
  conf.DisableKeyhold = s.DisableKeyhold;

  dlog::Error{conf};
}

}  // namespace vorn
