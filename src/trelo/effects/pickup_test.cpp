// test-label: concurrency
#include "trelo/effects/pickup.h"

#include <gtest/gtest.h>

#include "trelo/class/labels.h"
#include "trelo/effects/fixture_test.h"
#include "vorn/render/particle/color.h"
#include "vorn/render/primitives.h"

namespace trelo::effects {
namespace {

namespace particle = vorn::render::particle;
using vorn::render::Color;

class PickupTest : public SceneTest {
 protected:
  // Builds a pickup with bonus 18 and a green box. It then settles the bus so its bindings are in
  // place before the test checks them.
  static std::shared_ptr<Pickup> make(double rarity, double x = 64, double y = 32) {
    auto p =
        NewPickup(x, y, 18, rarity, vorn::render::NewColorBox(16, 16, Color::RGBA(0, 99, 0, 255)));
    vorn::event::Settle();
    return p;
  }
  static bool pickupAt(double x, double y) {
    // Probes an 8 by 8 square set 4 pixels into the 16 by 16 pickup, so only a pickup covering
    // that square answers.
    auto probe = vorn::collision::NewUnassignedSpace(x + 4, y + 4, 8, 8);
    return vorn::collision::HitLabel(probe, class_::PickupLabel) != nullptr;
  }
};

TEST_F(PickupTest, GlittersInItsRaritysColourFromItsMiddle) {
  const struct {
    double rarity;
    // Expected glint colours for rarities 1, 0.5 and 0; the midpoint lies halfway between gold and
    // grey on each channel.
    Color want;
  } cases[] = {{1, Color::RGBA(250, 200, 50, 255)},
               {0.5, Color::RGBA(150, 125, 50, 255)},
               {0, Color::RGBA(50, 50, 50, 255)}};
  for (const auto& c : cases) {
    SetUp();
    auto p = make(c.rarity);
    EXPECT_EQ(p->Bonus, 18);
    EXPECT_TRUE(pickupAt(64, 32));
    EXPECT_EQ(p->R->GetLayer(), 32 + 32);
    ASSERT_NE(p->Effect(), nullptr);
    // The generator sits at the pickup's middle: (64 + 8, 32 + 8).
    EXPECT_EQ(p->Effect()->GetGenerator()->GetPos(), std::make_pair(72.0, 40.0));
    frames(4);
    for (std::int64_t slot = 0; slot < p->Effect()->NextPID(); ++slot) {
      auto glint =
          std::dynamic_pointer_cast<particle::ColorParticle>(p->Effect()->GetParticle(slot));
      // Slots that hold no colour particle are skipped.
      if (!glint) continue;
      EXPECT_EQ(glint->StartColor(), c.want) << c.rarity;
      // Start and end colours match, so a glint keeps its rarity colour for its whole life.
      EXPECT_EQ(glint->EndColor(), c.want) << c.rarity;
    }
  }
}

TEST_F(PickupTest, GlitterFollowsThePickup) {
  auto p = make(0.3);
  p->SetPos(100, 200);
  // No frame has run, yet the generator is at (100 + 8, 200 + 8), because its position is attached
  // to the pickup's.
  EXPECT_EQ(p->Effect()->GetGenerator()->GetPos(), std::make_pair(108.0, 208.0));
}

TEST_F(PickupTest, DestroyStopsTheGlitterAndRemovesThePickup) {
  for (double rarity : {0.7, NoGlitter}) {
    SetUp();
    auto p = make(rarity);
    EXPECT_EQ(p->Effect() == nullptr, rarity == NoGlitter);
    frames(2);
    p->Destroy();
    // The glitter's stop rebinds its frame handler: let that take effect
    // before the frames that wait for its end.
    vorn::event::Settle();
    EXPECT_FALSE(pickupAt(64, 32));
    EXPECT_EQ(vorn::event::CID(p->id).E(), nullptr);
    EXPECT_EQ(p->R->GetLayer(), vorn::render::UndrawnLayer);
    if (rarity == NoGlitter) continue;
    // The glitter runs out and its source ends.
    for (int i = 0; i < 100 && !p->Effect()->Ended(); ++i) frame();
    EXPECT_TRUE(p->Effect()->Ended());
  }
}

}  // namespace
}  // namespace trelo::effects
