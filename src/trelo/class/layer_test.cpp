#include "trelo/class/layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "trelo/class/labels.h"
#include "vorn/collision/tree.h"

namespace trelo::class_ {
namespace {

TEST(DrawParticle, LayerIsTruncatedYPlus48) {
  struct Case {
    double y, offY;
    std::int64_t want;
  };
  const std::vector<Case> cases = {
      {100.7, 0, 148}, {-0.5, 0, 48}, {-1.5, 0, 47}, {0, 0, 48}, {90, 10.9, 148},
  };
  for (const Case& c : cases) {
    const vorn::physics::Vector base = vorn::physics::NewVector(3, c.y);
    const vorn::physics::Vector v = base.Attach(base, 0, c.offY);
    EXPECT_EQ(DrawParticle(v), c.want) << c.y << " + " << c.offY;
  }
}

// A character's foot is stopped by walls, grates, crates, other feet and the
// level exit, and walks over floors, liquids and pickups.
TEST(BlockingTerrain, StopsFeetOnlyOnTerrain) {
  struct Case {
    std::vector<Label> around;  // labels of spaces overlapping the foot
    Label want;                 // -2: nothing stops the foot
  };
  const std::vector<Case> cases = {
      {{FloorLabel, WaterLabel, PickupLabel, SupplyLabel}, -2},
      {{FloorLabel, WallLabel}, WallLabel},
      {{OilLabel, GrateLabel}, GrateLabel},
      {{CrateLabel}, CrateLabel},
      {{StandingFootLabel}, StandingFootLabel},
      {{OrbFootLabel}, OrbFootLabel},
      {{CrawlingFootLabel}, CrawlingFootLabel},
      {{LevelExitLabel, DoorLabel}, LevelExitLabel},
      {{CoverLabel, PlayerLabel}, -2},
  };
  for (const Case& c : cases) {
    auto tree = *vorn::collision::NewTree();
    for (Label l : c.around) tree->Add(vorn::collision::NewLabeledSpace(0, 0, 16, 16, l));
    const auto foot = vorn::collision::NewLabeledSpace(4, 12, 8, 4, StandingFootLabel);
    const auto hit = tree->HitLabel(foot, BlockingTerrain);
    EXPECT_EQ(hit ? hit->GetLabel() : -2, c.want) << "first label " << c.around.front();
  }
}

}  // namespace
}  // namespace trelo::class_
