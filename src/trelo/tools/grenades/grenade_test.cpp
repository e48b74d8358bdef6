// test-label: unit
#include "trelo/tools/grenades/grenade.h"

#include <gtest/gtest.h>

#include <any>
#include <cmath>
#include <filesystem>
#include <utility>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/effects/thrown.h"
#include "trelo/tools/firearms/fixture_test.h"
#include "vorn/collision/tree.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/golden.h"
#include "vorn/render/particle/collision.h"
#include "vorn/render/particle/source.h"
#include "vorn/render/text.h"

namespace trelo::tools::grenades {
namespace {

namespace c = class_;
namespace collision = vorn::collision;
namespace particle = vorn::render::particle;
using vorn::event::CID;

// Firearm fixture with the default font set per suite; each test gets an empty mouse tree, a new
// draw stack and a record of "Noise" events on id 0.
class GrenadeTest : public firearms::testing::FirearmTest {
 protected:
  static void SetUpTestSuite() {
    FirearmTest::SetUpTestSuite();
    vorn::render::SetFontDefaults(std::filesystem::current_path().string(), "assets", "font",
                                  "none", "white", "luxisr.ttf", 10, 72);
  }
  void SetUp() override {
    FirearmTest::SetUp();
    vorn::mouse::DefTree()->Clear();
    vorn::render::SetDrawStack({vorn::render::NewHeap(false), vorn::render::NewHeap(false),
                                vorn::render::NewHeap(false), vorn::render::NewHeap(true)});
    rec_.Listen(0, "Noise");
    vorn::event::Settle();
  }

  // The particle sources registered from id `from` on, in order.
  static std::vector<std::shared_ptr<particle::Source>> sources(CID from = 1) {
    std::vector<std::shared_ptr<particle::Source>> out;
    // Walks every id from `from` up to the highest handed out and keeps the ones whose entity is a
    // particle Source; other ids are skipped.
    for (std::int64_t id = from; id <= vorn::event::HighestID(); ++id) {
      if (auto s = std::dynamic_pointer_cast<particle::Source>(CID(id).E())) out.push_back(s);
    }
    return out;
  }

  // True when a smoke-labelled space with no id (CID 0) covers the point and is the 60 by 60
  // square centred on it, corner at (x - 30, y - 30).
  static bool zoneAt(double x, double y) {
    for (const auto& s : collision::DefTree()->Search(*collision::NewRect(x - 1, y - 1, 2, 2))) {
      if (s->GetLabel() == c::SmokeLabel && s->GetX() == x - 30 && s->GetY() == y - 30 &&
          std::abs(s->GetW() - 60) < 1e-9 && std::abs(s->GetH() - 60) < 1e-9 && s->GetCID() == 0) {
        return true;
      }
    }
    return false;
  }
};

TEST_F(GrenadeTest, TheFourKinds) {
  struct kind {
    Grenade g;
    const char* name;
    collision::Label type;
    double volume;
    std::int64_t sound;
    std::size_t sources;
  };
  // Smoke has no recipes yet one source, made by smokeWithZone; EMP has two recipes and so two
  // sources. Sounds 5 and 6 are the two blast indices.
  kind kinds[] = {
      {NewSmokeGrenade(), "SmokeGrenade", c::SmokeLabel, 4, 5, 1},
      {NewIncendiaryGrenade(), "IncendiaryGrenade", c::FireLabel, 5, 5, 1},
      {NewFlashGrenade(), "FlashGrenade", c::FlashLabel, 3, 6, 1},
      {NewEMPGrenade(), "EMPGrenade", c::EMPLabel, 2, 6, 2},
  };
  double x = 100;
  for (auto& k : kinds) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.g.Name, k.name);
    EXPECT_EQ(k.g.Ammo, 2);
    EXPECT_EQ(k.g.AmmoType, k.type);
    ASSERT_NE(k.g.Icon, nullptr);
    EXPECT_EQ(k.g.Icon->GetRGBA()->Bounds().Dx(), 32);
    ASSERT_NE(k.g.Image, nullptr);
    EXPECT_EQ(k.g.Image->GetRGBA()->Bounds().Dx(), 8);

    // Ids handed out by this detonation come after `before`, so only its own sources are counted.
    const CID before = vorn::event::HighestID();
    const std::size_t noises = rec_.Of(0, "Noise").size();
    const std::size_t sounds = channel_.Got().size();
    // Each kind goes off at a new x, 100 apart, starting at 100.
    k.g.Effect(x, 50);
    // The sources started on this task, before the effect returned, each
    // bursting from where the grenade went off.
    const auto started = sources(before + 1);
    EXPECT_EQ(started.size(), k.sources);
    for (const auto& s : started) {
      ASSERT_NE(s->GetGenerator(), nullptr);
      EXPECT_EQ(s->GetGenerator()->GetPos(), std::make_pair(x, 50.0));
    }
    // Noise records pile up across kinds, so the wait is for one more than before.
    ASSERT_TRUE(rec_.WaitFor(0, "Noise", noises + 1));
    const auto noise = std::any_cast<firearms::NoisePayload>(rec_.Of(0, "Noise").back().payload);
    EXPECT_EQ(noise, (firearms::NoisePayload{x, 50, k.volume}));
    // The channel's record is polled until it holds one signal more than before; the newest is
    // this blast.
    ASSERT_TRUE(testing_support::Eventually([&] { return channel_.Got().size() == sounds + 1; }));
    const auto blast = channel_.Got().back();
    EXPECT_EQ(blast->GetIndex(), k.sound);
    EXPECT_EQ(blast->GetPos(), std::make_tuple(true, x, 50.0));
    x += 100;
  }
}

TEST_F(GrenadeTest, EMPStartsTheBurstThenTheCharge) {
  NewEMPGrenade().Effect(40, 40);
  const auto srcs = sources();
  // Recipe order decides source order: effects::EMP first, then effects::Electricity.
  ASSERT_EQ(srcs.size(), 2u);
  EXPECT_EQ(std::dynamic_pointer_cast<particle::CollisionGenerator>(srcs[0]->GetGenerator()),
            nullptr)
      << "the visible burst comes first";
  EXPECT_NE(std::dynamic_pointer_cast<particle::CollisionGenerator>(srcs[1]->GetGenerator()),
            nullptr)
      << "then the charge whose particles hit";
}

// Each smoke zone lives as long as its own smoke.
TEST_F(GrenadeTest, SmokeZonesVanishWithTheirOwnSmoke) {
  auto g = NewSmokeGrenade();
  g.Effect(100, 100);
  g.Effect(300, 100);
  const auto srcs = sources();
  ASSERT_EQ(srcs.size(), 2u);
  EXPECT_TRUE(zoneAt(100, 100));
  EXPECT_TRUE(zoneAt(300, 100));

  // Frames of one source until it has ended.
  const auto endSource = [](const std::shared_ptr<particle::Source>& s) {
    s->Stop();
    vorn::event::Settle();
    return testing_support::Eventually([&] {
      s->GetCID().Trigger("EnterFrame");
      return s->Ended();
    });
  };
  // Ending the second smoke removes only its zone through its end function; the first zone stays
  // until its own source ends.
  ASSERT_TRUE(endSource(srcs[1]));
  ASSERT_TRUE(testing_support::Eventually([&] { return !zoneAt(300, 100); }));
  EXPECT_TRUE(zoneAt(100, 100)) << "the other smoke still stands";
  ASSERT_TRUE(endSource(srcs[0]));
  ASSERT_TRUE(testing_support::Eventually([&] { return !zoneAt(100, 100); }));
}

// A throw at a point behind a wall: the grenade goes off where the thrown
// object stands when its life ends, and the smoke zone is centred there.
TEST_F(GrenadeTest, ThrownAtAWallGoesOffWhereItStands) {
  // A 16 by 400 wall at x 150, between the throw's start at x 100 and its aim at x 400.
  collision::Add(collision::NewLabeledSpace(150, 0, 16, 400, c::WallLabel));
  auto g = NewSmokeGrenade();
  auto t = effects::NewThrown(100, 200, 400, 210, g.Image->Copy(), g.Effect, ThrownLife);
  // ThrownLife + 1 frames (i runs 0 to 240), so the life runs out and the grenade detonates; the
  // object's entity is gone afterwards.
  for (int i = 0; i <= ThrownLife; ++i) effects::thrownEnter(t->CID, {});
  EXPECT_LT(t->x, 150) << "bounced back off the wall";
  EXPECT_TRUE(zoneAt(t->x, t->y));
  EXPECT_EQ(t->CID.E(), nullptr);
}

TEST_F(GrenadeTest, NoFiringChannelSkipsOnlyTheSound) {
  // Without a channel the detonation warns and skips the sound, but the noise event and the flash
  // source still come.
  firearms::FiringCh.store(nullptr);
  NewFlashGrenade().Effect(10, 10);
  EXPECT_TRUE(rec_.WaitFor(0, "Noise"));
  EXPECT_EQ(sources().size(), 1u);
}

TEST_F(GrenadeTest, InventoryBox) {
  auto font = vorn::render::DefFontGenerator();
  font.Color = vorn::render::Color::RGBA(0, 0, 0, 255);
  auto g = NewEMPGrenade();
  // Count text at (10 + 13, 10 + 42) = (23, 52) on layer 5, showing the two starting charges.
  const auto [rs, boxes] = g.InactiveRender(font.Generate(), 10, 10, 5);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0]->X(), 10);
  EXPECT_EQ(boxes[0]->Space->GetW(), 32);
  EXPECT_EQ(boxes[0]->R->GetLayer(), 0);
  EXPECT_NE(boxes[0]->R, g.Icon) << "a copy of the icon";
  ASSERT_EQ(rs.size(), 1u);
  const auto count = std::dynamic_pointer_cast<vorn::render::Text>(rs[0]);
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->Current(), "2");
  EXPECT_EQ(count->GetX(), 23);
  EXPECT_EQ(count->GetY(), 52);
  EXPECT_EQ(count->GetLayer(), 5);
  vorn::render::PreDraw();
  vorn::render::Image img(60, 60);
  vorn::render::GlobalDrawStack()->Draw(img, {0, 0}, 60, 60);
  vorn::render::testing::ExpectGolden(img, "grenade_box");
}

TEST_F(GrenadeTest, CopiesKeepTheirOwnCount) {
  auto g = NewIncendiaryGrenade();
  auto held = g;
  // watched points at g's count cell; copying g into held gave held a cell of its own, and
  // assigning g = held writes 2 into g's existing cell instead of replacing it.
  auto watched = g.Ammo.Ref();
  g.Ammo.Add(-1);
  EXPECT_EQ(held.Ammo, 2);
  EXPECT_EQ(watched->load(), 1);
  g = held;
  EXPECT_EQ(watched->load(), 2) << "assignment writes the watched cell";
}

}  // namespace
}  // namespace trelo::tools::grenades
