// test-label: concurrency
#include "trelo/structure/level/producers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "trelo/tile/fixture_test.h"
#include "trelo/tile/kinds.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::level {
namespace {

using path::Point;
using Points = std::vector<Point>;

constexpr std::int64_t W = 30;
constexpr std::int64_t H = 40;

class Producers : public tile::TileTest {
 protected:
  void SetUp() override {
    TileTest::SetUp();
    lv = NewLevel<tile::Tile>(W, H, [] { return std::make_shared<tile::Basic>(); });
    weights.assign(W, std::vector<std::int64_t>(H, 0));
  }
  // Floor on every ground cell of the rectangle.
  void floor(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      for (std::int64_t y = y0; y <= y1; ++y) {
        lv[GroundLayer][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)]->AssignRenderable(
            tile::BaseClimate, tile::FloorTileID);
      }
    }
  }
  tile::TilePtr at(std::size_t layer, std::int64_t x, std::int64_t y) {
    return lv[layer][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
  }
  // The rotators of the object layer: cell, angle and strength.
  struct Rot {
    Point at;
    double angle;
    double strength;
  };
  std::vector<Rot> rotators() {
    std::vector<Rot> out;
    for (std::int64_t x = 0; x < W; ++x) {
      for (std::int64_t y = 0; y < H; ++y) {
        auto r = std::dynamic_pointer_cast<tile::RotatorTile>(at(ObjectLayer, x, y));
        if (r) out.push_back({{x, y}, r->GetAngle(), r->GetRotationStrength()});
      }
    }
    return out;
  }
  static room::Room roomWith(room::Producer p) {
    room::Room r;
    r.Producers = {std::move(p)};
    return r;
  }

  TileLevel lv;
  path::Weights weights;
};

// The spout at room cell (1, 5) of a room at (10, 20), facing up: its
// neighbour (11, 24) starts a straight path to the end, so only that
// neighbour turns the stream onto it.
TEST_F(Producers, SpoutSinkWeightsAndTheProjectedStart) {
  floor(5, 5, 25, 35);
  AddProducers(lv,
               roomWith({tile::OilTileID, DirectedProducerStyle, 270, {1, 5}, {{1, 1}, {3, 1}}}),
               10, 20, weights);
  auto spout = std::dynamic_pointer_cast<tile::Particle>(at(ObjectLayer, 11, 25));
  ASSERT_NE(spout, nullptr);
  EXPECT_EQ(spout->Id(), tile::OilTileID);
  EXPECT_EQ(spout->Angle.load(), 270);
  EXPECT_EQ(weights[11][25], 5000);
  EXPECT_EQ(weights[11][21], 10);
  EXPECT_EQ(weights[13][21], 0);
  for (const Point e : Points{{11, 21}, {13, 21}}) {
    EXPECT_EQ(tile::Id(at(GroundLayer, e.X, e.Y)), tile::SinkTileID) << e.X;
    EXPECT_NE(std::dynamic_pointer_cast<tile::SinkTile>(at(GroundLayer, e.X, e.Y)), nullptr);
  }
  const auto rots = rotators();
  ASSERT_EQ(rots.size(), 1u);
  EXPECT_EQ(rots[0].at, (Point{11, 24}));
  EXPECT_EQ(rots[0].angle, 270);
  EXPECT_EQ(rots[0].strength, 1.0);
}

// Paths of one or two cells get no rotator.
TEST_F(Producers, ShortPathsGetNoRotator) {
  floor(0, 0, W - 1, H - 1);
  // Facing right from (5, 5): the projected start is (6, 5).
  for (const Point end : Points{{6, 5}, {7, 5}, {6, 6}}) {
    SetUp();
    floor(0, 0, W - 1, H - 1);
    AddProducers(lv, roomWith({tile::WaterTileID, DirectedProducerStyle, 0, {5, 5}, {end}}), 0, 0,
                 weights);
    EXPECT_TRUE(rotators().empty()) << end.X << "," << end.Y;
  }
}

// On an L-shaped path the corner turns the stream along the second leg
// toward the end and the spout's neighbour turns it onto the first leg.
TEST_F(Producers, LShapedPath) {
  floor(0, 0, W - 1, H - 1);
  // Costly cells keep the path off row 5 beyond x 6: it runs down first.
  for (std::int64_t x = 7; x < W; ++x) weights[static_cast<std::size_t>(x)][5] = 900;
  AddProducers(lv, roomWith({tile::WaterTileID, NudgedProducerStyle, 0, {5, 5}, {{10, 9}}}), 0, 0,
               weights);
  auto rots = rotators();
  ASSERT_EQ(rots.size(), 2u);
  // Column-major order: the spout's neighbour (6, 5) first, then the corner.
  EXPECT_EQ(rots[0].at, (Point{6, 5}));
  EXPECT_EQ(rots[0].angle, 90);
  EXPECT_EQ(rots[1].at, (Point{6, 9}));
  EXPECT_EQ(rots[1].angle, 0);
  for (const Rot& r : rots) EXPECT_EQ(r.strength, 0.2);
}

// An end on empty ground gets no sink; the unguided style lays no rotator
// but still weights the spout and the first end.
TEST_F(Producers, EmptyGroundAndTheUnguidedStyle) {
  floor(0, 0, 20, 20);
  AddProducers(lv,
               roomWith({tile::FireTileID, UnguidedProducerStyle, 0, {2, 2}, {{25, 25}, {9, 2}}}),
               0, 0, weights);
  EXPECT_TRUE(tile::IsNil(at(GroundLayer, 25, 25)));
  EXPECT_EQ(tile::Id(at(GroundLayer, 9, 2)), tile::SinkTileID);
  EXPECT_EQ(weights[2][2], 5000);
  EXPECT_EQ(weights[25][25], 10);
  EXPECT_TRUE(rotators().empty());
  EXPECT_EQ(tile::Id(at(ObjectLayer, 2, 2)), tile::FireTileID);
}

// A negative angle is taken modulo 360 first (-90 faces up like 270); a
// producer without end cells is skipped with a warning, the next one placed.
TEST_F(Producers, NegativeAnglesAndProducersWithoutEnds) {
  floor(0, 0, W - 1, H - 1);
  room::Room r;
  r.Producers = {{tile::OilTileID, DirectedProducerStyle, 5, {3, 3}, {}},
                 {tile::OilTileID, DirectedProducerStyle, -90, {10, 10}, {{10, 6}}},
                 {tile::WaterTileID, DirectedProducerStyle, -315.5, {20, 10}, {{25, 15}}}};
  vorn::dlog::SetDebugLevel(vorn::dlog::WARN);
  testing::internal::CaptureStdout();
  AddProducers(lv, r, 0, 0, weights);
  const std::string out = testing::internal::GetCapturedStdout();
  vorn::dlog::SetDebugLevel(vorn::dlog::ERROR);
  EXPECT_NE(out.find("Producer without end cells"), std::string::npos) << out;
  EXPECT_TRUE(tile::IsNil(at(ObjectLayer, 3, 3)));
  EXPECT_EQ(weights[3][3], 0);
  const auto rots = rotators();
  // -90: the neighbour above, (10, 9), turns the stream up.
  ASSERT_GE(rots.size(), 1u);
  bool up = false, diagonal = false;
  for (const Rot& rot : rots) {
    if (rot.at == Point{10, 9}) up = rot.angle == 270;
    // -315.5 truncates to -315, which is 45: the neighbour (21, 11).
    if (rot.at == Point{21, 11}) diagonal = true;
  }
  EXPECT_TRUE(up);
  EXPECT_TRUE(diagonal);
}

}  // namespace
}  // namespace trelo::structure::level
