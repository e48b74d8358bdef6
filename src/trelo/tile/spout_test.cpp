// test-label: concurrency
#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <vector>

#include "trelo/class/layer.h"
#include "trelo/effects/recipes.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tile/kinds.h"
#include "vorn/render/particle/source.h"

namespace trelo::tile {
namespace {

namespace particle = vorn::render::particle;

class SpoutTest : public TileTest {
 protected:
  static void frames(int n) {
    for (int i = 0; i < n; ++i) vorn::event::CurrentBus()->TriggerBack("EnterFrame")->Recv();
  }
  static void irGoggles(bool on) {
    vorn::event::CurrentBus()->TriggerBack("IRGoggles", std::any(on))->Recv();
  }
  static std::shared_ptr<Particle> spout(ID id, double x, double y, double angle) {
    auto t = std::make_shared<Particle>();
    t->Angle = angle;
    t->AssignRenderable(BaseClimate, id).ShiftPos(x, y).SetLayer(static_cast<std::int64_t>(y) + 32);
    return t;
  }
  // The layers of a source's living particles, each beside the particle
  // layer of its current position.
  static std::vector<std::pair<std::int64_t, std::int64_t>> layers(
      const std::shared_ptr<particle::Source>& src) {
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    for (std::int64_t slot = 0; slot < src->NextPID(); ++slot) {
      auto p = src->GetParticle(slot);
      if (!p || p->GetBaseParticle().Life.load() <= 0) continue;
      out.emplace_back(p->GetLayer(), class_::DrawParticle(p->GetPos()));
    }
    return out;
  }
};

// "IRGoggles" lifts the fire spout's particles above every y-sorted layer
// and returns them; the other spouts keep the particle layer.
TEST_F(SpoutTest, FireSpoutFollowsTheInfraRedGoggles) {
  std::vector<std::shared_ptr<Particle>> spouts;
  for (ID id : {WaterTileID, OilTileID, TreloTileID, FireTileID}) {
    spouts.push_back(spout(id, 32 * static_cast<double>(id - 12), 64, 90));
    ASSERT_NE(spouts.back()->GetGenerator(), nullptr) << id;
    ASSERT_TRUE(spouts.back()->Draw().has_value());
    ASSERT_NE(spouts.back()->GetSource(), nullptr) << id;
  }
  vorn::event::Settle();
  frames(10);
  for (bool on : {true, false, true}) {
    irGoggles(on);
    frames(2);
    for (const auto& s : spouts) {
      const auto got = layers(s->GetSource());
      ASSERT_FALSE(got.empty()) << s->Id();
      const bool lifted = on && s->Id() == FireTileID;
      for (const auto& [layer, byPosition] : got) {
        if (lifted) {
          EXPECT_EQ(layer, effects::OverDrawLayer) << s->Id();
        } else {
          // The layer of where the particle was at its frame's start.
          EXPECT_NEAR(layer, byPosition, 8) << s->Id() << " " << on;
        }
      }
    }
  }
}

// The generator is made for the spout's position and angle, again at each
// draw; a second draw starts a second source and the tile keeps the newest.
TEST_F(SpoutTest, EachDrawStartsASourceAtTheSpout) {
  auto t = spout(WaterTileID, 48, 80, 180);
  auto gen = t->GetGenerator();
  ASSERT_NE(gen, nullptr);
  // Made at AssignRenderable, at the catalogue position.
  EXPECT_EQ(gen->GetPos(), effects::WaterGen(0, 0, 180, 0, 0)->GetPos());
  ASSERT_TRUE(t->Draw().has_value());
  auto first = t->GetSource();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(t->GetGenerator()->GetPos(), effects::WaterGen(48, 80, 180, 0, 0)->GetPos());
  ASSERT_TRUE(t->Draw().has_value());
  auto second = t->GetSource();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_NE(first->GetCID(), second->GetCID());
  t->SetLayer(99);
  EXPECT_EQ(second->GetLayer(), 99);
  EXPECT_EQ(t->GetR()->GetLayer(), 99);
}

// Deleting a spout undraws it and stops its source, which then runs out.
TEST_F(SpoutTest, DeleteStopsTheSource) {
  auto t = spout(OilTileID, 16, 16, 0);
  ASSERT_TRUE(t->Draw().has_value());
  vorn::event::Settle();
  frames(5);
  auto src = t->GetSource();
  t->Delete();
  EXPECT_EQ(t->GetR()->GetLayer(), vorn::render::UndrawnLayer);
  for (int i = 0; i < 5000 && !src->Ended(); ++i) frames(1);
  EXPECT_TRUE(src->Ended());
}

// A spout without picture makes no generator and starts nothing; an id
// without recipe draws its picture and starts nothing.
TEST_F(SpoutTest, SpoutWithoutPictureOrRecipeStartsNothing) {
  auto none = spout(17, 16, 16, 0);
  EXPECT_TRUE(none->IsNil());
  EXPECT_EQ(none->GetGenerator(), nullptr);
  ASSERT_TRUE(none->Draw().has_value());
  EXPECT_EQ(none->GetSource(), nullptr);
  none->Delete();

  auto sink = spout(SinkTileID, 16, 16, 0);
  EXPECT_FALSE(sink->IsNil());
  EXPECT_EQ(sink->GetGenerator(), nullptr);
  ASSERT_TRUE(sink->Draw().has_value());
  EXPECT_EQ(sink->GetSource(), nullptr);
  EXPECT_EQ(vorn::event::HighestID(), 0);
  EXPECT_EQ(ParseParticleGen(SinkTileID, 0, 0, 0), nullptr);
}

}  // namespace
}  // namespace trelo::tile
