// test-label: unit
// The frame harness: frames of the player's frame handler run on the test's
// task with the key state set by the test, in a world of hand-placed spaces.
#include <thread>

#include "testing/bus.h"
#include "trelo/characters/player/fixture_test.h"
#include "trelo/class/labels.h"
#include "trelo/effects/pickup.h"
#include "trelo/tile/door.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/collision/tree.h"
#include "vorn/render/primitives.h"

namespace trelo::characters::player {
namespace {

namespace collision = vorn::collision;

// A space of label l at (x, y), w by h, filed in the world tree for a new
// plain entity; returns the entity's id.
CID place(Label l, double x, double y, double w, double h) {
  // The space is full-sized and filed straight into the world tree, so the foot hits it on the
  // next frame.
  const CID id = testing_support::NewPlainEntity();
  collision::Add(collision::NewFullSpace(x, y, w, h, l, id));
  return id;
}

// A 16 by 16 pickup with no glitter; bonus picks what AddBonus grants.
std::shared_ptr<effects::Pickup> pickupAt(double x, double y, std::int64_t bonus) {
  return effects::NewPickup(
      x, y, bonus, effects::NoGlitter,
      vorn::render::NewColorBox(16, 16, vorn::render::Color::RGBA(9, 9, 9, 255)));
}

// A new player has no carried delta, so the first frame moves exactly 1, and S and A win their key
// pairs.
TEST_F(PlayerTest, OppositeKeysMoveDownAndLeft) {
  auto p = normalPlayer(100, 100);
  vorn::setDown("W");
  vorn::setDown("S");
  frame(p);
  EXPECT_DOUBLE_EQ(p->Y(), 101);
  EXPECT_EQ(p->GetDir(), "DN");
  vorn::setUp("W");
  vorn::setUp("S");
  auto q = normalPlayer(300, 300);
  vorn::setDown("A");
  vorn::setDown("D");
  frame(q);
  EXPECT_DOUBLE_EQ(q->X(), 299);
  EXPECT_EQ(q->GetDir(), "LT");
  EXPECT_EQ(q->Animation(), "walkLT");
}

// The first frame steps 1, and the carried delta grows the step toward 1 / 0.68 within 41 frames.
// Walking footstep signals all stay below 2.
TEST_F(PlayerTest, WalkingStepGrowsToOneAndAHalf) {
  auto p = normalPlayer(100, 100);
  vorn::setDown("D");
  double last = p->X();
  frame(p);
  EXPECT_DOUBLE_EQ(p->X() - last, 1);
  double step = 0;
  for (int i = 0; i < 40; ++i) {
    last = p->X();
    frame(p);
    step = p->X() - last;
  }
  EXPECT_NEAR(step, 1 / 0.68, 1e-6);
  ASSERT_TRUE(took(foot, 1));
  for (auto r : requests(foot)) EXPECT_LT(r, 2);
  // Released: the delta dies away and the player stands.
  vorn::setUp("D");
  frame(p, 10);
  EXPECT_EQ(p->Animation(), "standRT");
  EXPECT_FALSE(p->moving.load());
}

// Oiled running is 1.0 and makes no noise; unoiled running makes noise of loudness 3 at the
// player's position.
TEST_F(PlayerTest, RunningSpeedsNoiseAndOil) {
  rec.Listen(0, "Noise");
  vorn::event::Settle();
  auto p = normalPlayer(100, 100);
  {
    std::lock_guard g(*p->Lock());
    p->Status->oiled = true;
  }
  vorn::setDown("LeftShift");
  vorn::setDown("D");
  frame(p);
  EXPECT_DOUBLE_EQ(p->X(), 101);  // oiled and running: 1.0
  frame(p, 5);
  const double oiledEnd = p->X();
  // Crawling caps the speed at 1 as well.
  {
    std::lock_guard g(*p->Lock());
    p->Status->oiled = false;
  }
  vorn::setUp("D");
  // Twenty frames with no key let the carried delta die away before the run down.
  frame(p, 20);
  vorn::setDown("S");
  frame(p);
  const double before = p->Y();
  frame(p);
  EXPECT_GT(p->Y() - before, 1.5);  // running: 1.5 plus what the delta kept
  ASSERT_TRUE(rec.WaitFor(0, "Noise"));
  for (const auto& r : rec.Of(0, "Noise")) {
    const auto n = std::any_cast<tools::firearms::NoisePayload>(r.payload);
    ASSERT_EQ(n.size(), 3u);
    EXPECT_GT(n[0], oiledEnd);  // none from the oiled frames
    EXPECT_EQ(n[2], 3);
  }
  vorn::setUp("S");
  // LeftShift is still held here, yet crawling steps only 1.
  auto q = normalPlayer(300, 300);
  q->crawling.store(true);
  vorn::setDown("D");
  frame(q);
  EXPECT_DOUBLE_EQ(q->X(), 301);
  EXPECT_EQ(q->Animation(), "crawlRT");
}

// Starting from 21, the 21 movement frames drain the battery to 0. The reports are sorted so the
// check does not depend on the order they arrive in.
TEST_F(PlayerTest, BatteryReportsEveryTenAndSwitchesOff) {
  rec.Listen(0, "DeviceBatteryChange");
  vorn::event::Settle();
  auto p = normalPlayer();
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0] = tools::devices::NewNVGoggles();
    p->Devices[0].Ammo = 21;
    p->Devices[0].Active = true;
  }
  // Aiming or firing frames do not drain.
  vorn::setDown("LeftControl");
  // The aiming branch comes before the drain, so these frames leave the charge untouched.
  frame(p, 3);
  EXPECT_EQ(p->Devices[0].Ammo, 21);
  vorn::setUp("LeftControl");
  frame(p, 21);
  ASSERT_TRUE(rec.WaitFor(0, "DeviceBatteryChange", 3));
  std::vector<std::int64_t> got;
  for (const auto& r : rec.Of(0, "DeviceBatteryChange")) {
    got.push_back(std::any_cast<std::int64_t>(r.payload));
  }
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<std::int64_t>{0, 10, 20}));
  EXPECT_FALSE(p->Devices[0].Active);
  EXPECT_EQ(p->Devices[0].Ammo, 0);
}

TEST_F(PlayerTest, LongHoldOfIAnnouncesOnce) {
  rec.Listen(0, "InventoryHeld");
  vorn::event::Settle();
  // Starts the key-hold tracking that IsHeld reads.
  vorn::keyHoldLoop();
  auto p = normalPlayer();
  vorn::setDown("I");
  frame(p, 3);
  EXPECT_FALSE(inventoryHeldOut.load());
  // 800 ms passes the 750 ms hold threshold.
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  frame(p, 10);
  ASSERT_TRUE(rec.WaitFor(0, "InventoryHeld"));
  EXPECT_TRUE(inventoryHeldOut.load());
  frame(p, 10);
  // A second announcement would need the flag cleared by the inventory.
  EXPECT_TRUE(inventoryHeldOut.load());
}

// Health 0 still moves; only below 0 dies, and from then on the position stays frozen.
TEST_F(PlayerTest, HealthZeroKeepsControlBelowZeroDies) {
  rec.Listen(0, "PlayerDead");
  vorn::event::Settle();
  auto p = normalPlayer(100, 100);
  p->SetHealth(0);
  vorn::setDown("D");
  frame(p);
  EXPECT_DOUBLE_EQ(p->X(), 101);
  p->SetHealth(-1);
  frame(p);
  EXPECT_EQ(p->Health(), DeadHealth);
  EXPECT_EQ(p->Animation(), "dying");
  EXPECT_FALSE(p->canMove.load());
  const double x = p->X();
  frame(p, 5);
  EXPECT_EQ(p->X(), x);
  vorn::event::Settle();
  // The dying drawing ends: the dead pose, and "PlayerDead" 2 s later.
  ASSERT_TRUE(vorn::event::CurrentBus()->TriggerBack("AnimationEnd")->Recv().has_value());
  EXPECT_EQ(p->Animation(), "dead");
  EXPECT_EQ(clock.Pending(), 1u);
  clock.Advance(std::chrono::milliseconds(1999));
  EXPECT_EQ(clock.Pending(), 1u);
  clock.Advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(rec.WaitFor(0, "PlayerDead"));
}

TEST_F(PlayerTest, HitFarBelowTheMarkerStillDies) {
  auto p = normalPlayer();
  p->SetHealth(-250);
  frame(p);
  EXPECT_EQ(p->Health(), DeadHealth);
  EXPECT_EQ(p->Animation(), "dying");
}

// The foot is 14 by 14, offset 2 from the player's point.
TEST_F(PlayerTest, WallOverlapPushesBack) {
  // After a step right the foot spans x 102..116, y 102..116.
  struct row {
    double wx, wy;
    double wantX, wantY;
  };
  const row rows[] = {
      {115, 106, 100, 100},  // overlap (1, 10): back 1 on x
      {113, 113, 101, 97},   // overlap (3, 3): a tie stops y
  };
  for (const auto& r : rows) {
    // Each row starts with an empty tree so one row's wall cannot block the next.
    collision::DefTree()->Clear();
    auto p = normalPlayer(100, 100);
    place(class_::WallLabel, r.wx, r.wy, 16, 24);
    vorn::setDown("D");
    frame(p);
    vorn::setUp("D");
    EXPECT_DOUBLE_EQ(p->X(), r.wantX) << r.wx;
    EXPECT_DOUBLE_EQ(p->Y(), r.wantY) << r.wx;
  }
}

// The block is on x, so the y part of the push is zeroed; the force is the player's mass times the
// 1-step delta.
TEST_F(PlayerTest, CratePushedByMassTimesDelta) {
  auto p = normalPlayer(100, 100);
  const CID crate = place(class_::CrateLabel, 115, 106, 16, 24);
  rec.Listen(crate, "push");
  vorn::event::Settle();
  vorn::setDown("D");
  frame(p);
  ASSERT_TRUE(rec.WaitFor(crate, "push"));
  const auto f = std::any_cast<vorn::physics::ForceVector>(rec.Of(crate, "push")[0].payload);
  EXPECT_DOUBLE_EQ(f.Force->load(), 64 * 1.0);
  EXPECT_DOUBLE_EQ(f.Y(), 0);
}

// Lock 2 refuses keycard 1, stopping x and sending signal 0 on the locked channel; keycard 2 then
// opens the door.
TEST_F(PlayerTest, LockedDoorRefusesWithoutTheKeycard) {
  auto door = std::make_shared<tile::DoorTile>();
  door->Init();
  door->Lock = 2;
  auto space = door->GetSpace();
  ASSERT_TRUE(space);
  collision::Add(space);
  (void)collision::UpdateSpace(115, 100, 16, 16, space);
  const CID doorID = door->CID.load();
  rec.Listen(doorID, "onHit");
  vorn::event::Settle();

  auto p = normalPlayer(100, 100);
  p->Keycard = 1;
  vorn::setDown("D");
  frame(p);
  EXPECT_TRUE(p->stopMovingX.load());
  ASSERT_TRUE(took(locked, 1));
  EXPECT_EQ(requests(locked)[0], 0);

  p->Keycard = 2;
  frame(p);
  ASSERT_TRUE(rec.WaitFor(doorID, "onHit"));
  EXPECT_EQ(std::any_cast<effects::OnHitPayload>(rec.Of(doorID, "onHit")[0].payload),
            (effects::OnHitPayload{class_::DoorOpenLabel, 0}));
}

// Both pickups lie under the foot, but one is taken per frame: ammo in slot 5 goes 50, then 100,
// then stays. Seven pistols fill the firearms, so the firearm pickup is refused and keeps
// overlapping the foot.
TEST_F(PlayerTest, PickupsOneAFrameRefusedOnesStay) {
  auto p = normalPlayer(100, 100);
  auto a = pickupAt(102, 104, 32);
  auto b = pickupAt(104, 104, 32);
  frame(p);
  EXPECT_EQ(p->Ammos[5].Load(), 50);
  frame(p);
  EXPECT_EQ(p->Ammos[5].Load(), 100);
  frame(p);
  EXPECT_EQ(p->Ammos[5].Load(), 100);
  EXPECT_EQ(CID(a->id).E(), nullptr);
  EXPECT_EQ(CID(b->id).E(), nullptr);

  // A full inventory leaves a firearm pickup lying.
  for (int i = 0; i < 7; ++i) ASSERT_TRUE(p->AddFirearm(tools::firearms::NewPistol()));
  auto gun = pickupAt(102, 104, 8);
  frame(p, 3);
  EXPECT_EQ(CID(gun->id).E(), gun);
  EXPECT_FALSE(collision::Hits(p->FootSpace->GetSpace()).empty());
}

// The same grate blocks a standing player at 101 or less, while a crawling one gets past 102 in 3
// frames.
TEST_F(PlayerTest, CrawlingPassesGrates) {
  for (bool crawl : {false, true}) {
    collision::DefTree()->Clear();
    auto p = normalPlayer(100, 100);
    p->crawling.store(crawl);
    place(class_::GrateLabel, 116, 90, 16, 40);
    vorn::setDown("D");
    frame(p, 3);
    vorn::setUp("D");
    if (crawl) {
      EXPECT_GT(p->X(), 102) << "crawling";
    } else {
      EXPECT_LE(p->X(), 101) << "standing";
    }
  }
}

// The first crouch succeeds and relabels the foot; with a grate placed over the foot, the second
// is refused and the player stays crawling.
TEST_F(PlayerTest, CrouchIsRefusedInsideAGrate) {
  auto p = normalPlayer(100, 100);
  frame(p);  // files the foot where the player stands
  triggerCrouch(CID(p->id), {});
  EXPECT_TRUE(p->crawling.load());
  EXPECT_EQ(p->FootSpace->GetSpace()->GetLabel(), class_::CrawlingFootLabel);
  place(class_::GrateLabel, 100, 100, 16, 40);
  triggerCrouch(CID(p->id), {});
  EXPECT_TRUE(p->crawling.load());
}

// A guard under the foot raises the alert at the player's point without blocking the move.
TEST_F(PlayerTest, OrbsAndGuardsRaiseTheAlert) {
  rec.Listen(0, "Alert");
  vorn::event::Settle();
  auto p = normalPlayer(100, 100);
  place(class_::GoonLabel, 104, 100, 16, 32);
  frame(p);
  ASSERT_TRUE(rec.WaitFor(0, "Alert"));
  const auto at = std::any_cast<std::vector<double>>(rec.Of(0, "Alert")[0].payload);
  EXPECT_EQ(at, (std::vector<double>{100, 100}));
  EXPECT_FALSE(p->stopMovingX.load() || p->stopMovingY.load());
}

TEST_F(PlayerTest, ExitCompletesTheLevel) {
  auto p = normalPlayer(100, 100);
  place(class_::LevelExitLabel, 100, 110, 16, 16);
  EXPECT_FALSE(p->LevelComplete.load());
  frame(p);
  EXPECT_TRUE(p->LevelComplete.load());
}

// Each call is one frame, and the payload is not read. The drawing starts 100 above 184, reaches
// step 1 after 99 more calls with no mode set, and the last call finishes at 184 without moving
// the player.
TEST_F(PlayerTest, RappelComesDownAndHandsOverControl) {
  auto p = newPlayer(200, 200);
  const CID id = p->id;
  enterRappel(id, std::int64_t{0});
  EXPECT_DOUBLE_EQ(p->anim->GetY(), 184 - 100);
  for (int i = 0; i < 99; ++i) enterRappel(id, std::int64_t{i});
  EXPECT_EQ(p->rappelStep.load(), 1);
  EXPECT_EQ(p->Mode(), "");
  enterRappel(id, std::int64_t{100});
  EXPECT_DOUBLE_EQ(p->anim->GetY(), 184);
  EXPECT_EQ(p->Animation(), "standRT");
  EXPECT_EQ(p->Mode(), "Normal");
  EXPECT_EQ(p->rappelStep.load(), -1);
  EXPECT_DOUBLE_EQ(p->X(), 200);
  EXPECT_DOUBLE_EQ(p->Y(), 200);
}

// The second knife press is refused because no frame has counted the cooldown down. Seven device
// presses alternate on and off, and the charges taken leave Ammo at 0.
TEST_F(PlayerTest, KnifeAndDeviceKeys) {
  auto p = normalPlayer(100, 100);
  triggerKnife(CID(p->id), {});
  EXPECT_EQ(p->shootCooldown.load(), 25);
  EXPECT_EQ(p->Animation(), "stabRT");
  EXPECT_FALSE(p->canMove.load());
  triggerKnife(CID(p->id), {});
  EXPECT_EQ(p->shootCooldown.load(), 25);
  {
    std::lock_guard g(*p->Lock());
    p->Devices[0] = tools::devices::NewHologramProjector();
  }
  for (int i = 0; i < 7; ++i) triggerDevice(CID(p->id), {});
  EXPECT_EQ(p->Devices[0].Ammo, 0);
}

}  // namespace
}  // namespace trelo::characters::player
