// test-label: unit
#include "trelo/effects/special.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "testing/poll.h"
#include "trelo/class/labels.h"
#include "trelo/effects/fixture_test.h"
#include "trelo/effects/reactions.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"

namespace trelo::effects {
namespace {

namespace collision = vorn::collision;
namespace render = vorn::render;

using SpecialDoodadTest = SceneTest;

// Each case builds a doodad, checks its registration, position, picture, space and tree entry, and
// then sends it one hit.
TEST_F(SpecialDoodadTest, MadeRegisteredFiledDrawnAndBound) {
  const struct {
    double x, y, offx, offy, w, h;
    std::int64_t layer;
  } cases[] = {
      {32, 48, 0, -16, 32, 16, 80},     // a terminal: picture 16 pixels above the box
      {100.9, 20.7, 5, 9, 16, 16, 52},  // the layer follows the box's integer y
  };
  for (const auto& c : cases) {
    // SetUp is called again so that every case starts from a fresh scene, and the earlier doodad
    // does not show up in this case's tree query.
    SetUp();
    std::atomic<std::int64_t> hits{0};
    auto pic = render::NewColorBox(16, 16, render::Color::RGBA(1, 2, 3, 255));
    auto d = NewSpecialDoodad(
        c.x, c.y, c.offx, c.offy, c.w, c.h,
        [&hits](vorn::event::CID, const std::any& p) -> std::int64_t {
          // Index 1 of the payload is the damage, so the hit {23, 10} adds 10.
          if (const auto* v = std::any_cast<OnHitPayload>(&p)) hits += (*v)[1];
          return 0;
        },
        pic);
    ASSERT_NE(d, nullptr);
    const vorn::event::CID id = *d;
    EXPECT_NE(id, 0);
    EXPECT_EQ(id.E(), d);
    EXPECT_EQ(d->X(), c.x);
    EXPECT_EQ(d->Y(), c.y);
    EXPECT_EQ(d->R, pic);
    EXPECT_EQ(pic->GetX(), c.x + c.offx);
    EXPECT_EQ(pic->GetY(), c.y + c.offy);
    EXPECT_EQ(pic->GetLayer(), c.layer);
    // The doodad's space carries no label, -1, but it does carry the entity id, so a stopped
    // bullet can reach the handler through it.
    EXPECT_EQ(d->Space->GetLabel(), -1);
    EXPECT_EQ(d->Space->GetCID(), id);
    EXPECT_EQ(d->Space->GetPos(), std::make_pair(c.x, c.y));
    EXPECT_DOUBLE_EQ(d->Space->GetW(), c.w);
    EXPECT_DOUBLE_EQ(d->Space->GetH(), c.h);
    // A 1 by 1 probe one pixel inside the box must meet exactly the doodad's space, which shows it
    // was filed in the tree.
    const auto found = collision::Hits(collision::NewUnassignedSpace(c.x + 1, c.y + 1, 1, 1));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], d->Space);
    // Settle lets the "onHit" binding take effect before the trigger, or the hit could go
    // unhandled.
    vorn::event::Settle();
    id.Trigger("onHit", OnHitPayload{23, 10});
    // The handler may run on another task, so the test polls instead of checking at once; this is
    // also why hits is atomic.
    EXPECT_TRUE(testing_support::Eventually([&] { return hits.load() == 10; }));
  }
}

TEST_F(SpecialDoodadTest, WithoutAPictureNothingIsMadeAndAnErrorLogged) {
  // The highest id is recorded so the test can show that no entity id was taken.
  const auto before = vorn::event::HighestID();
  ::testing::internal::CaptureStdout();
  auto d = NewSpecialDoodad(16, 16, 0, 0, 16, 16, nullptr, nullptr);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(d, nullptr);
  EXPECT_NE(out.find("no picture"), std::string::npos) << out;
  // The picture check comes before Init, so a refused doodad uses up no id and files nothing in
  // the tree.
  EXPECT_EQ(vorn::event::HighestID(), before);
  EXPECT_EQ(collision::DefTree()->Size(), 0);
}

}  // namespace
}  // namespace trelo::effects
