// test-label: unit
#include "vorn/render/golden.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "testing/clock.h"
#include "trelo/characters/robots/fixture_test.h"
#include "vorn/render/clock.h"
#include "vorn/render/compound.h"
#include "vorn/render/image.h"

namespace trelo::characters::robots {
namespace {

class RobotStripTest : public RobotTest {
 protected:
  void SetUp() override {
    RobotTest::SetUp();
    // The fake clock makes each draw's animation frame depend only on the 200 ms steps taken in
    // strip, so the golden images come out the same on every run.
    vorn::render::SetNowFunc(testing_support::FakeNow);
  }
  void TearDown() override {
    // The default clock comes back so that later tests run on real time.
    vorn::render::SetNowFunc(nullptr);
    RobotTest::TearDown();
  }

  // Four frames of each key of the robot's drawing, side by side, the
  // animations stepped by the render clock between draws.
  static vorn::render::Image strip(const std::shared_ptr<vorn::render::Renderable>& r,
                                   const std::vector<std::string>& keys) {
    auto c = std::dynamic_pointer_cast<vorn::render::Compound>(r);
    EXPECT_NE(c, nullptr);
    // Each key gets four 16-pixel cells in a strip 32 pixels high; the orb's eight keys, for
    // example, give a 512 by 32 image.
    vorn::render::Image img(static_cast<std::int64_t>(keys.size()) * 4 * 16, 32);
    // Without a compound the blank strip still reaches the golden comparison, after the failed
    // expectation above.
    if (!c) return img;
    std::int64_t x = 0;
    for (const auto& k : keys) {
      // Selecting a key does not reset the clock, so each key's four cells start wherever the
      // render time has reached.
      EXPECT_TRUE(c->Set(k).has_value()) << k;
      for (int f = 0; f < 4; ++f) {
        c->DrawOffset(img, static_cast<double>(x), 0);
        x += 16;
        // Every cell is drawn 200 ms of render time after the one before it, including the step
        // from one key's last cell to the next key's first.
        testing_support::AdvanceFakeTime(std::chrono::milliseconds(200));
      }
    }
    return img;
  }
};

TEST_F(RobotStripTest, Orb) {
  auto o = NewOrb();
  o->SetPos(0, 0);
  vorn::render::testing::ExpectGolden(strip(o->R, {"stillRT", "stillLT", "stillUP", "stillDN",
                                                   "hoverRT", "hoverLT", "hoverUP", "hoverDN"}),
                                      "orb");
}

TEST_F(RobotStripTest, Trashcan) {
  auto t = NewTrashcan();
  t->SetPos(0, 0);
  vorn::render::testing::ExpectGolden(strip(t->R, {"RT", "LT", "UP", "DN"}), "trashcan");
}

TEST_F(RobotStripTest, Roomba) {
  auto r = NewRoomba();
  r->SetPos(0, 0);
  vorn::render::testing::ExpectGolden(strip(r->R, {"slide"}), "roomba");
}

}  // namespace
}  // namespace trelo::characters::robots
