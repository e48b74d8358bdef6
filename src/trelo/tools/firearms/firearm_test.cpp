// test-label: unit
#include "trelo/tools/firearms/firearm.h"

#include <gtest/gtest.h>

#include <cmath>

#include "trelo/class/labels.h"
#include "trelo/effects/reactions.h"
#include "trelo/tools/firearms/fixture_test.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/collision/space.h"
#include "vorn/physics/vector.h"
#include "vorn/render/sprite.h"

namespace trelo::tools::firearms {
namespace {

namespace c = class_;
namespace collision = vorn::collision;
using testing::FirearmTest;
using vorn::event::CID;

// Entity ids shared by the tests. SetUp makes eight plain entities, so all three ids fall within
// the ids the fixture creates.
constexpr CID kOwner = 3;
constexpr CID kEnemy = 7;
constexpr CID kProbe = 8;

// Adds the listeners every test reads to the shared firearm fixture: hits and pushes on the owner
// and the enemy, the global Noise, and a probe used to flush pending triggers.
class FireTest : public FirearmTest {
 protected:
  void SetUp() override {
    FirearmTest::SetUp();
    // The entities are made first, because the listeners below bind handlers to ids 3, 7 and 8.
    entities(8);
    for (CID id : {kOwner, kEnemy}) {
      rec_.Listen(id, "onHit");
      rec_.Listen(id, "push");
    }
    rec_.Listen(0, "Noise");
    rec_.Listen(kProbe, "probe");
    // Applies the pending bindings before any test fires. Each later Listen in these tests is
    // likewise followed by Settle before a shot.
    vorn::event::Settle();
  }

  // Puts a space of label l, owned by id, into the collision world that shots and stabs are cast
  // against.
  static collision::SpacePtr file(double x, double y, double w, double h, collision::Label l,
                                  CID id) {
    auto s = collision::NewFullSpace(x, y, w, h, l, id);
    collision::Add(s);
    return s;
  }

  // A pistol that shoots straight.
  static Firearm straightPistol() {
    // NewPistol draws random stats. A zero spread makes the shot follow the given angle exactly,
    // and a fixed normal kind fixes the onHit payload and the tracer colour whatever kinds the
    // draw picked.
    Firearm f = NewPistol();
    f.Spread = 0;
    f.AmmoType = c::NormalLabel;
    return f;
  }

  // Waits until the channel has taken n requests.
  bool sounds(std::size_t n) {
    // The fixture's channel records requests from a spawned taker task, so the count lags the shot
    // and must be polled rather than read once.
    return testing_support::Eventually([&] { return channel_.Got().size() >= n; });
  }

  // Waits for a trigger made after everything a shot triggered has been
  // handed to the bus, so that what the shot sent has had its turn.
  void settleTriggers() {
    // The count taken first lets the wait tell this probe apart from earlier ones. The final
    // TriggerBack is received to wait one more round of the bus.
    const auto before = rec_.Of(kProbe, "probe").size();
    kProbe.Trigger("probe");
    ASSERT_TRUE(rec_.WaitFor(kProbe, "probe", before + 1));
    vorn::event::CurrentBus()->TriggerBack("none")->Recv();
  }
};

TEST_F(FireTest, ABulletHitsTheEnemyAhead) {
  // The muzzle at (0, 8) lies inside the shooter's own body. Floor and water lie between it and
  // the goon, and the test expects the shot to pass all three.
  file(-4, 0, 8, 16, c::PlayerLabel, kOwner);  // the shooter's own body
  file(20, 0, 16, 16, c::FloorLabel, 0);
  file(30, 0, 16, 16, c::WaterLabel, 0);
  file(50, 0, 16, 16, c::GoonLabel, kEnemy);
  const Firearm gun = straightPistol();

  // The arguments are muzzle x, muzzle y, the angle in degrees (the spread test adds its turn to
  // this value), and the shooter's id.
  const auto hit = gun.Fire(0, 8, 0, kOwner);
  ASSERT_FALSE(hit.IsNil());
  EXPECT_EQ(hit.Zone->GetCID(), kEnemy);
  EXPECT_EQ(hit.Zone->GetLabel(), c::GoonLabel);
  // At angle 0 from (0, 8), the hit point is the goon's left edge at x 50, at the muzzle's height.
  EXPECT_DOUBLE_EQ(hit.X(), 50);
  EXPECT_DOUBLE_EQ(hit.Y(), 8);

  ASSERT_TRUE(rec_.WaitFor(kEnemy, "onHit"));
  // The onHit payload carries the loaded kind and the gun's damage.
  EXPECT_EQ(std::any_cast<effects::OnHitPayload>(rec_.Of(kEnemy, "onHit")[0].payload),
            (effects::OnHitPayload{c::NormalLabel, gun.Damage}));
  ASSERT_TRUE(rec_.WaitFor(kEnemy, "push"));
  ASSERT_TRUE(rec_.WaitFor(kOwner, "push"));
  const auto along = std::any_cast<vorn::physics::ForceVector>(rec_.Of(kEnemy, "push")[0].payload);
  EXPECT_NEAR(along.X(), 1, 1e-9);
  EXPECT_NEAR(along.Y(), 0, 1e-9);
  // The push force equals Damage plus AmmoPerShot, the same sum newRandom stores in the firearm's
  // force cell. For damage 20 and 2 per shot, that is 22.
  EXPECT_DOUBLE_EQ(along.Force->load(), static_cast<double>(gun.Damage + gun.AmmoPerShot));
  const auto recoil = std::any_cast<vorn::physics::ForceVector>(rec_.Of(kOwner, "push")[0].payload);
  // The recoil is the enemy's push reversed: direction -1 along x, with the same force.
  EXPECT_NEAR(recoil.X(), -1, 1e-9);
  EXPECT_NEAR(recoil.Y(), 0, 1e-9);
  EXPECT_DOUBLE_EQ(recoil.Force->load(), along.Force->load());

  ASSERT_TRUE(rec_.WaitFor(0, "Noise"));
  EXPECT_EQ(std::any_cast<NoisePayload>(rec_.Of(0, "Noise")[0].payload), (NoisePayload{0, 8, 3}));

  ASSERT_TRUE(sounds(1));
  const auto got = channel_.Got();
  // Index 1 is the pistol table's sound index, and the sound is placed at the muzzle.
  EXPECT_EQ(got[0]->GetIndex(), 1);
  EXPECT_EQ(got[0]->GetPos(), std::make_tuple(true, 0.0, 8.0));

  // The tracer: from the muzzle to the hit, in the loaded kind's colour, at
  // the muzzle's y + 48, gone after 50 ms.
  const auto drawn = testing::tracers();
  ASSERT_EQ(drawn.size(), 1u);
  // The tracer is 50 wide, the distance from the muzzle at x 0 to the hit at x 50. The pixel at
  // (10, 0) lies on the line.
  const auto tracer = std::dynamic_pointer_cast<vorn::render::Sprite>(drawn[0]);
  ASSERT_NE(tracer, nullptr);
  EXPECT_EQ(tracer->GetLayer(), 56);
  EXPECT_EQ(tracer->GetX(), 0);
  EXPECT_EQ(tracer->GetY(), 8);
  EXPECT_EQ(tracer->GetDims().first, 50);
  EXPECT_EQ(tracer->GetRGBA()->RGBAAt(10, 0), AmmoColor(c::NormalLabel).Store());
  // The fixture's fake undraw fires once its due time is not later than the fake clock. So 49 ms
  // leaves the tracer drawn, and the 50th millisecond removes it.
  testing::advanceTracerClock(std::chrono::milliseconds(49));
  EXPECT_EQ(tracer->GetLayer(), 56);
  testing::advanceTracerClock(std::chrono::milliseconds(1));
  EXPECT_EQ(tracer->GetLayer(), vorn::render::UndrawnLayer);

  // After flushing, exactly one hit has reached the enemy and none the owner, although the muzzle
  // starts inside the owner's body.
  settleTriggers();
  EXPECT_EQ(rec_.Of(kEnemy, "onHit").size(), 1u);
  EXPECT_TRUE(rec_.Of(kOwner, "onHit").empty());
}

TEST_F(FireTest, AMissDrawsTheFullTracerAndOnlyRecoils) {
  file(-4, 0, 8, 16, c::PlayerLabel, kOwner);
  // The goon spans y 40 to 56, while the line of fire stays at y 8.
  file(50, 40, 16, 16, c::GoonLabel, kEnemy);  // beside the line of fire
  const Firearm gun = straightPistol();

  const auto hit = gun.Fire(0, 8, 0, kOwner);
  EXPECT_TRUE(hit.IsNil());
  const auto drawn = testing::tracers();
  ASSERT_EQ(drawn.size(), 1u);
  // With nothing hit, the tracer takes its full 640-pixel length.
  EXPECT_EQ(drawn[0]->GetDims().first, 640);
  EXPECT_EQ(drawn[0]->GetLayer(), 56);

  ASSERT_TRUE(rec_.WaitFor(kOwner, "push"));
  ASSERT_TRUE(rec_.WaitFor(0, "Noise"));
  ASSERT_TRUE(sounds(1));
  settleTriggers();
  // Exactly one push was sent, and it went to the owner as recoil.
  EXPECT_EQ(rec_.Of(kOwner, "push").size(), 1u);
  EXPECT_TRUE(rec_.Of(kEnemy, "push").empty());
  EXPECT_TRUE(rec_.Of(kEnemy, "onHit").empty());
  EXPECT_TRUE(rec_.Of(kOwner, "onHit").empty());
}

TEST_F(FireTest, TheSpreadTurnsTheShotWithinItsBounds) {
  Firearm gun = straightPistol();
  gun.Spread = 10;
  for (int i = 0; i < 20; ++i) {
    // Reseeding before Fire makes the gun's draw repeat u, provided the shot's first draw from the
    // global generator is its spread. The expected angle is then 30 + u·20 − 10, between 20 and 40
    // degrees; u = 0.25 gives 25.
    vorn::alg::Seed(100 + i);
    const double u = vorn::alg::Uniform();
    vorn::alg::Seed(100 + i);
    gun.Fire(0, 0, 30, kOwner);
    const double shot = 30 + u * 20 - 10;
    const auto& t = *testing::tracers().back();
    // The tracer's far end lies 640 pixels along the shot angle.
    const double endY = 640 * std::sin(shot * std::acos(-1) / 180);
    EXPECT_NEAR(t.GetY() + t.GetDims().second, endY, 1.5) << shot;
  }
}

TEST_F(FireTest, ASprayStartsItsEffectAndReturnsAPointWithoutPosition) {
  Firearm spray = NewSpray();
  spray.AmmoType = c::FireLabel;
  // The highest id is taken before the shot, so a newly registered entity can be detected
  // afterwards.
  const auto before = vorn::event::HighestID();
  const auto p = spray.Fire(30, 40, 90, kOwner);
  EXPECT_TRUE(p.IsNil());
  EXPECT_EQ(p.X(), 0);
  EXPECT_EQ(p.Y(), 0);
  ASSERT_TRUE(sounds(1));
  // Index 2 is the spray table's sound index, placed at the muzzle.
  EXPECT_EQ(channel_.Got()[0]->GetIndex(), 2);
  EXPECT_EQ(channel_.Got()[0]->GetPos(), std::make_tuple(true, 30.0, 40.0));
  // The spray's particle source registers as an entity of its own.
  EXPECT_TRUE(testing_support::Eventually([&] { return vorn::event::HighestID() > before; }));
  EXPECT_TRUE(testing::tracers().empty());
  settleTriggers();
  // A spray sends neither a recoil push nor a global Noise, and draws no tracer.
  EXPECT_TRUE(rec_.Of(kOwner, "push").empty());
  EXPECT_TRUE(rec_.Of(0, "Noise").empty());
}

TEST_F(FireTest, AKindWithoutEffectStillHitsAndPushes) {
  file(50, 0, 16, 16, c::GoonLabel, kEnemy);
  Firearm gun = straightPistol();
  // A trelo kind in a pistol still hits; the payload's first field is checked to be that kind.
  gun.AmmoType = c::TreloLabel;  // accepted through a magazine, never loaded by a panel
  EXPECT_FALSE(gun.Fire(0, 8, 0, kOwner).IsNil());
  ASSERT_TRUE(rec_.WaitFor(kEnemy, "onHit"));
  EXPECT_EQ(std::any_cast<effects::OnHitPayload>(rec_.Of(kEnemy, "onHit")[0].payload)[0],
            c::TreloLabel);
  EXPECT_TRUE(rec_.WaitFor(kEnemy, "push"));

  Firearm spray = NewSpray();
  // A spray loaded with a non-spray kind still returns an empty point and still requests its
  // sound.
  spray.AmmoType = c::NormalLabel;
  EXPECT_TRUE(spray.Fire(0, 8, 0, kOwner).IsNil());
  EXPECT_TRUE(sounds(2));
}

TEST_F(FireTest, TheKnifeBeforeADoorSendsNothing) {
  file(-4, 0, 8, 16, c::PlayerLabel, kOwner);
  // The floor at x 0 to 16 contains the stab's start point, so it is the first space met, ahead of
  // the door.
  file(0, 0, 16, 16, c::FloorLabel, 0);
  file(10, 0, 4, 16, c::DoorLabel, kEnemy);
  const Firearm knife = NewKnife();
  const auto p = knife.Fire(0, 8, 0, kOwner);
  ASSERT_FALSE(p.IsNil());  // the first space met, whatever it is
  ASSERT_TRUE(sounds(1));
  // Index 3 is the knife's own sound index.
  EXPECT_EQ(channel_.Got()[0]->GetIndex(), 3);
  settleTriggers();
  EXPECT_TRUE(rec_.Of(kEnemy, "onHit").empty());
  EXPECT_TRUE(rec_.Of(kOwner, "onHit").empty());
  EXPECT_TRUE(testing::tracers().empty());

  // Nothing at all within reach: an empty point, and still the sound.
  vorn::collision::DefTree()->Clear();
  // With the tree cleared, the stab reaches nothing but the sound is still requested.
  EXPECT_TRUE(knife.Fire(0, 8, 0, kOwner).IsNil());
  EXPECT_TRUE(sounds(2));
}

// Facing down, crawling or feigning death, the stab starts inside the
// holder's own foot or body; it must still only reach the enemy.
TEST_F(FireTest, TheKnifeNeverStabsItsHolder) {
  const struct {
    const char* pose;
    collision::Label holderLabel;
  } poses[] = {{"facing down", c::StandingFootLabel},
               {"crawling", c::CrawlingFootLabel},
               {"feigning death", c::OtherHumanLabel},
               {"a guard", c::GoonLabel}};
  for (const auto& pose : poses) {
    SCOPED_TRACE(pose.pose);
    vorn::collision::DefTree()->Clear();
    // The holder's spaces overlap the stab's origin at (0, 0), and the goon begins at y 12,
    // straight down along the 90-degree stab.
    file(-8, -8, 16, 16, pose.holderLabel, kOwner);
    file(-8, 4, 16, 8, c::PlayerLabel, kOwner);
    file(-8, 12, 16, 16, c::GoonLabel, kEnemy);
    // The recorder keeps hits across iterations, so each pose waits for one more hit than before.
    const auto enemyHits = rec_.Of(kEnemy, "onHit").size();
    const auto p = NewKnife().Fire(0, 0, 90, kOwner);
    ASSERT_FALSE(p.IsNil());
    ASSERT_TRUE(rec_.WaitFor(kEnemy, "onHit", enemyHits + 1));
    EXPECT_EQ(std::any_cast<effects::OnHitPayload>(rec_.Of(kEnemy, "onHit").back().payload),
              (effects::OnHitPayload{c::PierceLabel, 10}));
    settleTriggers();
    EXPECT_TRUE(rec_.Of(kOwner, "onHit").empty());
  }
}

TEST_F(FireTest, EveryOtherSpaceTheStabReachesIsHit) {
  // A wall, the goon and a crate owned by id 4 all lie within the stab's reach; both the goon and
  // the crate are expected to be hit.
  file(4, 0, 4, 16, c::WallLabel, 0);
  file(10, 0, 4, 16, c::GoonLabel, kEnemy);
  file(14, 0, 4, 16, c::CrateLabel, kOwner + 1);
  rec_.Listen(kOwner + 1, "onHit");
  vorn::event::Settle();
  NewKnife().Fire(0, 8, 0, kOwner);
  EXPECT_TRUE(rec_.WaitFor(kEnemy, "onHit"));
  EXPECT_TRUE(rec_.WaitFor(kOwner + 1, "onHit"));
}

TEST_F(FireTest, AMissingChannelSkipsTheSoundAndAnEndedOneReturnsAtOnce) {
  const Firearm gun = straightPistol();
  // A null channel and a closed one are both tried. The shots run in a spawned task so that a hang
  // fails the poll instead of blocking the test.
  for (const bool ended : {false, true}) {
    SCOPED_TRACE(ended ? "ended" : "missing");
    testing::TestChannel old;
    // The closed channel is stored only in the ended case; the missing case stores a null pointer.
    old.Close();
    FiringCh.store(ended ? old.Chan() : nullptr);
    std::atomic<int> done{0};
    task::Spawn([&] {
      gun.Fire(0, 8, 0, kOwner);
      NewKnife().Fire(0, 8, 0, kOwner);
      NewSpray().Fire(0, 8, 0, kOwner);
      done = 1;
    });
    EXPECT_TRUE(testing_support::Eventually([&] { return done.load() == 1; }));
  }
  // The empty firearm fires to an empty point.
  EXPECT_TRUE(NoFirearm().Fire(0, 8, 0, kOwner).IsNil());
}

TEST_F(FireTest, AnAmmunitionBoxAsksThePlayerToSwap) {
  rec_.Listen(0, "PlayerSwapAmmo");
  vorn::event::Settle();
  // The box's handler returns 0 and sends the chosen kind to the global PlayerSwapAmmo event.
  const auto handler = setAmmoType(c::PierceLabel);
  EXPECT_EQ(handler(kProbe, {}), 0);
  ASSERT_TRUE(rec_.WaitFor(0, "PlayerSwapAmmo"));
  EXPECT_EQ(std::any_cast<collision::Label>(rec_.Of(0, "PlayerSwapAmmo")[0].payload),
            c::PierceLabel);
}

}  // namespace
}  // namespace trelo::tools::firearms
