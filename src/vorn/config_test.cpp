/*
 * Tests how the configuration is decoded and merged. Each case empties SetupConfig, puts the
 * defaults in conf, decodes JSON text through LoadConfData and then runs initConf with standard
 * output captured, so the merged record it logs stays out of the test log. A table covers key
 * matching, type errors and which values replace defaults. Separate tests cover copying of the
 * switches, a failed decode that keeps earlier values, the logged record, and LoadConf on real
 * files in a temporary directory, including where its error texts point.
 */
#include "vorn/config.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "vorn/dlog/dlog.h"

namespace vorn {
namespace {

class ConfigTest : public testing::Test {
 protected:
  // Both records are globals that every test writes, so each test starts from an empty SetupConfig
  // and default conf.
  void SetUp() override {
    SetupConfig = {};
    conf = DefaultConfig();
  }
  // Restores ERROR because some tests raise the level to INFO or WARN.
  void TearDown() override { dlog::SetDebugLevel(dlog::ERROR); }

  // Decodes text and merges it over the defaults.
  Result<void> loadAndMerge(const std::string& text) {
    std::istringstream in(text);
    // The decode result is kept and returned; initConf itself reports nothing, and its logged
    // record is captured and thrown away.
    auto res = LoadConfData(in);
    testing::internal::CaptureStdout();
    initConf();
    testing::internal::GetCapturedStdout();
    return res;
  }
};

TEST_F(ConfigTest, DefaultsPrintAsRecord) {
  EXPECT_EQ(conf.String(),
            "{{assets/ audio/ images/ font/} { ERROR} {480 640 1} {none 12 72  white} 60 60 "
            "English Vorn Window false false false}");
  // An empty Config prints empty texts as nothing between blanks, so the four asset paths give "{
  // }" and the numbers print as 0.
  EXPECT_EQ(Config{}.String(), "{{   } { } {0 0 0} { 0 0  } 0 0   false false false}");
}

// wantError says whether the decode must fail; check runs on conf after the merge.
struct mergeCase {
  const char* name;
  const char* json;
  bool wantError;
  std::function<void(const Config&)> check;
};

TEST_F(ConfigTest, DecodeAndMergeTable) {
  const mergeCase cases[] = {
      {"empty object keeps defaults, switches off", "{}", false,
       [](const Config& c) {
         // "{}" leaves SetupConfig empty and the switches are copied as false, which equals the
         // defaults' switches, so the whole record matches.
         Config want = DefaultConfig();
         EXPECT_EQ(c.String(), want.String());
       }},
      {"width alone", R"({"screen":{"width":800}})", false,
       [](const Config& c) {
         EXPECT_EQ(c.Screen.Width, 800);
         EXPECT_EQ(c.Screen.Height, 480);
         EXPECT_EQ(c.Screen.Scale, 1);
       }},
      {"zero and empty keep defaults", R"({"frameRate":0,"font":{"size":0},"debug":{"level":""}})",
       false,
       [](const Config& c) {
         EXPECT_EQ(c.FrameRate, 60);
         EXPECT_EQ(c.Font.Size, 12);
         EXPECT_EQ(c.Debug.Level, "ERROR");
       }},
      {"negative scale, sizes and rates keep defaults",
       R"({"screen":{"width":-1,"height":-5,"scale":-2},"frameRate":-30,"drawFrameRate":-1})",
       false,
       [](const Config& c) {
         // None of these values is positive, so each keeps its default: width -1 leaves 640.
         EXPECT_EQ(c.Screen.Width, 640);
         EXPECT_EQ(c.Screen.Height, 480);
         EXPECT_EQ(c.Screen.Scale, 1);
         EXPECT_EQ(c.FrameRate, 60);
         EXPECT_EQ(c.DrawFrameRate, 60);
       }},
      {"rates above a billion keep defaults",
       R"({"frameRate":1000000001,"drawFrameRate":1000000000})", false,
       [](const Config& c) {
         // 1000000001 is past the one-billion limit and keeps 60, while exactly 1000000000
         // replaces the default, so the bound is inclusive.
         EXPECT_EQ(c.FrameRate, 60);
         EXPECT_EQ(c.DrawFrameRate, 1000000000);
       }},
      {"batchLoad true", R"({"batchLoad":true})", false,
       [](const Config& c) { EXPECT_TRUE(c.BatchLoad); }},
      {"lower-case key", R"({"framerate":30})", false,
       [](const Config& c) { EXPECT_EQ(c.FrameRate, 30); }},
      {"capitalised key", R"({"FrameRate":25})", false,
       [](const Config& c) { EXPECT_EQ(c.FrameRate, 25); }},
      {"case-insensitive nested keys", R"({"SCREEN":{"Height":600},"Assets":{"IMAGEPATH":"img/"}})",
       false,
       [](const Config& c) {
         EXPECT_EQ(c.Screen.Height, 600);
         EXPECT_EQ(c.Assets.ImagePath, "img/");
       }},
      {"a later folded key overrides an exact one", R"({"frameRate":20,"FRAMERATE":40})", false,
       [](const Config& c) { EXPECT_EQ(c.FrameRate, 40); }},
      {"unknown keys ignored", R"({"nope":1,"screen":{"depth":3},"title":"T"})", false,
       [](const Config& c) { EXPECT_EQ(c.Title, "T"); }},
      {"null leaves the field", R"({"title":null,"screen":null})", false,
       [](const Config& c) {
         EXPECT_EQ(c.Title, "Vorn Window");
         EXPECT_EQ(c.Screen.Width, 640);
       }},
      {"fraction for an integer, rest decoded", R"({"frameRate":30.5,"title":"X"})", true,
       [](const Config& c) {
         // 30.5 is no integer, so SetupConfig.FrameRate stays 0 and the merge keeps 60; the title
         // after it is still decoded.
         EXPECT_EQ(c.FrameRate, 60);
         EXPECT_EQ(c.Title, "X");
       }},
      {"exponent for an integer", R"({"drawFrameRate":3e1})", true,
       [](const Config& c) { EXPECT_EQ(c.DrawFrameRate, 60); }},
      {"integer too large", R"({"frameRate":9223372036854775808})", true,
       [](const Config& c) { EXPECT_EQ(c.FrameRate, 60); }},
      {"text for a number", R"({"screen":{"width":"800","height":500}})", true,
       [](const Config& c) {
         EXPECT_EQ(c.Screen.Width, 640);
         EXPECT_EQ(c.Screen.Height, 500);
       }},
      {"number for a boolean", R"({"batchLoad":1,"gestureSupport":true})", true,
       [](const Config& c) {
         EXPECT_FALSE(c.BatchLoad);
         EXPECT_TRUE(c.GestureSupport);
       }},
      {"number for a group", R"({"screen":5,"language":"German"})", true,
       [](const Config& c) {
         EXPECT_EQ(c.Screen.Width, 640);
         EXPECT_EQ(c.Language, "German");
       }},
      {"integer accepted for a float", R"({"font":{"size":14,"dpi":96.5}})", false,
       [](const Config& c) {
         // A JSON integer is accepted for a double field, so 14 becomes 14.0.
         EXPECT_EQ(c.Font.Size, 14);
         EXPECT_EQ(c.Font.DPI, 96.5);
       }},
      {"only the first value is read", R"({"title":"first"} {"title":"second"} garbage)", false,
       [](const Config& c) { EXPECT_EQ(c.Title, "first"); }},
      {"malformed JSON decodes nothing", R"({"title":"X", "frameRate": })", true,
       [](const Config& c) { EXPECT_EQ(c.Title, "Vorn Window"); }},
      {"top-level non-object", "[1,2]", true,
       [](const Config& c) { EXPECT_EQ(c.String(), DefaultConfig().String()); }},
  };
  // Resets both records for every case, since SetUp runs only once for the whole table.
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.name);
    SetupConfig = {};
    conf = DefaultConfig();
    auto res = loadAndMerge(tc.json);
    // On a mismatch the error text, if any, is shown.
    EXPECT_EQ(!res.has_value(), tc.wantError) << (res ? "" : res.error().Text());
    tc.check(conf);
  }
}

TEST_F(ConfigTest, BooleansAlwaysCopied) {
  // conf starts with all three switches on; the file sets only disableKeyHold, so the merge copies
  // false over the other two.
  conf.BatchLoad = conf.GestureSupport = conf.DisableKeyhold = true;
  ASSERT_TRUE(loadAndMerge(R"({"disableKeyHold":true})"));
  EXPECT_FALSE(conf.BatchLoad);
  EXPECT_FALSE(conf.GestureSupport);
  EXPECT_TRUE(conf.DisableKeyhold);
}

TEST_F(ConfigTest, MalformedKeepsEarlierDecode) {
  std::istringstream first(R"({"title":"kept"})");
  ASSERT_TRUE(LoadConfData(first));
  std::istringstream bad(R"({"title":"lost",)");
  // The second text is malformed, so it decodes nothing and the first decode's title stays.
  EXPECT_FALSE(LoadConfData(bad));
  EXPECT_EQ(SetupConfig.Title, "kept");
}

TEST_F(ConfigTest, MergedRecordLoggedAsError) {
  std::istringstream in(R"({"title":"Game"})");
  ASSERT_TRUE(LoadConfData(in));
  testing::internal::CaptureStdout();
  initConf();
  const std::string out = testing::internal::GetCapturedStdout();
  // In the captured output the record is followed by a blank and a line feed.
  EXPECT_NE(out.find("{{assets/ audio/ images/ font/} { ERROR} {480 640 1} {none 12 72  white} "
                     "60 60 English Game false false false} \n"),
            std::string::npos)
      << out;
}

class LoadConfTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    // The process id keeps concurrent test processes apart in the shared temporary directory.
    dir_ = std::filesystem::temp_directory_path() / ("config_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    std::filesystem::remove_all(dir_);
    ConfigTest::TearDown();
  }
  std::filesystem::path dir_;
};

TEST_F(LoadConfTest, FileDecodedAndLogged) {
  // The fraction for frameRate makes LoadConf fail, yet the title is decoded and appears in the
  // info line that logs SetupConfig.
  std::ofstream(dir_ / "vorn.config") << R"({"title":"From File","frameRate":30.5})";
  dlog::SetDebugLevel(dlog::INFO);
  testing::internal::CaptureStdout();
  auto res = LoadConf((dir_ / "vorn.config").string());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(res);
  EXPECT_EQ(SetupConfig.Title, "From File");
  EXPECT_NE(out.find("From File"), std::string::npos) << out;
}

TEST_F(LoadConfTest, DamagedFileKeepsDefaultsAndSaysWhere) {
  struct Case {
    std::string bytes;
    std::vector<std::string> named;  // in the error besides the file's path
  };
  // Each damaged file must fail with its path and ": " first, name the position or the offending
  // key and value, and leave a merge equal to the defaults. The explicit length 16 keeps the NUL
  // byte inside the title; it is character 12, where the error points.
  const std::vector<Case> cases = {
      {"{\"title\":\"X\",\"screen\":{\"width\":80", {"line 1, column 34"}},
      {std::string("{\"title\":\"a\0b\"}", 16), {"line 1, column 12"}},
      {"{\"screen\":{\"width\":\"wide\"}}", {"\"width\"", "\"wide\""}},
      {"{\"frameRate\":1e999}", {"1e999"}},
      {"\xff\xfe{}", {"line 1, column 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    SetupConfig = Config();
    conf = DefaultConfig();
    // Binary mode writes the bytes as they are, the NUL included.
    std::ofstream(dir_ / "vorn.config", std::ios::binary) << c.bytes;
    auto res = LoadConf((dir_ / "vorn.config").string());
    ASSERT_FALSE(res);
    EXPECT_TRUE(res.error().Text().starts_with((dir_ / "vorn.config").string() + ": "))
        << res.error().Text();
    for (const auto& n : c.named) {
      EXPECT_NE(res.error().Text().find(n), std::string::npos) << res.error().Text();
    }
    initConf();
    EXPECT_EQ(conf.String(), DefaultConfig().String());
  }
}

TEST_F(LoadConfTest, MissingFileWarnsAndKeepsSetupEmpty) {
  dlog::SetDebugLevel(dlog::WARN);
  testing::internal::CaptureStdout();
  auto res = LoadConf((dir_ / "absent.config").string());
  const std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(res);
  // The warning printed to standard output carries the same text as the returned error.
  EXPECT_NE(out.find(res.error().Text()), std::string::npos) << out;
  EXPECT_EQ(SetupConfig.String(), Config{}.String());
}

}  // namespace
}  // namespace vorn
