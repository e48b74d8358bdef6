// test-label: unit
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "trelo/characters/robots/common.h"
#include "trelo/characters/robots/fixture_test.h"

namespace trelo::characters::robots {
namespace {

class OrbTest : public RobotTest {
 protected:
  static std::shared_ptr<Orb> orb(double x, double y) {
    auto o = NewOrb();
    o->SetPos(x, y);
    return o;
  }
  static double angle(const Orb& o) {
    std::lock_guard g(*o.Lock());
    return o.sweepAngle;
  }
  static std::string still(const Orb& o) {
    return std::dynamic_pointer_cast<vorn::render::Compound>(o.R)->Get();
  }
  // Engaged with the search point (px, py).
  static void engage(Orb& o, double px, double py) {
    std::lock_guard g(*o.Lock());
    o.PlayerX = px;
    o.PlayerY = py;
    o.State = EngageState;
  }
  // The cone's aim for an orb at (x, y) whose search point is (px, py).
  static double aim(double x, double y, double px, double py) {
    double a = std::atan2(py - y - 8, px - x + 8) * degPerRad;
    if (a < 0) a += 360;
    return a > 135 ? a - 20 : a;
  }
};

TEST_F(OrbTest, StartsAsPlacedForPatrol) {
  auto o = orb(64, 80);
  EXPECT_EQ(o->GetHealth(), 60);
  EXPECT_EQ(o->GetMass(), 20);
  EXPECT_EQ(o->Speed.GetPos(), std::make_pair(1.5, 1.5));
  EXPECT_EQ(o->HearingRadius, 0);
  EXPECT_EQ(angle(*o), -30);
  EXPECT_EQ(o->Space->GetLabel(), class_::OrbLabel);
  EXPECT_EQ(o->FootSpace->GetSpace()->GetLabel(), class_::OrbFootLabel);
  EXPECT_EQ(still(*o), "stillRT");
  // The foot is filed again under its new label: another orb's foot meets it.
  auto other = orb(64, 80);
  EXPECT_EQ(other->FootCheck(), o->FootSpace->GetSpace());
}

// Nothing around: 30 frames of pause, 120 rays 3 degrees apart, one closing
// frame. Each ray meets nothing and its line runs its whole length.
TEST_F(OrbTest, SweepFromMinus30Takes151FramesAndEndsPatrolling) {
  auto o = orb(200, 200);
  o->State = SweepState;
  std::vector<std::string> shown;
  int n = 0;
  while (o->State != PatrollingState && n < 1000) {
    frame(*o);
    shown.push_back(still(*o));
    ++n;
  }
  EXPECT_EQ(n, 151);
  EXPECT_EQ(angle(*o), -30);
  const auto ls = lines();
  ASSERT_EQ(ls.size(), 120u);
  for (std::size_t i = 0; i < ls.size(); ++i) {
    const auto& l = ls[i];
    EXPECT_NEAR(std::hypot(l.X2 - l.X1, l.Y2 - l.Y1), LaserLength, 1e-9) << i;
    double a = std::atan2(l.Y2 - l.Y1, l.X2 - l.X1) * degPerRad;
    if (a < -1e-9) a += 360;
    EXPECT_NEAR(a, 3.0 * static_cast<double>(i), 1e-9);
  }
  EXPECT_EQ(shown[29], "stillRT");
  EXPECT_EQ(shown[44], "stillDN");   // ray at 42, the angle now 45
  EXPECT_EQ(shown[74], "stillLT");   // 135
  EXPECT_EQ(shown[104], "stillUP");  // 225
  EXPECT_EQ(shown[134], "stillRT");  // 315
}

TEST_F(OrbTest, SweepRayMeetingThePlayerEngagesAndAlerts) {
  rec.Listen(0, "Alert");
  vorn::event::Settle();
  auto player = newTarget(250, 180, 16, 32);
  auto o = orb(200, 200);
  o->State = SweepState;
  frames(*o, 30);
  EXPECT_EQ(o->State, SweepState);
  EXPECT_TRUE(lines().empty());
  frame(*o);  // the ray at 0 degrees
  EXPECT_EQ(o->State, EngageState);
  EXPECT_EQ(o->PlayerX, 258);
  EXPECT_EQ(o->PlayerY, 196);
  ASSERT_EQ(lines().size(), 1u);
  EXPECT_NEAR(lines()[0].X2, 250, 1);
  ASSERT_TRUE(rec.WaitFor(0, "Alert"));
  EXPECT_EQ(std::any_cast<std::vector<double>>(rec.Of(0, "Alert")[0].payload),
            (std::vector<double>{258, 196}));
}

// The cone's ten rays leave at a, a + 4, ..., a + 36: a small player on one
// of them is hit, one just outside the fan on either side is not.
TEST_F(OrbTest, ConeHitsOnlyFromAimToAimPlus36) {
  struct tc {
    double offset;
    bool hit;
  };
  // The alert of a hit may still run while the next case starts; the cases
  // share one search point, near enough to the points of the earlier hits
  // that a late alert does not move it.
  const tc cases[] = {{-8, false}, {44, false}, {0, true}, {16, true}, {36, true}};
  for (const auto& c : cases) {
    SetUp();
    auto o = orb(200, 200);
    const double px = 300, py = 260;
    const double a = aim(200, 200, px, py) + c.offset;
    const double cx = 208 + 100 * std::cos(a / degPerRad);
    const double cy = 191 + 100 * std::sin(a / degPerRad);
    auto player = newTarget(cx - 2, cy - 2, 4, 4);
    rec.Listen(player->id, "onHit");
    vorn::event::Settle();
    engage(*o, px, py);
    frame(*o);
    if (c.hit) {
      EXPECT_EQ(o->State, EngageState) << c.offset;
      // The line runs to the player's centre, the new search point.
      ASSERT_EQ(lines().size(), 1u);
      EXPECT_NEAR(lines()[0].X2, cx, 1e-9);
      EXPECT_NEAR(lines()[0].Y2, cy, 1e-9);
      ASSERT_TRUE(rec.WaitFor(player->id, "onHit")) << c.offset;
      EXPECT_EQ(std::any_cast<effects::OnHitPayload>(rec.Of(player->id, "onHit")[0].payload),
                (effects::OnHitPayload{class_::LaserLabel, 1}));
    } else {
      EXPECT_EQ(o->State, SweepState) << c.offset;
      EXPECT_EQ(angle(*o), 0);
      EXPECT_TRUE(lines().empty());
    }
    TearDown();
  }
}

TEST_F(OrbTest, PlayerLeavingTheConeStartsASweepFromZeroWithoutPause) {
  auto player = newTarget(250, 175, 16, 32);
  auto o = orb(200, 200);
  engage(*o, 258, 191);
  frame(*o);
  ASSERT_EQ(o->State, EngageState);
  (void)vorn::collision::UpdateSpace(100, 400, 16, 32, player->space);
  frame(*o);
  EXPECT_EQ(o->State, SweepState);
  EXPECT_EQ(angle(*o), 0);
  clearLines();
  frame(*o);
  EXPECT_EQ(angle(*o), 3);
  EXPECT_EQ(lines().size(), 1u);
}

// Smoke and fire shield the player; the cone reaches 300 pixels.
TEST_F(OrbTest, SmokeFireAndDistanceKeepThePlayerSafe) {
  struct tc {
    const char* name;
    double distance;
    Label shield;
    bool hit;
  };
  const tc cases[] = {{"in reach", 290, -1, true},
                      {"behind smoke", 290, class_::SmokeLabel, false},
                      {"behind fire", 290, class_::FireLabel, false},
                      {"301 px", 301, -1, false}};
  for (const auto& c : cases) {
    SetUp();
    auto o = orb(200, 200);
    const double left = 208 + c.distance;
    auto player = newTarget(left, 175, 16, 32);
    if (c.shield >= 0) box(308, 100, 8, 200, c.shield);
    engage(*o, left + 8, 191);
    frame(*o);
    EXPECT_EQ(o->State == EngageState, c.hit) << c.name;
    EXPECT_EQ(lines().size(), c.hit ? 1u : 0u) << c.name;
    TearDown();
  }
}

TEST_F(OrbTest, AlertLeavesAnEngagedOrbEngagedAndAlertOffReturnsToPatrol) {
  auto o = orb(200, 200);
  engage(*o, 10, 10);
  alert(o->id, std::vector<double>{500, 500});
  EXPECT_EQ(o->State, EngageState);
  EXPECT_EQ(o->PlayerX, 500);
  EXPECT_EQ(o->Speed.GetPos(), std::make_pair(2.5, 2.5));
  alertOff(o->id, {});
  EXPECT_EQ(o->State, PatrollingState);
  EXPECT_EQ(o->Speed.GetPos(), std::make_pair(1.5, 1.5));
  alert(o->id, std::vector<double>{100, 100});
  EXPECT_EQ(o->State, AlertState);
  EXPECT_EQ(o->DefWaitTime, 50);
  caution(o->id, {});
  EXPECT_EQ(o->State, AlertState);
  EXPECT_EQ(o->SwitchTime, 3000);
}

// Walls, grates and standing feet stop an orb; crates, the exit and a
// crawling player's foot do not, and oil does not slow it.
TEST_F(OrbTest, WhatStopsAnOrbAndWhatDoesNot) {
  struct tc {
    Label label;
    bool stops;
  };
  const tc cases[] = {{class_::WallLabel, true},         {class_::GrateLabel, true},
                      {class_::StandingFootLabel, true}, {class_::CrateLabel, false},
                      {class_::LevelExitLabel, false},   {class_::CrawlingFootLabel, false},
                      {class_::OilLabel, false}};
  for (const auto& c : cases) {
    SetUp();
    auto o = orb(100, 100);
    auto s = box(96, 100, 24, 24, c.label);
    EXPECT_EQ(o->FootCheck() == s, c.stops) << c.label;
    (void)o->FootSpace->CallOnHits()->Recv();
    EXPECT_EQ(o->GetEnvFriction(), 1) << c.label;
    TearDown();
  }
}

TEST_F(OrbTest, ResistancesTurnHitsIntoDamage) {
  auto o = orb(200, 200);
  struct tc {
    Label kind;
    std::int64_t amount, damage;
  };
  const tc cases[] = {{class_::SleepLabel, 50, 0},  {class_::NormalLabel, 1, 1},
                      {class_::NormalLabel, 10, 7}, {class_::LaserLabel, 10, 6},
                      {class_::WaterLabel, 3, 1},   {class_::OilLabel, 3, 1},
                      {class_::FireLabel, 8, 3},    {class_::PierceLabel, 10, 10}};
  for (const auto& c : cases) {
    EXPECT_EQ(o->ApplyResistance(c.kind, c.amount), c.damage) << c.kind << " " << c.amount;
  }
  // A bullet of damage 1 still does 1.
  onHitHealthy(o->id, effects::OnHitPayload{class_::NormalLabel, 1});
  EXPECT_EQ(o->GetHealth(), 59);
}

TEST_F(OrbTest, SleepDoesNothingAndBindOnlyStuns) {
  auto o = orb(200, 200);
  for (int i = 0; i < 400; ++i) {
    EXPECT_EQ(o->ApplyResistance(class_::SleepLabel, 1000), 0);
    EXPECT_EQ(o->ApplyResistance(class_::BindLabel, 1000), 0);
  }
  std::lock_guard g(*o->Lock());
  EXPECT_GT(o->Status->stunGradient, 0);
  EXPECT_FALSE(o->Status->slept);
  EXPECT_EQ(o->GetHealth(), 60);
}

TEST_F(OrbTest, FragNeverDestroysButTheNextCountedHitDoes) {
  auto o = orb(200, 200);
  const auto id = o->id;
  o->SetHealth(3);
  orbFireG(id, {});
  EXPECT_EQ(o->GetHealth(), -2);
  EXPECT_NE(vorn::event::CID(id).E(), nullptr);
  clock.Advance(std::chrono::milliseconds(100));
  rec.Listen(0, "Noise");
  vorn::event::Settle();
  onHitHealthy(id, effects::OnHitPayload{class_::PierceLabel, 1});
  EXPECT_EQ(vorn::event::CID(id).E(), nullptr);
  EXPECT_EQ(o->X(), -1000);
  for (const auto& s :
       vorn::collision::DefTree()->Search(*vorn::collision::NewRect(-2000, -2000, 4000, 4000))) {
    EXPECT_NE(s->GetCID(), id);
  }
  ASSERT_TRUE(rec.WaitFor(0, "Noise"));
  EXPECT_EQ(std::any_cast<std::vector<double>>(rec.Of(0, "Noise")[0].payload),
            (std::vector<double>{-0.0 + 200, 200, 5}));
}

}  // namespace
}  // namespace trelo::characters::robots
