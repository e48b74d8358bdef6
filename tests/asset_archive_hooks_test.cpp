// test-deps: trelo_packaged vorn_fileutil
//
// The game's archive plugged into the engine's file-access hooks, as the
// start-up does, answering the engine's file reads and folder listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "trelo/packaged/packaged.h"
#include "vorn/fileutil/fileutil.h"

namespace {

namespace fileutil = vorn::fileutil;

// The engine asks for files by paths under the working folder.
std::string underWd(const std::string& rel) {
  return (std::filesystem::current_path() / rel).string();
}

class ArchiveHooks : public ::testing::Test {
 protected:
  void SetUp() override {
    fileutil::BindataFn = trelo::packaged::Asset;
    fileutil::BindataDir = trelo::packaged::AssetDir;
  }
  void TearDown() override {
    fileutil::BindataFn = nullptr;
    fileutil::BindataDir = nullptr;
  }
};

TEST_F(ArchiveHooks, ReadFileAndReadDirAnswerFromTheArchive) {
  const auto font = fileutil::ReadFile(underWd("assets/font/luxisr.ttf"));
  ASSERT_TRUE(font.has_value()) << font.error().Text();
  EXPECT_EQ(*font, *trelo::packaged::Asset("assets/font/luxisr.ttf"));

  const auto missing = fileutil::ReadFile(underWd("assets/font/none.ttf"));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().Text(), "Asset assets/font/none.ttf not found");

  const auto root = fileutil::ReadDir(underWd("assets"));
  ASSERT_TRUE(root.has_value());
  std::vector<std::string> names;
  for (const auto& e : *root) {
    EXPECT_TRUE(e.IsDir()) << e.Name();
    names.push_back(e.Name());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"audio", "font", "images"}));

  const auto fonts = fileutil::ReadDir(underWd("assets/font"));
  ASSERT_TRUE(fonts.has_value());
  ASSERT_EQ(fonts->size(), 1u);
  EXPECT_EQ((*fonts)[0].Name(), "luxisr.ttf");
  EXPECT_FALSE((*fonts)[0].IsDir());
}

}  // namespace
