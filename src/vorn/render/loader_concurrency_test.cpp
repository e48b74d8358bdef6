// test-label: concurrency
#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "vorn/render/loader.h"

namespace vorn::render {
namespace {

namespace fs = std::filesystem;

// Tasks cutting and loading one name at once all get the first cut and one
// decoded image.
TEST(LoaderConcurrency, ParallelCutsKeepTheFirst) {
  // The process id in the folder name keeps test processes running at the same time from sharing
  // files.
  const fs::path root =
      fs::temp_directory_path() / ("vorn_loader_conc_" + std::to_string(::getpid()));
  fs::create_directories(root);
  // The sheet is 64 by 32 opaque white pixels with 4 bytes each, so one row is 64 * 4 bytes.
  std::vector<unsigned char> px(64 * 32 * 4, 255);
  ASSERT_NE(stbi_write_png((root / "lc_sheet.png").c_str(), 64, 32, 4, px.data(), 64 * 4), 0);

  constexpr int n = 8;
  std::vector<std::shared_ptr<const Sheet>> sheets(n);
  std::vector<ImagePtr> images(n);
  std::vector<std::thread> ts;
  for (int i = 0; i < n; ++i) {
    ts.emplace_back([&, i] {
      // Odd tasks ask for 16 by 16 frames and even tasks for 32 by 32. The test then expects one
      // shared sheet, so the first cut holds and the sizes asked for later are ignored.
      const std::int64_t size = i % 2 ? 16 : 32;
      if (auto s = LoadSheet(root.string(), "lc_sheet.png", size, size, 0)) sheets[i] = *s;
      if (auto img = loadImage(root.string(), "lc_sheet.png")) images[i] = *img;
    });
  }
  // Each task writes only its own slot, and results are read only after every task has joined.
  for (auto& t : ts) t.join();
  for (int i = 0; i < n; ++i) {
    ASSERT_NE(sheets[i], nullptr);
    EXPECT_EQ(sheets[i], sheets[0]);
    EXPECT_EQ(images[i], images[0]);
  }
  fs::remove_all(root);
}

}  // namespace
}  // namespace vorn::render
