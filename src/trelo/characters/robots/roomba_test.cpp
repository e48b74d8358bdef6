// test-label: unit
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "trelo/characters/robots/fixture_test.h"

namespace trelo::characters::robots {
namespace {

using Pos = std::pair<double, double>;

class RoombaTest : public RobotTest {
 protected:
  static std::shared_ptr<Roomba> roomba(double x, double y) {
    auto r = NewRoomba();
    r->SetPos(x, y);
    return r;
  }
  static void step(const Roomba& r, int n = 1) {
    for (int i = 0; i < n; ++i) roombaEnter(r.id, {});
  }
  static Pos pos(const Roomba& r) { return {r.X(), r.Y()}; }
  static Pos delta(const Roomba& r) { return r.Delta.GetPos(); }
  static bool following(const Roomba& r) {
    std::lock_guard g(*r.Lock());
    return r.turningMode;
  }
};

// An 8 by 6 tile room closed by walls: the roomba drives to the right wall,
// then keeps following the walls round, touching all four, never leaving.
TEST_F(RoombaTest, FollowsTheWallsOfAClosedRoomAndNeverLeaves) {
  box(-16, -16, 160, 16, class_::WallLabel);
  box(-16, 96, 160, 16, class_::WallLabel);
  box(-16, 0, 16, 96, class_::WallLabel);
  box(128, 0, 16, 96, class_::WallLabel);
  auto r = roomba(56, 24);
  double minX = 1e9, minY = 1e9, maxX = -1e9, maxY = -1e9;
  for (int i = 0; i < 1500; ++i) {
    step(*r);
    const double x = r->X(), y = r->Y() + 16;
    ASSERT_GE(x, 0) << i;
    ASSERT_GE(y, 0) << i;
    ASSERT_LE(x + 16, 128) << i;
    ASSERT_LE(y + 16, 96) << i;
    ASSERT_EQ(r->RSpace->GetSpace()->GetX(), x) << i;
    ASSERT_EQ(r->RSpace->GetSpace()->GetY(), y) << i;
    minX = std::min(minX, x), maxX = std::max(maxX, x);
    minY = std::min(minY, y), maxY = std::max(maxY, y);
    if (i > 40) {
      ASSERT_TRUE(following(*r)) << i;
    }
  }
  EXPECT_LE(minX, 2);
  EXPECT_LE(minY, 2);
  EXPECT_GE(maxX + 16, 126);
  EXPECT_GE(maxY + 16, 94);
}

// Frame 13 brings the body into the player: hurt once, 30 frames standing,
// the alarm at its own position on the last of them, then away the way it
// came.
TEST_F(RoombaTest, BumpsThePlayerOnceWaits30FramesAlertsAndReverses) {
  rec.Listen(0, "Alert");
  vorn::event::Settle();
  auto player = newTarget(40, 16, 16, 16);
  auto r = roomba(0, 0);
  step(*r, 12);
  EXPECT_EQ(player->hurts, 0);
  step(*r);
  EXPECT_EQ(pos(*r), Pos(26, 0));
  EXPECT_EQ(player->hurts, 1);
  EXPECT_EQ(player->GetHealth(), 95);
  step(*r, 29);
  EXPECT_EQ(pos(*r), Pos(26, 0));
  EXPECT_EQ(delta(*r), Pos(2, 0));
  step(*r);  // the 30th frame of the stop
  EXPECT_EQ(pos(*r), Pos(26, 0));
  EXPECT_EQ(delta(*r), Pos(-2, 0));
  ASSERT_TRUE(rec.WaitFor(0, "Alert"));
  EXPECT_EQ(std::any_cast<std::vector<double>>(rec.Of(0, "Alert")[0].payload),
            (std::vector<double>{26, 0}));
  step(*r, 10);
  EXPECT_EQ(pos(*r), Pos(6, 0));
  EXPECT_EQ(player->hurts, 1);
  EXPECT_EQ(rec.Of(0, "Alert").size(), 1u);
}

// The move that brings the body into the player and into a wall at once:
// the player is bumped, and the roomba waits out its stop beside the wall,
// not in it, then leaves the way it came.
TEST_F(RoombaTest, BumpsAPlayerAgainstAWallFromOutsideTheWall) {
  box(40, 0, 16, 64, class_::WallLabel);
  auto player = newTarget(40, 16, 4, 16);  // pressed into the wall's face
  auto r = roomba(0, 0);
  step(*r, 13);
  EXPECT_EQ(player->hurts, 1);
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(pos(*r), Pos(24, 0)) << "stop frame " << i;
    step(*r);
  }
  EXPECT_EQ(delta(*r), Pos(-2, 0));
  step(*r);
  EXPECT_EQ(pos(*r), Pos(22, 0));
  EXPECT_EQ(player->hurts, 1);
}

TEST_F(RoombaTest, StandingFeetCratesAndTheExitTurnItACrawlingFootDoesNot) {
  struct tc {
    Label label;
    bool turns;
  };
  const tc cases[] = {{class_::WallLabel, true},
                      {class_::StandingFootLabel, true},
                      {class_::CrateLabel, true},
                      {class_::LevelExitLabel, true},
                      {class_::CrawlingFootLabel, false}};
  for (const auto& c : cases) {
    SetUp();
    box(40, 16, 16, 16, c.label);
    auto r = roomba(0, 0);
    step(*r, 13);
    if (c.turns) {
      EXPECT_EQ(pos(*r), Pos(24, 0)) << c.label;
      EXPECT_EQ(delta(*r), Pos(0, 2)) << c.label;
      EXPECT_TRUE(following(*r)) << c.label;
    } else {
      EXPECT_EQ(pos(*r), Pos(26, 0)) << c.label;
      EXPECT_EQ(delta(*r), Pos(2, 0)) << c.label;
    }
    TearDown();
  }
}

// Following a crate down its side; the crate is destroyed: four outside
// turns in four frames, then it drives straight on.
TEST_F(RoombaTest, AVanishedCrateSendsItStraightOnAfterFourOutsideTurns) {
  auto crate = box(40, 0, 16, 200, class_::CrateLabel);
  auto r = roomba(0, 0);
  step(*r, 13);
  ASSERT_TRUE(following(*r));
  step(*r, 5);
  EXPECT_EQ(pos(*r), Pos(24, 10));
  vorn::collision::Remove(crate);
  const Pos turns[] = {{2, 0}, {0, -2}, {-2, 0}, {0, 2}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(following(*r)) << i;
    step(*r);
    EXPECT_EQ(delta(*r), turns[i]) << i;
  }
  EXPECT_FALSE(following(*r));
  EXPECT_EQ(pos(*r), Pos(24, 10));
  for (int i = 1; i <= 10; ++i) {
    step(*r);
    EXPECT_EQ(pos(*r), Pos(24, 10 + 2 * i));
  }
}

TEST_F(RoombaTest, StunnedItHaltsWhileAStopKeepsCounting) {
  auto r = roomba(0, 0);
  {
    std::lock_guard g(*r->Lock());
    r->Status->stunned = true;
    r->stopped = 3;
  }
  step(*r, 5);
  EXPECT_EQ(pos(*r), Pos(0, 0));
  std::lock_guard g(*r->Lock());
  EXPECT_EQ(r->stopped, 0);
  EXPECT_EQ(r->Delta.GetPos(), Pos(-2, 0));
}

TEST_F(RoombaTest, WetItLeavesTreloAndPaintsWaterItDrivesThrough) {
  rec.Listen(0, "TilePlace");
  rec.Listen(0, "PlaceEffect");
  vorn::event::Settle();
  box(0, 16, 64, 16, class_::WaterLabel);
  auto r = roomba(0.5, 0);
  {
    std::lock_guard g(*r->Lock());
    r->Status->wet = true;
  }
  step(*r, 3);
  ASSERT_TRUE(rec.WaitFor(0, "TilePlace", 3));
  ASSERT_TRUE(rec.WaitFor(0, "PlaceEffect", 3));
  std::vector<std::vector<std::int64_t>> tiles;
  for (const auto& e : rec.Of(0, "TilePlace")) {
    tiles.push_back(std::any_cast<std::vector<std::int64_t>>(e.payload));
  }
  std::sort(tiles.begin(), tiles.end());
  EXPECT_EQ(tiles, (std::vector<std::vector<std::int64_t>>{{class_::TreloLabel, 0, 0},
                                                           {class_::TreloLabel, 2, 0},
                                                           {class_::TreloLabel, 4, 0}}));
  const auto paint = std::any_cast<std::vector<std::int64_t>>(rec.Of(0, "PlaceEffect")[0].payload);
  EXPECT_EQ(paint[2], 8);
  EXPECT_EQ(paint[3], class_::TreloLabel);
}

TEST_F(RoombaTest, TreloSpeedShowsFromTheNextTurn) {
  box(40, 16, 16, 16, class_::WallLabel);
  auto r = roomba(0, 0);
  roombaTreloOn(r->id, {});
  step(*r);
  EXPECT_EQ(delta(*r), Pos(2, 0));
  step(*r, 12);
  EXPECT_EQ(delta(*r), Pos(0, 3));
  roombaTreloOff(r->id, {});
  EXPECT_EQ(r->Speed.GetPos(), Pos(2, 2));
}

TEST_F(RoombaTest, ResistancesTurnHitsIntoDamage) {
  auto r = roomba(0, 0);
  struct tc {
    Label kind;
    std::int64_t amount, damage;
  };
  const tc cases[] = {{class_::NormalLabel, 10, 7}, {class_::WaterLabel, 3, 7},
                      {class_::OilLabel, 4, 2},     {class_::FireLabel, 4, 2},
                      {class_::SleepLabel, 9, 0},   {class_::BindLabel, 9, 0},
                      {class_::LaserLabel, 9, 9}};
  for (const auto& c : cases) EXPECT_EQ(r->ApplyResistance(c.kind, c.amount), c.damage) << c.kind;
  EXPECT_EQ(r->GetHealth(), 30);
}

// Each new emitter replaces one that has been stopped: the old one runs out
// and ends instead of scraping on unseen.
TEST_F(RoombaTest, NewSparksReplaceOnlyAStoppedEmitter) {
  auto r = roomba(0, 0);
  // A source's frame handler binds when the bus's worker gets to it; a stop
  // requested before that would be undone by it.
  vorn::event::Settle();
  std::shared_ptr<vorn::render::particle::Source> first;
  {
    std::lock_guard g(*r->Lock());
    first = r->sparks;
  }
  ASSERT_NE(first, nullptr);
  roombaSparksOn(r->id, {});
  std::shared_ptr<vorn::render::particle::Source> second;
  {
    std::lock_guard g(*r->Lock());
    second = r->sparks;
  }
  EXPECT_NE(second, first);
  vorn::event::Settle();
  roombaSparksOff(r->id, {});
  EXPECT_EQ(second->GetLayer(), vorn::render::UndrawnLayer);
  vorn::event::Settle();
  EXPECT_TRUE(testing_support::Eventually([&] {
    vorn::event::Trigger("EnterFrame", std::int64_t{0});
    return first->Ended() && second->Ended();
  }));
}

TEST_F(RoombaTest, DeathLeavesNothingBehind) {
  rec.Listen(0, "Noise");
  rec.Listen(0, "EnemyKilled");
  vorn::event::Settle();
  auto r = roomba(32, 32);
  const auto id = r->id;
  onHitHealthy(id, effects::OnHitPayload{class_::PierceLabel, 30});
  EXPECT_EQ(vorn::event::CID(id).E(), nullptr);
  EXPECT_EQ(pos(*r), Pos(-1000, -1000));
  EXPECT_EQ(r->R->GetX(), -1000);
  ASSERT_TRUE(rec.WaitFor(0, "Noise"));
  EXPECT_EQ(std::any_cast<std::vector<double>>(rec.Of(0, "Noise")[0].payload),
            (std::vector<double>{32, 32, 5}));
  EXPECT_TRUE(vorn::collision::DefTree()
                  ->Search(*vorn::collision::NewRect(-2000, -2000, 4000, 4000))
                  .empty());
}

}  // namespace
}  // namespace trelo::characters::robots
