// test-label: concurrency
#include "trelo/tile/liquid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/tile/fixture_test.h"
#include "vorn/collision/tree.h"
#include "vorn/render/primitives.h"

namespace trelo::tile {
namespace {

namespace collision = vorn::collision;
namespace render = vorn::render;
using collision::Label;

using LiquidTest = TileTest;
using Maker = std::function<std::shared_ptr<Collision>(std::int64_t, std::int64_t,
                                                       std::shared_ptr<render::Renderable>)>;

// One liquid kind under test: its display name, its maker, the label its space must carry and the
// labels of the spaces it must refuse to be made over.
struct Liquid {
  const char* name;
  Maker make;
  Label label;
  std::vector<Label> refusedOver;
};

const std::vector<Liquid>& liquids() {
  using namespace class_;
  // Each liquid refuses its own label, walls and doors, plus two of the other liquids. Any label
  // not listed, floor and grate among them, must accept it.
  static const std::vector<Liquid> l = {
      {"water", NewWaterTile, WaterLabel, {WaterLabel, OilLabel, TreloLabel, WallLabel, DoorLabel}},
      {"oil", NewOilTile, OilLabel, {WaterLabel, OilLabel, FireLabel, WallLabel, DoorLabel}},
      {"fire", NewFireTile, FireLabel, {WaterLabel, TreloLabel, FireLabel, WallLabel, DoorLabel}},
      {"trelo", NewTreloTile, TreloLabel, {OilLabel, TreloLabel, FireLabel, WallLabel, DoorLabel}},
  };
  return l;
}

std::shared_ptr<render::Renderable> box() {
  return render::NewColorBox(16, 16, render::Color::RGBA(0, 0, 255, 255));
}

TEST_F(LiquidTest, EachLiquidIsRefusedOverItsListAndAcceptedOverTheRest) {
  const Label others[] = {class_::WallLabel,  class_::DoorLabel, class_::FloorLabel,
                          class_::WaterLabel, class_::OilLabel,  class_::FireLabel,
                          class_::TreloLabel, class_::GrateLabel};
  for (const auto& l : liquids()) {
    for (Label under : others) {
      // Resets the fixture for each pairing, so a refused tile leaves the tree holding only the
      // one space added below.
      SetUp();
      // What already lies on cell (3, 2): a space covering it with a margin.
      collision::Add(collision::NewLabeledSpace(44, 28, 24, 24, under));
      auto r = box();
      auto t = l.make(3, 2, r);
      const bool refused =
          std::find(l.refusedOver.begin(), l.refusedOver.end(), under) != l.refusedOver.end();
      EXPECT_EQ(t == nullptr, refused) << l.name << " over " << under;
      if (!t) {
        // A refused liquid files nothing: only the blocking space remains.
        EXPECT_EQ(collision::DefTree()->Size(), 1) << l.name;
        continue;
      }
      // The maker sets no kind id, so the tile reports NoTileID.
      EXPECT_EQ(t->Id(), NoTileID);
      EXPECT_FALSE(t->IsTransient());
      EXPECT_FALSE(t->IsFloor());
      EXPECT_EQ(t->GetR(), r);
      // Cell (3, 2) times 16 px gives (48, 32).
      EXPECT_EQ(t->GetPos(), std::make_pair(48.0, 32.0));
      auto s = t->GetSpace();
      EXPECT_EQ(s->GetLabel(), l.label);
      EXPECT_EQ(s->GetCID(), 0);
      EXPECT_EQ(s->GetPos(), std::make_pair(48.0, 32.0));
      EXPECT_EQ(s->GetW(), 16);
      // A 2 by 2 probe inside the cell, looked up by the liquid's label, must find exactly this
      // tile's space.
      EXPECT_EQ(collision::HitLabel(collision::NewUnassignedSpace(50, 34, 2, 2), l.label), s);
    }
  }
}

TEST_F(LiquidTest, EdgeTouchingWallIsNoObstacleAndASecondOfAKindIsRefused) {
  // Walls ending exactly at the cell's left and top edges.
  collision::Add(collision::NewLabeledSpace(0, 16, 16, 16, class_::WallLabel),
                 collision::NewLabeledSpace(16, 0, 16, 16, class_::WallLabel));
  // Walls that only share an edge with cell (1, 1) at (16, 16) do not block it.
  auto first = NewTreloTile(1, 1, box());
  ASSERT_NE(first, nullptr);
  // A second trelo tile on the same cell meets the first one's TreloLabel space, which trelo
  // refuses.
  EXPECT_EQ(NewTreloTile(1, 1, box()), nullptr);
  // The trelo substance may cover water; water may not cover it.
  ASSERT_NE(NewTreloTile(2, 1, nullptr), nullptr);
  EXPECT_EQ(NewWaterTile(2, 1, box()), nullptr);
  // Without a picture the tile is still filed at its cell.
  auto bare = NewFireTile(5, 6, nullptr);
  ASSERT_NE(bare, nullptr);
  EXPECT_TRUE(bare->IsNil());
  // Cell (5, 6) gives (80, 96).
  EXPECT_EQ(bare->GetSpace()->GetPos(), std::make_pair(80.0, 96.0));
  // The bare fire tile's space still blocks a second fire tile.
  EXPECT_EQ(NewFireTile(5, 6, box()), nullptr);
}

// Each of 20 rounds starts eight threads asking for oil on the same cell. Exactly one of them must
// succeed, and exactly one space must be filed.
TEST_F(LiquidTest, RacingRequestsForOneCellFileOneTile) {
  for (int round = 0; round < 20; ++round) {
    SetUp();
    std::atomic<int> made{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i) {
      ts.emplace_back([&] {
        if (NewOilTile(4, 4, nullptr)) made.fetch_add(1);
      });
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(made.load(), 1) << round;
    EXPECT_EQ(collision::DefTree()->Size(), 1);
  }
}

}  // namespace
}  // namespace trelo::tile
