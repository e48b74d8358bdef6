// Golden-image checks for the package's tests.
//
// ExpectGolden(img, "name") compares img exactly (bounds size and raw
// premultiplied bytes) with testdata/name.png beside the tests. Run a test
// with VORN_WRITE_GOLDEN=1 to (re)write its goldens after reviewing them; a
// mismatch writes the actual picture to the temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vorn/render/image.h"

namespace vorn::render::testing {

inline std::vector<unsigned char> packed(const Image& img) {
  const Rect& b = img.Bounds();
  std::vector<unsigned char> out(static_cast<std::size_t>(b.Dx() * b.Dy() * 4));
  for (std::int64_t y = 0; y < b.Dy(); ++y) {
    for (std::int64_t x = 0; x < b.Dx(); ++x) {
      const auto p = img.RGBAAt(b.MinX + x, b.MinY + y);
      std::copy(p.begin(), p.end(), out.begin() + (y * b.Dx() + x) * 4);
    }
  }
  return out;
}

inline bool writePNG(const std::string& path, const Image& img) {
  const auto px = packed(img);
  const int w = static_cast<int>(img.Bounds().Dx()), h = static_cast<int>(img.Bounds().Dy());
  return stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4) != 0;
}

inline void ExpectGolden(const Image& img, const std::string& name) {
  const std::string path = "testdata/" + name + ".png";
  if (std::getenv("VORN_WRITE_GOLDEN") != nullptr) {
    std::filesystem::create_directories("testdata");
    ASSERT_TRUE(writePNG(path, img)) << "cannot write " << path;
    return;
  }
  int w = 0, h = 0, n = 0;
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &n, 4);
  ASSERT_NE(data, nullptr) << "missing golden " << path;
  const std::vector<unsigned char> want(data, data + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(data);
  const bool same = w == img.Bounds().Dx() && h == img.Bounds().Dy() && want == packed(img);
  if (!same) {
    const auto actual = std::filesystem::temp_directory_path() / (name + ".actual.png");
    writePNG(actual.string(), img);
    ADD_FAILURE() << "picture differs from " << path << "; actual written to " << actual;
  }
}

}  // namespace vorn::render::testing
