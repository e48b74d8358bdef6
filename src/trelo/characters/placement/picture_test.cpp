// test-label: display
// A generated level with a dozen placed enemies, drawn through the draw
// stack, and the radar around the player's start, written as PNGs beside the
// test program, in the build folder, for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "trelo/characters/fixture_test.h"
#include "trelo/characters/placement/placement.h"
#include "trelo/packaged/test_support.h"
#include "trelo/structure/path/nodes.h"
#include "trelo/structure/pipeline/pipeline.h"
#include "trelo/structure/structure.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"
#include "vorn/physics/vector.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/golden.h"
#include "vorn/render/image.h"

namespace trelo::characters::placement {
namespace {

// Resolves the running test program through the Linux /proc/self/exe link and joins file onto its
// folder; the call throws std::filesystem::filesystem_error if the link cannot be read.
std::string besideProgram(const std::string& file) {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / file).string();
}

class PlacementPicture : public CharacterTest {
 protected:
  // Images, tiles and firearms are loaded once for the suite, before any level is generated;
  // logging is silenced because placing a guard logs its first patrol point at error level.
  static void SetUpTestSuite() {
    CharacterTest::SetUpTestSuite();
    testing_support::LoadPackagedImages();
    tile::InitTiles();
    tools::firearms::InitFirearms();
    vorn::dlog::SetDebugLevel(vorn::dlog::NONE);
  }
};

TEST_F(PlacementPicture, ALevelWithItsEnemiesAndTheRadar) {
  // A fixed seed makes the level and each drawn kind the same on every run, so the pictures can be
  // compared by eye.
  vorn::alg::Seed(5);
  auto lv =
      structure::pipeline::Info(structure::pipeline::StandardLevelType, 1, 5, tile::BaseClimate, 0);
  // The path weights are moved out of lv, so lv.PathWeights must not be read after this line.
  const auto weights = std::make_shared<const Weights>(std::move(lv.PathWeights));
  const auto radar = std::make_shared<effects::RadarPoints>();
  // With four equal weights and a filled node pool, no draw is skipped; every kind, roombas
  // included, enters one radar point, hence twelve.
  const auto enemies = PlaceStartingEnemies(12, {1, 1, 1, 1}, weights, radar);
  EXPECT_EQ(radar->Len(), 12u);

  // Level[0] is indexed [x][y], so its outer size is the width in tiles; 50 columns of 16 pixels
  // give an 800 pixel frame.
  const auto w = static_cast<std::int64_t>(lv.Level[0].size()) * 16;
  const auto h = static_cast<std::int64_t>(lv.Level[0][0].size()) * 16;
  vorn::render::PreDraw();
  vorn::render::Image frame(w, h);
  vorn::render::GlobalDrawStack()->Draw(frame, {0, 0}, w, h);
  // Every listed enemy shows: its drawing covers opaque pixels where it stands.
  for (const auto& e : enemies) {
    const AI& ai = e->GetAI();
    const auto x = static_cast<std::int64_t>(ai.R->GetX());
    const auto y = static_cast<std::int64_t>(ai.R->GetY());
    bool opaque = false;
    // Checks a 16 by 32 box from the drawing's top-left, covering the drawing's tile and the
    // body's tile below it; roombas are not in the list and go unchecked.
    for (std::int64_t dy = 0; dy < 32 && !opaque; ++dy) {
      for (std::int64_t dx = 0; dx < 16 && !opaque; ++dx) {
        opaque = frame.RGBAAt(x + dx, y + dy)[3] == 255;
      }
    }
    EXPECT_TRUE(opaque) << x << "," << y;
  }
  EXPECT_TRUE(vorn::render::testing::writePNG(besideProgram("placed_enemies.png"), frame));

  const auto start = vorn::physics::NewVector(structure::PlayerStartX, structure::PlayerStartY);
  auto r = effects::NewRadar(100, 100, radar, effects::RadarPoint::Of(start));
  // The image is two pixels wider and taller than the 100 by 100 radar, matching the other radar
  // tests.
  vorn::render::Image screen(102, 102);
  r->Draw(screen);
  EXPECT_TRUE(vorn::render::testing::writePNG(besideProgram("placed_radar.png"), screen));
}

}  // namespace
}  // namespace trelo::characters::placement
