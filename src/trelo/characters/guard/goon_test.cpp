// test-label: unit
#include "trelo/characters/guard/goon.h"

#include <gtest/gtest.h>

#include <any>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "testing/audio.h"
#include "trelo/characters/guard/fixture_test.h"
#include "trelo/class/soundfonts.h"
#include "trelo/effects/pickup.h"
#include "trelo/effects/recipes.h"
#include "trelo/effects/thrown.h"
#include "trelo/stat/stat.h"
#include "vorn/audio/audio.h"
#include "vorn/render/golden.h"
#include "vorn/render/image.h"
#include "vorn/timing/timing.h"

namespace trelo::characters::guard {
namespace {

using namespace std::chrono_literals;

std::int64_t state(const Goon& g) {
  return g.State.load();
}

// Thrown objects in the entity list.
int thrownCount() {
  int n = 0;
  for (std::int64_t i = 1; i <= vorn::event::HighestID(); ++i) {
    const auto e = vorn::event::CID(i).E();
    if (dynamic_cast<effects::Thrown*>(e.get()) != nullptr) ++n;
  }
  return n;
}

TEST_F(GoonTest, NewGoonStartsAsTheTableSays) {
  auto g = NewGoon();
  EXPECT_EQ(g->GetHealth(), 70);
  EXPECT_EQ(g->GetMaxHealth(), 70);
  EXPECT_EQ(g->GetMass(), 64);
  EXPECT_EQ(g->Speed.GetPos(), std::make_pair(1.0, 1.0));
  EXPECT_EQ(g->DefWaitTime, 50);
  EXPECT_EQ(g->DefWanderTime, 100);
  EXPECT_EQ(g->DefSwitchTime, 1500);
  EXPECT_EQ(g->SwitchTime, 1500);
  EXPECT_EQ(g->SwitchTimeRand, 200);
  EXPECT_EQ(g->HearingRadius, 64);
  EXPECT_EQ(g->sightAngle, 315);
  EXPECT_EQ(g->standAnim, "stand");
  EXPECT_EQ(g->gruntChance, 0.003);
  EXPECT_EQ(state(*g), IdleState);
  EXPECT_EQ(g->Picture(), "standRT");
  EXPECT_EQ(g->firearm.Anim, "rifle");
  for (const char* pose : {"stand", "walk", "pistol", "rifle"}) {
    for (const char* dir : {"RT", "DN", "UP", "LT"}) {
      const std::string name = std::string(pose) + dir;
      EXPECT_NE(g->Status->animation->GetSub(name), nullptr) << name;
      EXPECT_NE(g->overlayAnim->GetSub(name), nullptr) << name;
    }
  }
  ASSERT_NE(g->Space, nullptr);
  EXPECT_EQ(g->Space->GetLabel(), class_::GoonLabel);
  EXPECT_EQ(vorn::collision::DefTree()->HitLabel(vorn::collision::NewUnassignedSpace(61, 61, 1, 1),
                                                 class_::GoonLabel),
            g->Space);
  EXPECT_EQ(g->R->GetLayer(), 32);
  EXPECT_NE(g->overlay->GetLayer(), effects::OverDrawLayer);

  tools::devices::IR_IN_USE = true;
  auto lit = NewGoon();
  EXPECT_EQ(lit->overlay->GetLayer(), effects::OverDrawLayer);
}

TEST_F(GoonTest, LeftIsTheRightPictureMirroredAndTheOverlayIsRed) {
  auto g = NewGoon();
  const auto rt = g->Status->animation->GetSub("standRT")->GetRGBA();
  const auto lt = g->Status->animation->GetSub("standLT")->GetRGBA();
  const auto heat = g->overlayAnim->GetSub("standRT")->GetRGBA();
  bool anyOpaque = false;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) {
      EXPECT_EQ(rt->RGBAAt(x, y), lt->RGBAAt(15 - x, y));
      const auto p = rt->RGBAAt(x, y);
      const auto h = heat->RGBAAt(x, y);
      EXPECT_EQ(p[3], h[3]);
      if (p[3] == 255) {
        anyOpaque = true;
        EXPECT_GE(h[0], p[0]);
        EXPECT_LE(h[1], p[1]);
      }
    }
  }
  EXPECT_TRUE(anyOpaque);
}

// The player 60 px ahead of a patrolling guard facing right: seen in the
// first frame, WaitTime 6, the countdown passes below 0 in the 8th frame
// and the alarm goes off in the 9th (the 8th after the sighting).
TEST_F(GoonTest, SeenPlayerWaitsThenRaisesTheAlarm) {
  rec.Listen("Alert");
  rec.Listen("AlertTriggered");
  auto g = goon(32, 64);
  player(32 + 10 + 60, 48);
  frame(*g);
  EXPECT_EQ(state(*g), WaitState);
  EXPECT_EQ(g->WaitTime, 6);
  EXPECT_EQ(g->AfterWaitState, AlarmState);
  EXPECT_EQ(g->PlayerX, 102 + 8 + 2);
  EXPECT_EQ(g->PlayerY, 48 + 16 + 8);
  frames(*g, 6);
  EXPECT_EQ(state(*g), WaitState);
  EXPECT_EQ(g->WaitTime, 0);
  frame(*g);
  EXPECT_EQ(state(*g), AlarmState);
  frame(*g);
  EXPECT_EQ(state(*g), EngageState);
  ASSERT_TRUE(rec.WaitFor("Alert"));
  const auto p = std::any_cast<std::vector<double>>(rec.Of("Alert").front());
  EXPECT_EQ(p, (std::vector<double>{112, 72}));
  ASSERT_TRUE(rec.WaitFor("AlertTriggered"));
  EXPECT_EQ(rec.Of("AlertTriggered").size(), 1u);
}

// Rays probe 0 to 109 px from their origin; walls and smoke stop them.
TEST_F(GoonTest, SightReachAndBlockers) {
  struct Case {
    const char* name;
    double playerAt;  // from the straight-ahead ray's origin
    Label blocker;    // a 2 px zone halfway, or -1
    bool seen;
  } cases[] = {
      {"109 px", 109, -1, true},
      {"111 px", 111, -1, false},
      {"wall", 60, class_::WallLabel, false},
      {"smoke", 60, class_::SmokeLabel, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorn::collision::DefTree()->Clear();
    auto g = goon(32, 64);
    // A thin player on the straight-ahead ray of the second cone (y + 2).
    player(32 + 10 + c.playerAt, 64 + 1, 4, 2);
    if (c.blocker >= 0) zone(32 + 10 + 30, 0, 2, 192, c.blocker);
    g->Look();
    EXPECT_EQ(state(*g) == WaitState, c.seen);
  }
}

// Each of the two cones reaches 109 px and no further: a small player on the
// first ray of either cone (the upper cone's at 315°, the lower cone's
// straight ahead) is seen at 109 px and not from 111 px on.
TEST_F(GoonTest, EachSightConeReachesOnly109Px) {
  struct SightCone {
    const char* name;
    double dx, dy;  // the cone's origin from the guard's position
    double degrees;
  } cones[] = {{"upper cone", 10, -2, 315}, {"lower cone", 10, 2, 0}};
  const struct {
    int at;
    bool seen;
  } reaches[] = {{109, true}, {111, false}, {130, false}, {149, false}};
  for (const auto& c : cones) {
    for (const auto& r : reaches) {
      SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(r.at) + " px");
      vorn::collision::DefTree()->Clear();
      auto g = goon(32, 160);
      const double rad = c.degrees * std::numbers::pi / 180;
      const double px = 32 + c.dx + r.at * std::cos(rad);
      const double py = 160 + c.dy + r.at * std::sin(rad);
      // One pixel square around the point: only the probe at that distance meets it.
      player(px - 0.5, py - 0.5, 1, 1);
      g->Look();
      EXPECT_EQ(state(*g) == WaitState, r.seen);
    }
  }
}

// Left-facing cones cast an eighth ray at their end angle: a thin player on
// the first cone's 180° line (y − 2) is seen by that ray alone.
TEST_F(GoonTest, LeftFacingCastsAnEighthRay) {
  auto g = goon(128, 64);
  g->SetDir("LT");
  g->standAnim = "stand";
  player(128 + 6 - 50, 64 - 3, 4, 2);
  g->Look();
  EXPECT_EQ(g->sightAngle, 135);
  EXPECT_EQ(state(*g), WaitState);
}

TEST_F(GoonTest, SightingsByState) {
  // Counted at the end of each "Alert"'s walk, after every guard's handler
  // (priority 0) has run: a guard made afterwards no longer hears it.
  const auto alertsWalked = std::make_shared<std::atomic<int>>(0);
  vorn::event::CID(0).BindPriority(
      [alertsWalked](vorn::event::CID, const std::any&) -> std::int64_t {
        alertsWalked->fetch_add(1);
        return 0;
      },
      "Alert", -1);
  vorn::event::Settle();
  struct Case {
    const char* name;
    std::int64_t before;
    bool cover;
    std::int64_t after;
    bool alerts;  // the sighting calls the other guards
  } cases[] = {
      {"alert sees the player", AlertState, false, EngageState, true},
      {"engaging sees the player", EngageState, false, EngageState, true},
      {"waiting sees the player", WaitState, false, WaitState, false},
      {"patrolling sees cover", PatrollingState, true, EngageState, false},
      {"waiting sees cover", WaitState, true, WaitState, false},
  };
  int alerts = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    vorn::collision::DefTree()->Clear();
    auto g = goon(32, 64);
    if (c.cover) {
      zone(100, 48, 16, 32, class_::CoverLabel);
    } else {
      player(100, 48);
    }
    g->State = c.before;
    g->WaitTime = 3;
    g->Look();
    EXPECT_EQ(state(*g), c.after);
    EXPECT_EQ(g->WaitTime, 3);
    EXPECT_EQ(g->PlayerX, 110);
    EXPECT_EQ(g->PlayerY, 72);
    // An alert still on its way would reach the next case's guard and
    // change the state that case sets up.
    if (c.alerts) ++alerts;
    ASSERT_TRUE(testing_support::Eventually([&] { return alertsWalked->load() >= alerts; }));
  }
  EXPECT_EQ(alertsWalked->load(), 2);

  // An engaging guard that sees nothing is alert again in that frame.
  vorn::collision::DefTree()->Clear();
  auto g = goon(32, 64);
  g->State = EngageState;
  g->Look();
  EXPECT_EQ(state(*g), AlertState);
}

TEST_F(GoonTest, AnyDamageSendsAGuardThatNeverFledToFlee) {
  auto g = goon(32, 64);
  player(100, 48);
  g->State = EngageState;
  g->Path = {{1, 1}};
  g->SetHealth(69);
  g->Look();
  EXPECT_EQ(state(*g), FleeState);
  EXPECT_TRUE(g->Path.empty());

  auto fled = goon(32, 64);
  fled->HasFled = true;
  fled->SetHealth(10);
  fled->Look();
  EXPECT_EQ(state(*fled), WaitState);
}

TEST_F(GoonTest, ModeTable) {
  struct Case {
    const char* name;
    void (Goon::*op)();
    std::int64_t before;
    std::int64_t after;  // -1: either wandering or patrolling
  } cases[] = {
      {"alert from patrol", &Goon::SetAlert, PatrollingState, AlertState},
      {"alert refused engaging", &Goon::SetAlert, EngageState, EngageState},
      {"alert refused alarmed", &Goon::SetAlert, AlarmState, AlarmState},
      {"alert refused idle", &Goon::SetAlert, IdleState, IdleState},
      {"alert refused blinded", &Goon::SetAlert, BlindedState, BlindedState},
      {"caution from engage", &Goon::SetCaution, EngageState, CautionState},
      {"caution refused blinded", &Goon::SetCaution, BlindedState, BlindedState},
      {"normal from alert", &Goon::SetNormal, AlertState, -1},
      {"normal refused blinded", &Goon::SetNormal, BlindedState, BlindedState},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto g = goon(32, 64);
    g->State = c.before;
    ((*g).*c.op)();
    if (c.after < 0) {
      EXPECT_TRUE(state(*g) == WanderingState || state(*g) == PatrollingState);
      EXPECT_EQ(g->DefWaitTime, 50);
      EXPECT_EQ(g->standAnim, "stand");
    } else {
      EXPECT_EQ(state(*g), c.after);
    }
  }
  auto g = goon(32, 64);
  g->PlayerX = 150;
  g->PlayerY = 70;
  g->SetAlert();
  EXPECT_EQ(g->DefWaitTime, 20);
  EXPECT_EQ(g->Speed.GetPos(), std::make_pair(2.0, 2.0));
  EXPECT_EQ(g->SwitchTime, -1);
  EXPECT_EQ(g->standAnim, "rifle");
  ASSERT_FALSE(g->Path.empty());
  EXPECT_EQ(g->Path.front(), (Point{9, 4}));
  g->HitPatrolPoint();
  EXPECT_EQ(state(*g), WanderingState);
  g->SetCaution();
  EXPECT_EQ(g->DefWaitTime, 30);
  EXPECT_EQ(g->SwitchTime, 1500);
  EXPECT_EQ(g->Speed.GetPos(), std::make_pair(1.0, 1.0));
  g->HitPatrolPoint();
  EXPECT_EQ(state(*g), CautionState);
}

TEST_F(GoonTest, BindAndSleepAreOfferedNotDamage) {
  auto g = goon(32, 64);
  int tries = 0;
  while (g->Status->stunGradient == 0 && tries < 10000) {
    EXPECT_EQ(g->ApplyResistance(class_::BindLabel, 30), 0);
    ++tries;
  }
  EXPECT_NEAR(g->Status->stunGradient, 0.0003, 1e-12);
  EXPECT_EQ(g->GetHealth(), 70);
  EXPECT_EQ(g->ApplyResistance(class_::NormalLabel, 12), 12);
}

TEST_F(GoonTest, SleepingGuardHitWhileInvulnerableStillLosesStun) {
  auto g = goon(32, 64);
  g->Status->slept = true;
  g->Status->stunGradient = -0.8;
  EXPECT_FALSE(g->Hurt(10));
  EXPECT_EQ(g->GetHealth(), 60);
  EXPECT_TRUE(g->IsInvulnerable());
  EXPECT_FALSE(g->Hurt(10));
  EXPECT_EQ(g->GetHealth(), 60);
  EXPECT_NEAR(g->Status->stunGradient, -0.8 * 0.8 * 0.8, 1e-12);
}

TEST_F(GoonTest, FlashBlindsForSevenSecondsOnce) {
  auto g = goon(32, 64);
  const auto id = g->Status->ID();
  flashGoon(id, {});
  EXPECT_EQ(state(*g), BlindedState);
  clock.Advance(3s);
  flashGoon(id, {});
  EXPECT_EQ(clock.Pending(), 1u);
  clock.Advance(3999ms);
  EXPECT_EQ(state(*g), BlindedState);
  g->SetAlert();
  g->SetNormal();
  EXPECT_EQ(state(*g), BlindedState);
  clock.Advance(1ms);
  EXPECT_EQ(state(*g), WanderingState);
  EXPECT_EQ(clock.Pending(), 0u);
}

TEST_F(GoonTest, SupplyHealsUpToSeventy) {
  auto g = goon(32, 64);
  const auto id = g->Status->ID();
  g->SetHealth(68);
  for (int i = 0; i < 3; ++i) healGoon(id, 0);
  EXPECT_EQ(g->GetHealth(), 70);
  goonFragG(id, {});
  EXPECT_EQ(g->GetHealth(), 65);

  // Through the foot, one point per frame, in any state.
  zone(32, 64, 16, 16, class_::SupplyLabel);
  g->State = WaitState;
  g->WaitTime = 100;
  frames(*g, 3);
  EXPECT_EQ(g->GetHealth(), 68);
}

// Killed at exactly 0: fades by 0, 2, 5, 7, 10 ... 250 over 101 frames
// (health 0 down to -200) and goes in the 102nd with its pickup, noise and
// kill.
TEST_F(GoonTest, DeathFadesThenLeavesARiflePickup) {
  rec.Listen("Noise");
  rec.Listen("EnemyKilled");
  auto g = goon(40, 80);
  const auto id = g->Status->ID();
  g->SetHealth(1);
  onHitHealthy(id, effects::OnHitPayload{class_::NormalLabel, 1});
  EXPECT_EQ(g->GetHealth(), 0);

  // An opaque pixel of the standing picture.
  const auto pic = [&] { return g->Status->animation->GetRGBA(); };
  int px = -1, py = -1;
  for (int y = 0; y < 32 && px < 0; ++y) {
    for (int x = 0; x < 16; ++x) {
      if (pic()->RGBAAt(x, y)[3] == 255) {
        px = x;
        py = y;
        break;
      }
    }
  }
  ASSERT_GE(px, 0);
  int alpha = 255;
  for (int f = 0; f < 101; ++f) {
    const auto h = g->GetHealth();
    ASSERT_EQ(h, -2 * f);
    fadeGoon(id, {});
    alpha = std::max(0, alpha - static_cast<int>(std::trunc(-1.25 * static_cast<double>(h))));
    ASSERT_EQ(pic()->RGBAAt(px, py)[3], alpha) << "frame " << f;
    ASSERT_NE(id.E(), nullptr);
  }
  EXPECT_EQ(g->GetHealth(), -202);
  fadeGoon(id, {});
  EXPECT_EQ(id.E(), nullptr);
  EXPECT_EQ(g->X(), -1000);
  EXPECT_EQ(g->Y(), -1000);
  EXPECT_EQ(g->R->GetLayer(), vorn::render::UndrawnLayer);
  EXPECT_EQ(vorn::collision::DefTree()->HitLabel(
                vorn::collision::NewUnassignedSpace(40, 64, 16, 32), class_::GoonLabel),
            nullptr);
  int pickups = 0;
  for (std::int64_t i = 1; i <= vorn::event::HighestID(); ++i) {
    const auto e = vorn::event::CID(i).E();
    if (auto* p = dynamic_cast<effects::Pickup*>(e.get())) {
      ++pickups;
      EXPECT_EQ(p->Bonus, RifleBonus);
      EXPECT_EQ(p->X(), 40);
      EXPECT_EQ(p->Y(), 80);
    }
  }
  EXPECT_EQ(pickups, 1);
  ASSERT_TRUE(rec.WaitFor("Noise"));
  EXPECT_EQ(std::any_cast<std::vector<double>>(rec.Of("Noise").front()),
            (std::vector<double>{40, 80, 4}));
  ASSERT_TRUE(rec.WaitFor("EnemyKilled"));
}

TEST_F(GoonTest, BurnedFarBelowZeroGoesAtOnce) {
  rec.Listen("EnemyKilled");
  auto g = goon(40, 80);
  const auto id = g->Status->ID();
  g->SetHealth(-250);
  fadeGoon(id, {});
  EXPECT_EQ(id.E(), nullptr);
  ASSERT_TRUE(rec.WaitFor("EnemyKilled"));
}

// A guard without its status record still dies under its own id: its own
// handlers go and the fade takes their place, while the scene's global
// handlers and the other guards' handlers stay bound.
TEST_F(GoonTest, DeathWithoutAStatusRecordUnbindsOnlyTheGuard) {
  rec.Listen("GoonDeathProbe");
  auto g = goon(40, 80);
  auto other = goon(80, 80);
  // The guards' binds take effect first: a batch applies unbinds of all
  // before binds, so binds still queued would outlive the death's unbind.
  vorn::event::Settle();
  const vorn::event::CID id = *g;
  ASSERT_EQ(id, g->Status->ID());
  g->Status = nullptr;
  g->SetHealth(-250);  // the first faded frame removes it
  g->Die();
  vorn::event::Settle();

  const auto bus = vorn::event::CurrentBus();
  bus->TriggerBack("GoonDeathProbe")->Recv();
  EXPECT_EQ(rec.Of("GoonDeathProbe").size(), 1u) << "the global handler was unbound";
  bus->TriggerBack("FlashHit")->Recv();
  EXPECT_EQ(state(*other), BlindedState) << "the other guard's handlers were unbound";
  EXPECT_EQ(state(*g), PatrollingState) << "the dead guard still answers a flash";
  bus->TriggerBack("EnterFrame", std::int64_t{0})->Recv();
  EXPECT_EQ(id.E(), nullptr) << "the fade was not bound to the guard";
}

// A searching guard whose search point lies on grates throws one incendiary
// per grate there, at most once per 30 s of wall clock.
TEST_F(GoonTest, IncendiariesOntoGrates) {
  auto g = goon(32, 64);
  g->State = CautionState;
  g->PlayerX = 159.95;  // across the border of two grate tiles
  g->PlayerY = 100;
  zone(144, 96, 16, 16, class_::GrateLabel);
  zone(160, 96, 16, 16, class_::GrateLabel);
  g->Look();
  EXPECT_EQ(thrownCount(), 2);
  const auto first = g->lastGrenadeThrown;
  EXPECT_EQ(first, testing_support::FakeNow());

  testing_support::AdvanceFakeTime(29s);
  g->Look();
  EXPECT_EQ(thrownCount(), 2);
  EXPECT_EQ(g->lastGrenadeThrown, first);

  testing_support::AdvanceFakeTime(2s);
  g->Look();
  EXPECT_EQ(thrownCount(), 4);

  // Not searching: no check at all.
  testing_support::AdvanceFakeTime(31s);
  g->State = PatrollingState;
  const auto before = g->lastGrenadeThrown;
  g->Look();
  EXPECT_EQ(g->lastGrenadeThrown, before);
}

// A shot that hits another guard holds fire for a second; meanwhile the
// picture is not updated either.
TEST_F(GoonTest, HittingAnotherEnemyHoldsFireForASecond) {
  auto g = goon(32, 64);
  auto other = goon(52, 64);
  g->PlayerX = 60;
  g->PlayerY = 64;
  g->standAnim = "rifle";
  g->ReactToPlayer();
  EXPECT_EQ(g->stopFiring, testing_support::FakeNow() + 1s);
  EXPECT_EQ(g->Picture(), "rifleRT");
  g->standAnim = "stand";
  testing_support::AdvanceFakeTime(999ms);
  g->ReactToPlayer();
  EXPECT_EQ(g->Picture(), "rifleRT");
  testing_support::AdvanceFakeTime(1ms);
  g->ReactToPlayer();
  EXPECT_EQ(g->Picture(), "standRT");
}

TEST_F(GoonTest, WalkingTurnsTheFacing) {
  auto g = goon(32, 64);
  struct Case {
    double dx, dy;
    const char* dir;
    const char* picture;
  } cases[] = {{-1, 0, "LT", "walkLT"},
               {0, 1, "DN", "walkDN"},
               {0.0005, 0, "DN", "walkDN"},
               {0, -1, "UP", "walkUP"},
               {2, 1, "RT", "walkRT"}};
  for (const auto& c : cases) {
    g->MoveDir = vorn::physics::NewVector(c.dx, c.dy);
    g->UpdateAnimation();
    EXPECT_EQ(g->GetDir(), c.dir);
    EXPECT_EQ(g->Picture(), c.picture);
    EXPECT_EQ(g->overlayAnim->Get(), c.picture);
  }
  // Standing still shows the pose of the mode.
  g->Delta = vorn::physics::NewVector(0, 0);
  g->standAnim = "rifle";
  g->Look();
  EXPECT_EQ(g->Picture(), "rifleRT");
}

TEST_F(GoonTest, VoiceIsMadeFromTheGruntSounds) {
  testing_support::OfflineDevice();
  for (const auto& s : gruntSounds) {
    ASSERT_TRUE(vorn::audio::Load("assets/audio", s).has_value()) << s;
  }
  auto fonts = vorn::audio::NewSoundFontManager();
  fonts->NewFont("game", vorn::audio::DefFont);
  class_::SetSoundFonts(fonts);
  auto g = goon(32, 64);
  class_::SetSoundFonts(nullptr);
  ASSERT_NE(g->SFXCh, nullptr);
  // The voice ends with the scene.
  vorn::timing::ClearDelayCh.Broadcast();
}

// A grunt to a guard without a voice is dropped; one waiting on a voice that
// never takes it ends with the scene.
TEST_F(GoonTest, GruntsNeverOutliveTheScene) {
  auto mute = goon(32, 64);
  ASSERT_EQ(mute->SFXCh, nullptr);
  mute->gruntChance = 1;
  mute->Look();
  EXPECT_EQ(mute->gruntChance, 0.5);

  auto g = goon(64, 64);
  g->SFXCh = std::make_shared<vorn::audio::SoundChannel>();
  const auto before = vorn::timing::ClearDelayCh.Waiting();
  g->gruntChance = 1;
  g->Look();
  ASSERT_TRUE(
      testing_support::Eventually([&] { return vorn::timing::ClearDelayCh.Waiting() > before; }));
  vorn::timing::ClearDelayCh.Broadcast();
  EXPECT_TRUE(
      testing_support::Eventually([&] { return vorn::timing::ClearDelayCh.Waiting() <= before; }));
  EXPECT_FALSE(g->SFXCh->TryRecv().has_value());
}

// The walking pictures in the four facings, each animation's four frames in
// turn (8 fps), the guard above and its heat overlay below.
TEST_F(GoonTest, WalkStripGolden) {
  auto g = NewGoon();
  const char* dirs[] = {"RT", "DN", "UP", "LT"};
  vorn::render::Image strip(16 * 16, 64);
  for (int d = 0; d < 4; ++d) {
    const std::string name = std::string("walk") + dirs[d];
    auto walk = g->Status->animation->GetSub(name);
    auto heat = g->overlayAnim->GetSub(name);
    for (int f = 0; f < 4; ++f) {
      vorn::render::Image a(16, 32), b(16, 32);
      walk->Draw(a);
      heat->Draw(b);
      vorn::render::ShinyDraw(strip, a, (d * 4 + f) * 16, 0);
      vorn::render::ShinyDraw(strip, b, (d * 4 + f) * 16, 32);
      testing_support::AdvanceFakeTime(130ms);
    }
  }
  vorn::render::testing::ExpectGolden(strip, "walk_strip");
}

}  // namespace
}  // namespace trelo::characters::guard
