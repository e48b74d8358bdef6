// test-label: unit
//
// One room of 10 by 8 cells per climate, laid out by hand as the level
// generator lays rooms out, drawn through the game's draw stack: floor
// variants and grates, every wall and crawl wall piece, a door of each kind
// in each lock colour, spouts, a sink, a rotator and a terminal.
#include "vorn/render/golden.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testing/clock.h"
#include "testing/poll.h"
#include "trelo/effects/keycard.h"
#include "trelo/tile/door.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tile/kinds.h"
#include "trelo/tile/types.h"
#include "vorn/render/clock.h"

namespace trelo::tile {
namespace {

using namespace std::chrono_literals;
namespace render = vorn::render;

constexpr int kW = 10, kH = 8;
using Grid = std::array<std::array<ID, kW>, kH>;  // [row][column]; 0 leaves the cell empty

// Ground: floors (6, 8, 9, 10), grates (12) and wall pieces. The room's
// floor is rows 2 to 6; corridors leave through the top wall at column 4,
// the bottom wall at column 5 and both side walls at row 3, where the doors
// stand. A vent wall with grates below crosses the lower left; a lone vent
// stands at (5, 3); a pillar hangs from the top wall at column 7; two stubs
// flank the bottom door.
const Grid ground = {{
    {0, 0, 0, 40, 6, 39, 0, 0, 0, 0},
    {40, 32, 32, 32, 6, 32, 32, 32, 32, 39},
    {32, 6, 8, 6, 9, 6, 10, 41, 6, 32},
    {6, 6, 9, 6, 8, 54, 6, 41, 6, 6},
    {44, 51, 51, 53, 10, 12, 6, 32, 9, 43},
    {40, 12, 12, 12, 6, 8, 6, 6, 52, 39},
    {40, 6, 9, 6, 45, 6, 45, 6, 12, 39},
    {47, 42, 42, 42, 49, 6, 48, 42, 42, 46},
}};

// Wall tops, one row above the wall pieces that carry them.
const Grid tops = {{
    {38, 33, 33, 34, 0, 35, 33, 33, 33, 37},
    {34, 0, 0, 0, 0, 0, 0, 0, 0, 35},
    {0, 0, 0, 0, 0, 36, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 33, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
}};

struct object {
  ID id;
  int x, y;
  std::int64_t lock;
  TilePtr tile;
};

class GoldenTest : public TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    vorn::render::SetDrawStack(
        {render::NewCompositeR(), render::NewCompositeR(), render::NewHeap(false)});
    testing_support::SetFakeTime(std::chrono::steady_clock::now().time_since_epoch() + 1h);
    render::SetNowFunc(testing_support::FakeNow);
  }
  void TearDown() override {
    render::SetNowFunc(nullptr);
    TileTest::TearDown();
  }

  static std::int64_t layerOf(int row, int level) { return 16 * row + 16 * level + 16; }

  // Lays the room out, lets the doors finish their first closing and draws
  // one frame.
  static render::Image room(Climate c) {
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        if (ID id = ground[y][x]) {
          auto t = std::make_shared<Basic>();
          t->AssignRenderable(c, id).ShiftPos(16 * x, 16 * y).SetLayer(layerOf(y, 0));
          EXPECT_FALSE(t->IsNil()) << id;
          t->FloorDraw();
        }
        if (ID id = tops[y][x]) {
          auto t = std::make_shared<Basic>();
          t->AssignRenderable(c, id).ShiftPos(16 * x, 16 * y).SetLayer(layerOf(y, 2));
          t->Draw();
        }
      }
    }
    auto spout = [](double angle) {
      auto p = std::make_shared<Particle>();
      p->Angle = angle;
      return p;
    };
    auto rotator = std::make_shared<RotatorTile>();
    rotator->Angle = 90;
    std::vector<object> objects = {
        {TallDoorTileID, 4, 1, effects::GreenKeycard, TileTypes.at(2).T->Copy()},
        {TallDoorTileID, 5, 7, effects::BlueKeycard, TileTypes.at(2).T->Copy()},
        {LeftDoorTileID, 0, 3, effects::YellowKeycard, TileTypes.at(4).T->Copy()},
        {RightDoorTileID, 9, 3, effects::PurpleKeycard, TileTypes.at(3).T->Copy()},
        {WaterTileID, 1, 6, 0, spout(0)},
        {FireTileID, 8, 2, 0, spout(180)},
        {SinkTileID, 3, 6, 0, std::make_shared<SinkTile>()},
        {RotatorTileID, 7, 5, 0, rotator},
        {BossTerminalTileID, 1, 2, 0, std::make_shared<Basic>()},
    };
    std::vector<std::shared_ptr<DoorTile>> doors;
    for (object& o : objects) {
      if (auto d = std::dynamic_pointer_cast<DoorTile>(o.tile)) {
        d->Lock = o.lock;
        doors.push_back(d);
      }
      o.tile->AssignRenderable(c, o.id).ShiftPos(16 * o.x, 16 * o.y).SetLayer(layerOf(o.y, 1));
      EXPECT_FALSE(o.tile->IsNil()) << o.id;
      o.tile->Draw();
    }
    vorn::event::Settle();
    render::Image frame(16 * kW, 16 * kH);
    // Two frames play the doors' closing animation to its end.
    for (int i = 0; i < 3; ++i) {
      if (i == 2) {
        for (const auto& d : doors) {
          EXPECT_TRUE(testing_support::Eventually([&] { return d->State() == "closed"; }));
        }
      }
      testing_support::AdvanceFakeTime(130ms);
      frame = render::Image(16 * kW, 16 * kH);
      render::PreDraw();
      render::GlobalDrawStack()->Draw(frame, {0, 0}, 16 * kW, 16 * kH);
    }
    return frame;
  }
};

TEST_F(GoldenTest, RoomPerClimate) {
  const std::pair<Climate, const char*> climates[] = {
      {BaseClimate, "room_base"}, {ForestClimate, "room_forest"}, {BossClimate, "room_boss"}};
  for (const auto& [c, name] : climates) {
    SetUp();
    render::testing::ExpectGolden(room(c), name);
  }
}

}  // namespace
}  // namespace trelo::tile
