// test-label: unit
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "trelo/characters/robots/fixture_test.h"
#include "trelo/stat/stat.h"

namespace trelo::characters::robots {
namespace {

using tools::firearms::FiringCh;
using tools::firearms::testing::TestChannel;

// Helpers that build a placed trashcan and set its search point and state directly, without any
// events.
class TrashcanTest : public RobotTest {
 protected:
  // NewTrashcan leaves the robot unplaced, so every test places it here first.
  static std::shared_ptr<Trashcan> trashcan(double x, double y) {
    auto t = NewTrashcan();
    t->SetPos(x, y);
    return t;
  }
  static void searchAt(Trashcan& t, double px, double py, std::int64_t state) {
    // The three fields are written under the record lock that guards them, so a frame never reads
    // a point from one search with the state of another.
    std::lock_guard g(*t.Lock());
    t.PlayerX = px;
    t.PlayerY = py;
    t.State = state;
  }
};

TEST_F(TrashcanTest, StartsWandering) {
  auto t = trashcan(100, 100);
  EXPECT_EQ(t->State, WanderingState);
  EXPECT_EQ(t->GetHealth(), 200);
  EXPECT_EQ(t->GetMass(), 128);
  EXPECT_EQ(t->HearingRadius, 128);
  EXPECT_EQ(t->SwitchTime, -1);
  EXPECT_EQ(t->Speed.GetPos(), std::make_pair(0.5, 0.5));
  EXPECT_EQ(t->Space->GetLabel(), class_::TrashcanLabel);
}

TEST_F(TrashcanTest, ResistancesTurnHitsIntoDamage) {
  // Normal 10 gives 9, water 4 gives 2 and fire 3 gives 1, while sleep and bind do nothing.
  auto t = trashcan(100, 100);
  struct tc {
    Label kind;
    std::int64_t amount, damage;
  };
  const tc cases[] = {{class_::NormalLabel, 10, 9},  {class_::LaserLabel, 10, 10},
                      {class_::PierceLabel, 10, 10}, {class_::SleepLabel, 10, 0},
                      {class_::BindLabel, 10, 0},    {class_::WaterLabel, 4, 2},
                      {class_::FireLabel, 3, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(t->ApplyResistance(c.kind, c.amount), c.damage) << c.kind;
  }
  onHitHealthy(t->id, effects::OnHitPayload{class_::NormalLabel, 10});
  // Health falls from 200 to 191, the same 9 that ApplyResistance reports for a normal hit of 10.
  EXPECT_EQ(t->GetHealth(), 191);
}

TEST_F(TrashcanTest, EveryCautionAddsSpeedUpTo1Point5) {
  auto t = trashcan(100, 100);
  // Each round is caution, a repeated caution, then alertOff. The speed starts at 0.5 and is 1.5
  // after ten rounds, and five more rounds leave it exactly at 1.5 on both axes.
  for (int i = 0; i < 10; ++i) {
    caution(t->id, {});
    caution(t->id, {});  // a second one while cautious changes nothing
    alertOff(t->id, {});
    EXPECT_EQ(t->State, WanderingState);
  }
  EXPECT_NEAR(t->Speed.X(), 1.5, 1e-9);
  for (int i = 0; i < 5; ++i) {
    caution(t->id, {});
    alertOff(t->id, {});
  }
  EXPECT_EQ(t->Speed.GetPos(), std::make_pair(1.5, 1.5));
}

// Only an alert lets it look for the player, and then only within 32
// pixels of the search point, along a ray that meets the player.
TEST_F(TrashcanTest, EngagesOnlyWhenAlertAndThePlayerIsWithinReach) {
  // The search point (128, 100) is 28 pixels from the trashcan at (100, 100), inside its 32-pixel
  // reach, and the player's box covers that point.
  auto player = newTarget(120, 92, 16, 16);
  auto t = trashcan(100, 100);
  searchAt(*t, 128, 100, WanderingState);
  frame(*t);
  EXPECT_EQ(t->State, WanderingState);

  searchAt(*t, 128, 100, AlertState);
  frame(*t);
  EXPECT_EQ(t->State, EngageState);

  // The player walked off; the stored point is still close but the ray
  // toward it meets nothing.
  (void)vorn::collision::UpdateSpace(300, 300, 16, 16, player->space);
  frame(*t);
  EXPECT_EQ(t->State, AlertState);
}

TEST_F(TrashcanTest, SpraysEveryEngagedFrame) {
  TestChannel channel;
  // Routes the sprays to a test channel so they can be counted; storing nullptr at the end puts
  // the default back for later tests.
  FiringCh.store(channel.Chan());
  auto player = newTarget(120, 92, 16, 16);
  auto t = trashcan(100, 100);
  searchAt(*t, 128, 100, EngageState);
  frames(*t, 5);
  EXPECT_EQ(t->State, EngageState);
  // Five engaged frames must give five sprays; Eventually allows for shots that arrive after the
  // frames return.
  EXPECT_TRUE(testing_support::Eventually([&] { return channel.Got().size() == 5; }));
  FiringCh.store(nullptr);
}

TEST_F(TrashcanTest, ClearsTheOilUnderItWithoutSlowing) {
  // The listener is in place, and Settle has run, before the trashcan exists, so the TilePlace
  // event cannot be missed.
  rec.Listen(0, "TilePlace");
  vorn::event::Settle();
  // x 100.5 shows the truncation: the payload carries int(100.5) = 100. The oil box from 96 to 128
  // covers the foot.
  auto t = trashcan(100.5, 100);
  box(96, 96, 32, 32, class_::OilLabel);
  // The foot's reactions, as the machine runs them.
  (void)t->FootSpace->CallOnHits()->Recv();
  // Friction stays 1, so rolling over the oil does not slow it.
  EXPECT_EQ(t->GetEnvFriction(), 1);
  ASSERT_TRUE(rec.WaitFor(0, "TilePlace"));
  EXPECT_EQ(std::any_cast<std::vector<std::int64_t>>(rec.Of(0, "TilePlace")[0].payload),
            (std::vector<std::int64_t>{0, 100, 100}));
}

TEST_F(TrashcanTest, FragNeverDestroysAndDeathLeavesNothingInTheTree) {
  rec.Listen(0, "Noise");
  rec.Listen(0, "EnemyKilled");
  vorn::event::Settle();
  auto t = trashcan(100, 100);
  const auto id = t->id;
  // Health 5 less the fixed 10 of a frag gives -5, yet the entity stays registered, since a frag
  // never destroys it.
  t->SetHealth(5);
  trashcanFrag(id, {});
  EXPECT_EQ(t->GetHealth(), -5);
  EXPECT_NE(vorn::event::CID(id).E(), nullptr);
  // 100 ms passes before the next hit, which the status tests show ends an invulnerability window,
  // so the one-point laser hit is not refused and finishes it.
  clock.Advance(std::chrono::milliseconds(100));
  onHitHealthy(id, effects::OnHitPayload{class_::LaserLabel, 1});
  EXPECT_EQ(vorn::event::CID(id).E(), nullptr);
  EXPECT_TRUE(vorn::collision::DefTree()
                  ->Search(*vorn::collision::NewRect(-2000, -2000, 4000, 4000))
                  .empty());
  ASSERT_TRUE(rec.WaitFor(0, "Noise"));
  // The Noise payload carries the trashcan's position (100, 100) and a third value, 5.
  EXPECT_EQ(std::any_cast<std::vector<double>>(rec.Of(0, "Noise")[0].payload),
            (std::vector<double>{100, 100, 5}));
  EXPECT_TRUE(rec.WaitFor(0, "EnemyKilled"));
  // A later move of the dead trashcan files nothing again.
  t->UpdateSpaces();
  // Even after UpdateSpaces on the dead trashcan, a search over the whole area finds no space.
  EXPECT_TRUE(vorn::collision::DefTree()
                  ->Search(*vorn::collision::NewRect(-2000, -2000, 4000, 4000))
                  .empty());
}

}  // namespace
}  // namespace trelo::characters::robots
