// test-label: display
// Draws six generated levels (cellar, standard and large; base and forest)
// through the draw stack and writes them as PNGs beside the test program, in
// the build folder, for a person to look at. Plain one-cell boxes are pictures
// too: a firearm pickup is a near-black box, oil a black one, sinks
// and rotators red and green ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "trelo/structure/pipeline/fixture_test.h"
#include "vorn/render/golden.h"
#include "vorn/render/image.h"

namespace trelo::structure::pipeline {
namespace {

using PipelinePictures = PipelineTest;

TEST_F(PipelinePictures, SixLevelsAsPNG) {
  for (Climate climate : {BaseClimate, ForestClimate}) {
    for (std::int64_t type : {CellarLevelType, StandardLevelType, LargeLevelType}) {
      freshScene();
      SeedGeneration(31 * type + climate);
      auto [mix, size] = levelMix(type, 7, climate);
      const Generated g = Generate(climate, 2, 0, size, mix);
      const auto w = static_cast<std::int64_t>(g.Level[0].size()) * 16;
      const auto h = static_cast<std::int64_t>(g.Level[0][0].size()) * 16;
      vorn::render::PreDraw();
      vorn::render::Image frame(w, h);
      vorn::render::GlobalDrawStack()->Draw(frame, {0, 0}, w, h);
      // Some of the level shows: not every pixel is transparent.
      bool drawn = false;
      for (std::int64_t y = 0; y < h && !drawn; y += 7) {
        for (std::int64_t x = 0; x < w && !drawn; x += 7) drawn = frame.RGBAAt(x, y)[3] != 0;
      }
      EXPECT_TRUE(drawn);
      // Beside the test program, in the build folder, whatever folder the
      // test runs in.
      const std::string name =
          (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
           ("level_type" + std::to_string(type) + "_climate" + std::to_string(climate) + ".png"))
              .string();
      EXPECT_TRUE(vorn::render::testing::writePNG(name, frame)) << name;
    }
  }
}

}  // namespace
}  // namespace trelo::structure::pipeline
