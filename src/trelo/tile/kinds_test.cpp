// test-label: concurrency
#include "trelo/tile/kinds.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/tile/door.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tile/types.h"

namespace trelo::tile {
namespace {

namespace collision = vorn::collision;
namespace render = vorn::render;

using KindsTest = TileTest;

// The spaces filed in the world tree that overlap the box.
std::vector<collision::SpacePtr> filedAt(double x, double y, double w, double h) {
  // Hits queries the world tree with a probe box made for this call; spaces that only touch the
  // box along an edge are not returned.
  return collision::Hits(collision::NewUnassignedSpace(x, y, w, h));
}

// One row per tile kind, so each test can walk every kind the same way; label -1 marks the kinds
// that have no space.
struct Kind {
  const char* name;
  std::function<TilePtr()> make;
  collision::Label label;  // -1: no space
  bool entity;             // the space carries a registered entity id
  bool transient;
};

// Built once as a function-local static; each lambda makes a fresh tile on every call, so no two
// checks share a tile.
const std::vector<Kind>& kinds() {
  static const std::vector<Kind> k = {
      {"Basic", [] { return std::make_shared<Basic>(); }, -1, false, false},
      {"Collision", [] { return std::make_shared<Collision>(); }, class_::WallLabel, false, false},
      {"WaterTile", [] { return std::make_shared<WaterTile>(); }, class_::WaterLabel, false, true},
      {"OilTile", [] { return std::make_shared<OilTile>(); }, class_::OilLabel, false, true},
      {"FireTile", [] { return std::make_shared<FireTile>(); }, class_::FireLabel, false, true},
      {"TreloTile", [] { return std::make_shared<TreloTile>(); }, class_::TreloLabel, false, true},
      {"Grate", [] { return std::make_shared<Grate>(); }, class_::GrateLabel, false, false},
      {"SinkTile", [] { return std::make_shared<SinkTile>(); }, class_::SinkLabel, false, false},
      {"RotatorTile", [] { return std::make_shared<RotatorTile>(); }, class_::RotatorLabel, true,
       false},
      {"DoorTile", [] { return std::make_shared<DoorTile>(); }, class_::DoorLabel, true, false},
      {"Particle", [] { return std::make_shared<Particle>(); }, -1, false, false},
  };
  return k;
}

collision::SpacePtr spaceOf(const TilePtr& t) {
  // Every kind derived from Collision gives its space, including the LabelledTile aliases,
  // RotatorTile and DoorTile; Basic and Particle give null.
  auto c = std::dynamic_pointer_cast<Collision>(t);
  return c ? c->GetSpace() : nullptr;
}

// Each kind's space, label, entity and transience after AssignRenderable,
// and where positioning files the space.
TEST_F(KindsTest, AssignRenderableGivesEachKindItsSpace) {
  for (const Kind& k : kinds()) {
    // SetUp runs again for each kind, so every kind starts from the fixture's fresh state rather
    // than from the tree the previous kind left.
    SetUp();
    // The doors need one of their own ids; the others take the water box.
    const ID id = std::string(k.name) == "DoorTile" ? RightDoorTileID : WaterTileID;
    TilePtr t = k.make();
    t->AssignRenderable(BaseClimate, id);
    EXPECT_FALSE(t->IsNil()) << k.name;
    EXPECT_EQ(t->Id(), id) << k.name;
    EXPECT_EQ(t->IsTransient(), k.transient) << k.name;
    const auto space = spaceOf(t);
    if (k.label < 0) {
      EXPECT_EQ(space, nullptr) << k.name;
      continue;
    }
    ASSERT_NE(space, nullptr) << k.name;
    EXPECT_EQ(space->GetLabel(), k.label) << k.name;
    // A zero CID means the space carries no entity; only the rows marked entity expect one.
    EXPECT_EQ(space->GetCID() != 0, k.entity) << k.name;
    if (k.entity) {
      EXPECT_EQ(std::dynamic_pointer_cast<Tile>(space->GetCID().E()), t) << k.name;
    }
    // AssignRenderable alone must leave the space out of the tree.
    EXPECT_TRUE(filedAt(0, 0, 16, 16).empty()) << k.name << ": filed before it is positioned";
    // One shift files the space at exactly (32, 48, 16, 16), and the probe must find that space
    // and nothing else.
    t->ShiftPos(32, 48);
    const auto filed = filedAt(32, 48, 16, 16);
    ASSERT_EQ(filed.size(), 1u) << k.name;
    EXPECT_EQ(filed[0], space) << k.name;
    t->Delete();
    EXPECT_TRUE(filedAt(32, 48, 16, 16).empty()) << k.name;
    // GetR stays non-null after Delete; the undrawn renderable reports UndrawnLayer.
    EXPECT_EQ(t->GetR()->GetLayer(), render::UndrawnLayer) << k.name;
  }
}

// A deleted tile in a row of three of its kind (a wall knocked out of a wall)
// leaves a gap: its own space goes from the world tree, its neighbours' stay.
TEST_F(KindsTest, DeletingATileOpensAGapInItsRowAndNoMore) {
  for (const Kind& k : kinds()) {
    // Only kinds with a space can open a gap, so Basic and Particle are skipped.
    if (k.label < 0) continue;
    SetUp();
    const ID id = std::string(k.name) == "DoorTile" ? RightDoorTileID : WaterTileID;
    std::vector<TilePtr> row;
    for (int i = 0; i < 3; ++i) {
      row.push_back(k.make());
      row.back()->AssignRenderable(BaseClimate, id);
      // Each tile is shifted once from a fresh renderable, so tile i is filed at x = 16i, y = 48:
      // (0, 48), (16, 48) and (32, 48).
      row.back()->ShiftPos(16.0 * i, 48);
    }
    // The middle of each cell, clear of the edges its neighbours touch.
    const auto inCell = [](int i) { return filedAt(16.0 * i + 6, 54, 4, 4); };
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(inCell(i), std::vector<collision::SpacePtr>{spaceOf(row[i])}) << k.name << " " << i;
    }
    row[1]->Delete();
    EXPECT_TRUE(inCell(1).empty()) << k.name << ": the deleted tile still blocks";
    EXPECT_EQ(inCell(0), std::vector<collision::SpacePtr>{spaceOf(row[0])}) << k.name;
    EXPECT_EQ(inCell(2), std::vector<collision::SpacePtr>{spaceOf(row[2])}) << k.name;
    row[0]->Delete();
    row[2]->Delete();
    // The box from (-16, 32) to (64, 80) covers all three cells with a margin, so nothing of the
    // row may remain.
    EXPECT_TRUE(filedAt(-16, 32, 80, 48).empty()) << k.name;
  }
}

TEST_F(KindsTest, IsFloorDependsOnTheIdOnly) {
  const struct {
    TilePtr t;
    ID id;
    bool floor;
  } cases[] = {
      {std::make_shared<Grate>(), GrateTileID, true},
      {std::make_shared<Collision>(), NoTileID, false},
      {std::make_shared<Basic>(), FloorTileID, true},
      {std::make_shared<Basic>(), FloorAliasTileID, false},
      {std::make_shared<Basic>(), FloorVariant1TileID, true},
      {std::make_shared<Basic>(), FloorVariant2TileID, true},
      {std::make_shared<Collision>(), FloorVariant3TileID, true},
      {std::make_shared<Basic>(), CrawlFloorAliasTileID, false},
      {std::make_shared<WaterTile>(), WaterTileID, false},
      {std::make_shared<Basic>(), 32, false},
  };
  // Both the member and the null-tolerant free function are checked; the kind never changes the
  // answer, only the id does.
  for (const auto& c : cases) {
    c.t->AssignRenderable(BaseClimate, c.id);
    EXPECT_EQ(c.t->IsFloor(), c.floor) << c.id;
    EXPECT_EQ(IsFloor(c.t), c.floor) << c.id;
  }
}

// Encoders have pictures, but a plain tile of an encoder id shows none and
// stays inert.
TEST_F(KindsTest, EncoderIdsOnBasicTilesAreNil) {
  // The loop assumes the encoder ids run consecutively from GreenEncoderTileID to
  // PurpleEncoderTileID.
  for (ID id = GreenEncoderTileID; id <= PurpleEncoderTileID; ++id) {
    auto basic = std::make_shared<Basic>();
    basic->AssignRenderable(ForestClimate, id);
    EXPECT_TRUE(basic->IsNil()) << id;
    EXPECT_EQ(basic->Id(), id);
    // Every chained call must accept the missing renderable and still return the tile, so the
    // chain reaches SetLayer.
    basic->ShiftPos(16, 16).SetPos(5, 5).SetLayer(3);
    ASSERT_TRUE(basic->Draw().has_value());
    ASSERT_TRUE(basic->FloorDraw().has_value());
    basic->Delete();
    // The same id through Collision's parser does get a picture, so only Basic's parser drops it.
    auto solid = std::make_shared<Collision>();
    solid->AssignRenderable(ForestClimate, id);
    EXPECT_FALSE(solid->IsNil()) << id;
  }
}

// A missing tile and a tile without renderable answer every question and
// ignore every command.
TEST_F(KindsTest, MissingAndEmptyTilesAreSafe) {
  const TilePtr none;
  EXPECT_TRUE(IsNil(none));
  EXPECT_FALSE(IsFloor(none));
  EXPECT_FALSE(IsTransient(none));
  EXPECT_FALSE(IsPatrolNode(none));
  EXPECT_EQ(Id(none), NoTileID);
  EXPECT_EQ(GetR(none), nullptr);
  Delete(none);
  EXPECT_TRUE(Draw(none).has_value());
  EXPECT_TRUE(FloorDraw(none).has_value());
  for (const Kind& k : kinds()) {
    SetUp();
    TilePtr t = k.make();
    EXPECT_TRUE(IsNil(t)) << k.name;
    t->AssignRenderable(BaseClimate, 17);  // no picture in any climate
    EXPECT_TRUE(IsNil(t)) << k.name;
    t->ShiftPos(16, 16).SetPos(32, 32).SetLayer(5);
    EXPECT_TRUE(t->Draw().has_value());
    EXPECT_TRUE(t->FloorDraw().has_value());
    if (auto c = std::dynamic_pointer_cast<Collision>(t)) {
      // SetFirstPos without a renderable returns before touching the space, and GetPos falls back
      // to (0, 0).
      c->SetFirstPos(16, 16);
      EXPECT_EQ(c->GetPos(), (std::pair<double, double>{0, 0}));
    }
    // A large box around every position tried confirms that no call filed a space.
    EXPECT_TRUE(filedAt(-100, -100, 400, 400).empty()) << k.name;
    t->Delete();
  }
}

// Collision kinds shift their picture but file the space at the point given.
TEST_F(KindsTest, ShiftPosMovesThePictureAndFilesTheSpaceAtTheShift) {
  auto water = std::make_shared<WaterTile>();
  water->AssignRenderable(BaseClimate, WaterTileID);
  // After one shift the picture and the space agree at (32, 48).
  water->ShiftPos(32, 48);
  EXPECT_EQ(water->GetPos(), (std::pair<double, double>{32, 48}));
  ASSERT_EQ(filedAt(32, 48, 16, 16).size(), 1u);
  // The second shift moves the picture on by (16, 0) to (48, 48), but the space goes to (16, 0)
  // itself and its old cell is left empty.
  water->ShiftPos(16, 0);
  EXPECT_EQ(water->GetPos(), (std::pair<double, double>{48, 48}));
  EXPECT_TRUE(filedAt(32, 48, 16, 16).empty());
  const auto filed = filedAt(16, 0, 16, 16);
  ASSERT_EQ(filed.size(), 1u);
  // The filed box is checked exactly, not just for overlap with the probe.
  EXPECT_EQ(filed[0]->GetX(), 16);
  EXPECT_EQ(filed[0]->GetY(), 0);
  EXPECT_EQ(filed[0]->GetW(), 16);
}

// SetPos is absolute for plain tiles and spouts, relative for labelled kinds.
TEST_F(KindsTest, SetPosAbsoluteForBasicRelativeForCollisionKinds) {
  for (const Kind& k : kinds()) {
    SetUp();
    const ID id = std::string(k.name) == "DoorTile" ? RightDoorTileID : SinkTileID;
    TilePtr t = k.make();
    t->AssignRenderable(BaseClimate, id);
    // Calling SetPos twice tells the two rules apart: an absolute move stays at (16, 32), a
    // relative one adds up to (32, 64).
    t->SetPos(16, 32);
    t->SetPos(16, 32);
    const bool relative = k.label >= 0;
    EXPECT_EQ(t->GetR()->GetX(), relative ? 32 : 16) << k.name;
    EXPECT_EQ(t->GetR()->GetY(), relative ? 64 : 32) << k.name;
    if (relative) {
      // The space is filed at the argument both times, so after the second call it is still at
      // (16, 32).
      EXPECT_EQ(filedAt(16, 32, 16, 16).size(), 1u) << k.name;
    }
    t->Delete();
  }
}

// Run-time liquids place their space without filing it.
TEST_F(KindsTest, SetFirstPosPlacesWithoutFiling) {
  auto oil = std::make_shared<OilTile>();
  oil->AssignRenderable(BaseClimate, OilTileID).ShiftPos(0, 0);
  // Clearing the tree after the ShiftPos that filed the space means any space found afterwards
  // would have been filed by SetFirstPos.
  collision::DefTree()->Clear();
  // From (0, 0) the shift by (64, 80) puts the picture at (64, 80), and Relocate gives the space
  // the same box.
  oil->SetFirstPos(64, 80);
  EXPECT_EQ(oil->GetPos(), (std::pair<double, double>{64, 80}));
  EXPECT_EQ(oil->GetSpace()->GetX(), 64);
  EXPECT_EQ(oil->GetSpace()->GetY(), 80);
  EXPECT_TRUE(filedAt(64, 80, 16, 16).empty());
}

TEST_F(KindsTest, RotatorAnswersRotator) {
  auto rot = std::make_shared<RotatorTile>();
  // Angle is set before AssignRenderable, which leaves it alone.
  rot->Angle = 135;
  rot->AssignRenderable(BossClimate, RotatorTileID);
  EXPECT_EQ(rot->GetRotationStrength(), 1);
  const vorn::event::CID id = rot->GetSpace()->GetCID();
  ASSERT_NE(id, 0);
  // The tile is found through the id held in its space and read through effects::Rotator, the
  // interface that particle reactions use.
  auto found = std::dynamic_pointer_cast<effects::Rotator>(id.E());
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetAngle(), 135);
  EXPECT_EQ(found->GetRotationStrength(), 1);
}

// A copy shares the renderable and space and keeps the dynamic kind and
// every field.
TEST_F(KindsTest, CopySharesTheRenderableAndKeepsTheKind) {
  for (const Kind& k : kinds()) {
    SetUp();
    const ID id = std::string(k.name) == "DoorTile" ? TallDoorTileID : FireTileID;
    TilePtr t = k.make();
    // Non-default field values are set before assignment so the copy can be checked for them.
    if (auto p = std::dynamic_pointer_cast<Particle>(t)) p->Angle = 30;
    if (auto d = std::dynamic_pointer_cast<DoorTile>(t)) d->Lock = 3;
    t->AssignRenderable(BaseClimate, id);
    t->SetPatrolNode(true);
    TilePtr c = t->Copy();
    const Tile& original = *t;
    const Tile& copy = *c;
    // typeid on a reference gives the dynamic type, so a Copy that returned a base-class tile
    // would fail here.
    EXPECT_EQ(typeid(copy), typeid(original)) << k.name;
    EXPECT_NE(c, t);
    EXPECT_EQ(c->GetR(), t->GetR()) << k.name;
    EXPECT_EQ(spaceOf(c), spaceOf(t)) << k.name;
    EXPECT_EQ(c->Id(), id);
    EXPECT_TRUE(c->IsPatrolNode());
    if (auto p = std::dynamic_pointer_cast<Particle>(c)) {
      EXPECT_EQ(p->Angle, 30);
    }
    if (auto d = std::dynamic_pointer_cast<DoorTile>(c)) {
      EXPECT_EQ(d->Lock, 3);
      EXPECT_EQ(d->CID, std::dynamic_pointer_cast<DoorTile>(t)->CID);
    }
    // Because the renderable is shared, a layer set through the copy and a Delete through the copy
    // both show on the original.
    c->SetLayer(7);
    EXPECT_EQ(t->GetR()->GetLayer(), 7) << k.name;
    c->Delete();
    EXPECT_EQ(t->GetR()->GetLayer(), render::UndrawnLayer) << k.name;
  }
}

TEST_F(KindsTest, PrototypesAreNineEmptyTilesWithWeights) {
  const struct {
    ID id;
    const std::type_info& kind;
    std::int64_t weight;
  } want[] = {
      {VoidTileID, typeid(Basic), 100000},     {TallDoorTileID, typeid(DoorTile), 5},
      {RightDoorTileID, typeid(DoorTile), 5},  {LeftDoorTileID, typeid(DoorTile), 5},
      {WaterTileID, typeid(WaterTile), 10},    {OilTileID, typeid(OilTile), 50},
      {TreloTileID, typeid(TreloTile), 100},   {FireTileID, typeid(FireTile), 100},
      {RotatorTileID, typeid(RotatorTile), 0},
  };
  // The table must hold exactly the nine listed prototypes; a new prototype fails this size check
  // until it has a row here.
  ASSERT_EQ(TileTypes.size(), std::size(want));
  for (const auto& w : want) {
    const auto it = TileTypes.find(w.id);
    ASSERT_NE(it, TileTypes.end()) << w.id;
    EXPECT_EQ(it->second.Weight, w.weight) << w.id;
    const Tile& proto = *it->second.T;
    EXPECT_EQ(typeid(proto), w.kind) << w.id;
    // Prototypes are never assigned, so they have no renderable and no space until a copy is
    // assigned.
    EXPECT_TRUE(proto.IsNil()) << w.id;
    EXPECT_EQ(spaceOf(std::const_pointer_cast<Tile>(it->second.T)), nullptr) << w.id;
  }
  // FloorTileID has no prototype.
  EXPECT_EQ(TileTypes.find(FloorTileID), TileTypes.end());
  // Two copies of one prototype are separate tiles, each assigned and
  // locked on its own; the prototype stays empty.
  auto a = std::dynamic_pointer_cast<DoorTile>(TileTypes.at(TallDoorTileID).T->Copy());
  // Two copies of one prototype are separate objects: each AssignRenderable gives its own
  // renderable and entity id, and a Lock set on one does not reach the other.
  auto b = std::dynamic_pointer_cast<DoorTile>(TileTypes.at(TallDoorTileID).T->Copy());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(a, b);
  a->Lock = 2;
  a->AssignRenderable(BaseClimate, TallDoorTileID);
  b->AssignRenderable(BaseClimate, TallDoorTileID);
  EXPECT_NE(a->GetR(), b->GetR());
  EXPECT_NE(a->CID, b->CID);
  EXPECT_EQ(b->Lock, 0);
  EXPECT_TRUE(TileTypes.at(TallDoorTileID).T->IsNil());
}

}  // namespace
}  // namespace trelo::tile
