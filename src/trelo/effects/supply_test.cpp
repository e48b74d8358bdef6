// test-label: concurrency
#include "trelo/effects/supply.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include <filesystem>
#include <vector>

#include "task/signal.h"
#include "task/spawn.h"
#include "testing/tempdir.h"
#include "trelo/class/labels.h"
#include "trelo/effects/fixture_test.h"
#include "trelo/effects/reactions.h"
#include "trelo/structure/path/nodes.h"
#include "vorn/render/loader.h"

namespace trelo::effects {
namespace {

namespace path = structure::path;

// The fixture lays the scene and empties the supply-node list, which would otherwise carry
// stations over from earlier tests.
class SupplyTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    path::ClearSupply();
  }
  // Cuts a 16 by 16 sheet of two 8 by 16 frames: red "full", grey "empty".
  static void loadSheet() {
    const testing_support::TempDir temp("effects_supply_test");
    const auto& dir = temp.Path();
    std::filesystem::create_directories(dir / "8x16");
    std::vector<unsigned char> px(16 * 16 * 4, 255);
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        unsigned char* p = &px[(y * 16 + x) * 4];
        // Columns 0 to 7 have green and blue at 0, which with red at 255 gives red. Columns 8 to
        // 15 have all three channels at 128, which gives grey. Alpha stays 255.
        p[1] = p[2] = x < 8 ? 0 : 128;
        if (x >= 8) p[0] = 128;
      }
    }
    const auto file = (dir / SupplySheet).string();
    ASSERT_NE(stbi_write_png(file.c_str(), 16, 16, 4, px.data(), 16 * 4), 0);
    // LoadSheet runs while the temporary directory still exists.
    ASSERT_TRUE(vorn::render::LoadSheet(dir.string(), SupplySheet, 8, 16, 0).has_value());
  }
  // Every test hit uses NormalLabel as its kind, and only the amount varies.
  static OnHitPayload hit(std::int64_t amount) { return {class_::NormalLabel, amount}; }
  static vorn::collision::SpacePtr probe(double x, double y) {
    // The 4 by 4 probe is inset 2 pixels, so it falls inside both the 8-wide body and the 16-wide
    // heal zone.
    return vorn::collision::NewUnassignedSpace(x + 2, y + 2, 4, 4);
  }
};

// No sheet has been loaded here, so NewSupply must fail before it touches the tree or the node
// list.
TEST_F(SupplyTest, WithoutItsSheetNothingIsBuilt) {
  auto s = NewSupply(48, 64);
  EXPECT_FALSE(s.has_value());
  EXPECT_TRUE(path::SupplyNodes().empty());
  EXPECT_EQ(vorn::collision::DefTree()->Size(), 0);
}

// The tile at column 3, row 4 has its top-left pixel at (48, 64); the listed node is (3, 5), the
// tile of the body below the top one.
TEST_F(SupplyTest, StationOnTileThreeFour) {
  loadSheet();
  auto made = NewSupply(48, 64);
  ASSERT_TRUE(made.has_value());
  auto s = *made;
  EXPECT_EQ(s->HealSpace()->GetPos(), std::make_pair(48.0, 96.0));
  EXPECT_EQ(s->HealSpace()->GetW(), 16);
  EXPECT_EQ(s->HealSpace()->GetLabel(), class_::SupplyLabel);
  EXPECT_EQ(s->Space->GetPos(), std::make_pair(48.0, 80.0));
  EXPECT_EQ(s->Space->GetW(), 8);
  EXPECT_EQ(s->Space->GetCID(), s->id);
  EXPECT_EQ(s->Picture()->GetX(), 52);
  EXPECT_EQ(s->Picture()->GetY(), 80);
  EXPECT_EQ(s->Picture()->GetLayer(), 80 + 32);
  EXPECT_EQ(s->Picture()->Get(), "full");
  // Only one node is listed, so the node list holds no leftovers from other tests.
  EXPECT_EQ(path::SupplyNodes(), (std::vector<path::Point>{{3, 5}}));
  EXPECT_EQ(vorn::collision::Hits(probe(48, 96)).size(), 1u);
  EXPECT_EQ(vorn::collision::Hits(probe(48, 80)).size(), 1u);
}

TEST_F(SupplyTest, DamageEmptiesIt) {
  loadSheet();
  const struct {
    const char* name;
    std::vector<std::int64_t> amounts;
    bool empty;
  } cases[] = {
      {"four ones", {1, 1, 1, 1}, false},
      {"five ones", {1, 1, 1, 1, 1}, true},
      {"one five", {5}, true},
      {"one of nine, then more", {9, 1, 3}, true},
      {"zeros", {0, 0, 0, 0, 0, 0}, false},
  };
  for (const auto& c : cases) {
    // SetUp resets the scene and the node list each time, while the sheet loaded before the loop
    // stays usable.
    SetUp();
    auto s = *NewSupply(0, 0);
    vorn::event::Settle();
    // The handler is called directly, so each hit applies at once with no bus in between.
    for (auto a : c.amounts) EXPECT_EQ(onHitSupply(s->id, hit(a)), vorn::event::ResultKeep);
    EXPECT_EQ(s->Picture()->Get(), c.empty ? "empty" : "full") << c.name;
    // The heal zone of a station at (0, 0) sits at (0, 32), and its body at (0, 16).
    EXPECT_EQ(vorn::collision::Hits(probe(0, 32)).empty(), c.empty) << c.name;  // heal zone
    EXPECT_EQ(vorn::collision::Hits(probe(0, 16)).empty(), c.empty) << c.name;  // body
    // Still registered and drawn, node still listed.
    EXPECT_EQ(vorn::event::CID(s->id).E(), s);
    EXPECT_NE(s->Picture()->GetLayer(), vorn::render::UndrawnLayer);
    EXPECT_EQ(path::SupplyNodes().size(), 1u);
  }
}

// Eight tasks hit at once after a shared start signal. The atomic counter takes all eight off, so
// the station is empty whatever order they run in.
TEST_F(SupplyTest, ConcurrentHitsAndOtherIds) {
  loadSheet();
  auto s = *NewSupply(0, 0);
  task::Done go;
  task::WaitGroup wg;
  for (int i = 0; i < 8; ++i) {
    wg.Add(1);
    task::Spawn([&, id = s->id] {
      go.Wait();
      onHitSupply(id, hit(1));
      wg.Done();
    });
  }
  go.Fire();
  wg.Wait();
  EXPECT_EQ(s->Picture()->Get(), "empty");
  // Both the heal zone and the body have left the tree.
  EXPECT_EQ(vorn::collision::DefTree()->Size(), 0);
  // An id that names no station is skipped, and the binding is still kept.
  EXPECT_EQ(onHitSupply(4242, hit(1)), vorn::event::ResultKeep);
  // A payload that is not an OnHitPayload is ignored as well.
  EXPECT_EQ(onHitSupply(s->id, std::int64_t{3}), vorn::event::ResultKeep);
}

}  // namespace
}  // namespace trelo::effects
