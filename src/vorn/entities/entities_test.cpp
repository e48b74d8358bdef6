/*
 * Tests the entity blocks: friction on a moving block's delta, registration under an entity id
 * when a block is made with id 0 or passed to Init, copies that share position, renderable and
 * collision space, SetPos and Shift filing the space in the default collision tree, Destroy
 * removing bindings and the registration, and the String texts. The fixture starts the bus worker
 * once per suite. Before each test it resets the entity list and clears the default tree, so every
 * test's ids count from 1 and filed sees only that test's spaces.
 */
#include "vorn/entities/entities.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "task/spawn.h"
#include "testing/bus.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"
#include "vorn/render/sprite.h"

namespace vorn::entities {
namespace {

using namespace std::chrono_literals;

class EntitiesTest : public ::testing::Test {
 protected:
  // Bindings are applied only by a running worker, and Settle in the tests below needs one.
  static void SetUpTestSuite() { testing_support::StartBusWorker(); }
  void SetUp() override {
    event::ResetEntities();
    collision::DefTree()->Clear();
  }
};

// True when the default tree returns s itself among the hits for its bounds; hits are compared by
// pointer, so an equal but distinct space does not count.
bool filed(const collision::SpacePtr& s) {
  for (const auto& hit : collision::DefTree()->Search(s->Bounds())) {
    if (hit == s) return true;
  }
  return false;
}

TEST_F(EntitiesTest, ApplyFrictionScalesClampsAndSnapsToZero) {
  struct Case {
    double friction, outside, dx, dy, wantX, wantY;
  } cases[] = {
      {0.85, 0.5, 1, 0, 0.575, 0},     // factor 1 - 0.425
      {3, 0.5, 4, 4, 0, 0},            // factor clamped to 0
      {0.85, -1, 2, 0, 2, 0},          // factor clamped to 1
      {0.85, -1, 0.005, 0.005, 0, 0},  // shorter than 0.01 after the scale
      {0, 0.5, 0.005, 0.005, 0, 0},    // factor exactly 1
  };
  // Each case builds a fresh vMoving, so no delta carries over; a failure prints the friction and
  // outside values that caused it.
  for (const auto& c : cases) {
    vMoving m;
    m.Friction = c.friction;
    m.Delta.SetPos(c.dx, c.dy);
    m.ApplyFriction(c.outside);
    EXPECT_NEAR(m.GetDelta().X(), c.wantX, 1e-9) << c.friction << " " << c.outside;
    EXPECT_NEAR(m.GetDelta().Y(), c.wantY, 1e-9) << c.friction << " " << c.outside;
  }
}

// With cid 0 the block is registered and gets id 1 from the freshly reset list; the registry's
// record shares the Space pointer with the local value.
TEST_F(EntitiesTest, ZeroCidRegistersARecordSharingTheBlocksStorage) {
  auto r = render::NewSprite(0, 0, nullptr);
  Solid s = NewSolid(10, 20, 16, 8, r, 0);
  ASSERT_EQ(s.id, 1);
  EXPECT_EQ(event::HighestID(), 1);
  EXPECT_EQ(s.Space->GetCID(), 1);
  EXPECT_EQ(r->GetX(), 10);
  auto rec = std::dynamic_pointer_cast<Solid>(event::CID(1).E());
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(rec->id, 1);
  EXPECT_EQ(rec->Space, s.Space);

  s.SetPos(30, 40);  // moves the registered record, the renderable and files the space
  EXPECT_EQ(rec->X(), 30);
  EXPECT_EQ(rec->Y(), 40);
  EXPECT_EQ(r->GetY(), 40);
  EXPECT_TRUE(filed(s.Space));
  EXPECT_EQ(s.Space->GetX(), 30);

  Solid copy = s;  // copies share position, renderable and space; the size is copied
  copy.W = 99;
  copy.ShiftY(2);
  // ShiftY on the copy moved the original from 40 to 42 because position is shared, while W stays
  // 16 because size is a plain copied field.
  EXPECT_EQ(s.Y(), 42);
  EXPECT_EQ(s.W, 16);
  EXPECT_EQ(copy.Space, s.Space);
}

TEST_F(EntitiesTest, EachConstructorRegistersOnceWithItsOwnType) {
  Doodad d = NewDoodad(3, 4, nullptr, 7);  // a given id registers nothing
  EXPECT_EQ(d.id, 7);
  EXPECT_EQ(d.X(), 3);
  EXPECT_EQ(event::HighestID(), 0);

  Moving m = NewMoving(1, 2, 3, 4, nullptr, 0, 0.85);
  Interactive i = NewInteractive(1, 2, 3, 4, nullptr, 0, 0.5);
  Reactive re = NewReactive(1, 2, 3, 4, nullptr, 0);
  // The three constructors given id 0 take ids 1, 2 and 3; the doodad made with id 7 did not
  // count.
  EXPECT_EQ(event::HighestID(), 3);
  EXPECT_NE(std::dynamic_pointer_cast<Moving>(event::CID(m.id).E()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<Interactive>(event::CID(i.id).E()), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<Reactive>(event::CID(re.id).E()), nullptr);
  EXPECT_EQ(m.Friction, 0.85);
  EXPECT_EQ(i.RSpace->GetSpace()->GetCID(), i.id);
  EXPECT_EQ(m.GetDelta().X(), 0);
  EXPECT_NE(m.Delta.Xp(), m.Speed.Xp());
  EXPECT_FALSE(filed(m.Space));  // made, not filed
}

TEST_F(EntitiesTest, InitOfAPlainValueRegistersACopy) {
  Doodad d = NewDoodad(5, 6, nullptr, 9);
  // A value made with id 9 is registered as a copy and its id is overwritten with the new id 1;
  // the copy shares position storage, so moving d moves the record.
  const event::CID id = d.Init();
  EXPECT_EQ(id, 1);
  EXPECT_EQ(d.id, 1);
  auto rec = std::dynamic_pointer_cast<Doodad>(id.E());
  ASSERT_NE(rec, nullptr);
  d.SetPos(7, 8);
  EXPECT_EQ(rec->X(), 7);
}

TEST_F(EntitiesTest, ShiftReadsThePositionWithItsOffset) {
  Solid s = NewSolid(0, 0, 4, 4, nullptr, 3);
  const physics::Vector stored = s;
  // Rebuilds the point over the same storage with 5 as the extra x argument, so an x read gives
  // stored plus 5.
  static_cast<Point&>(s) = Point(physics::Vector(stored.Xp(), stored.Yp(), 5, 0));
  s.ShiftX(1);
  EXPECT_EQ(s.GetPos().first, 6);  // SetPos(0 + 5 + 1): the stored x grows by 6
  // The space gets the read value: 5 plus the stored 6 is 11.
  EXPECT_EQ(s.Space->GetX(), 11);
}

TEST_F(EntitiesTest, DestroyUndrawsUnregistersAndRemovesTheSpace) {
  auto r = render::NewSprite(0, 0, nullptr);
  Solid s = NewSolid(1, 1, 4, 4, r, 0);
  s.SetPos(2, 2);
  ASSERT_TRUE(filed(s.Space));
  std::atomic<int> calls{0};
  // Settle applies this bind before Destroy queues its removal, so the test checks a removal and
  // not a bind that never landed.
  s.Bind([&](event::CID, const std::any&) { return ++calls, event::ResultKeep; }, "Ping");
  event::Settle();

  s.Destroy();
  event::Settle();
  EXPECT_EQ(r->GetLayer(), render::UndrawnLayer);
  EXPECT_EQ(event::CID(s.id).E(), nullptr);
  EXPECT_FALSE(filed(s.Space));
  // The trigger runs after Destroy's unbind has settled, so a binding left behind would raise
  // calls.
  auto done = event::CurrentBus()->TriggerBack("Ping");
  done->Recv();
  EXPECT_EQ(calls.load(), 0);

  // A reactive block's space stays where its owner filed it.
  Reactive re = NewReactive(1, 1, 4, 4, nullptr, 0);
  re.SetPos(1, 1);
  re.Destroy();
  EXPECT_TRUE(filed(re.RSpace->GetSpace()));
}

TEST_F(EntitiesTest, DestroyWithoutAnIdLeavesOtherBindingsAlone) {
  std::atomic<int> calls{0};
  event::GlobalBind([&](event::CID, const std::any&) { return ++calls, event::ResultKeep; },
                    "Ping");
  event::Settle();
  Doodad d = NewDoodad(0, 0, nullptr, 7);
  // With id 0, Destroy must not remove by id, since a removal under id 0 reaches every entity's
  // bindings, including the global Ping one, which must still run once.
  d.id = 0;
  d.Destroy();
  event::Settle();
  event::CurrentBus()->TriggerBack("Ping")->Recv();
  EXPECT_EQ(calls.load(), 1);
}

TEST_F(EntitiesTest, Texts) {
  // Positions print with two decimals, so 1.005 shows as 1.00.
  Doodad d = NewDoodad(1.005, 2, nullptr, 4);
  EXPECT_EQ(d.String(), "Doodad: \nP{ X(): 1.00, Y(): 2.00 }\nR:{ nil }\nID:{ 4 }");
  Solid s = NewSolid(1, 2, 3.5, 4, nullptr, 4);
  const std::string doodad = "Doodad: \nP{ X(): 1.00, Y(): 2.00 }\nR:{ nil }\nID:{ 4 }";
  EXPECT_EQ(s.String(),
            "Solid:\n{" + doodad + "},\nW: 3.50, H: 4.00,\nS:{" + s.Space->String() + "}");
  Reactive re = NewReactive(1, 2, 3.5, 4, nullptr, 4);
  EXPECT_EQ(re.String(), "Reactive:\n{" + doodad + " }, \nW: 3.50, H: 4.00,\nS:{ " +
                             re.RSpace->GetSpace()->String() + "}");
  Moving m = NewMoving(1, 2, 3.5, 4, nullptr, 4, 1);
  EXPECT_EQ(m.Describe(), "vorn::entities::Moving " + m.Solid::String());
  // From (1.005, 2) to (4.005, 6) the sides are 3 and 4, so the distance is 5.
  EXPECT_NEAR(d.DistanceTo(4.005, 6), 5, 1e-9);
}

}  // namespace
}  // namespace vorn::entities
