// test-label: display
// The heads-up display and two level terminals as a player sees them: the
// whole draw stack drawn into one 640 by 480 picture, compared with
// testdata/hud_and_terminals.png.
#include <gtest/gtest.h>

#include <filesystem>

#include "testing/clock.h"
#include "trelo/hud/fixture_test.h"
#include "trelo/terminal/terminal.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/grenades/grenade.h"
#include "vorn/render/clock.h"
#include "vorn/render/golden.h"
#include "vorn/render/loader.h"

namespace trelo::hud {
namespace {

using render::Color;

// A player with the game's own pictures: a pistol, an EMP grenade and the
// green keycard.
class PicturedPlayer : public FakePlayer {
 public:
  std::shared_ptr<render::Renderable> GetFirearmIcon() const override { return gun->Copy(); }
  std::shared_ptr<render::Renderable> GetGrenadeIcon() const override { return nade->Copy(); }
  std::shared_ptr<render::Renderable> GetKeycardRenderable() const override {
    return render::LoadSprite("64x64/green_key.png");
  }
  std::shared_ptr<render::Modifiable> gun = tools::firearms::NewPistol().Icon;
  std::shared_ptr<render::Modifiable> nade = tools::grenades::NewEMPGrenade().Icon;
};

class DisplayTest : public HudTest {
 protected:
  static void SetUpTestSuite() {
    HudTest::SetUpTestSuite();
    render::SetFontDefaults(std::filesystem::current_path().string(), "assets", "font", "none",
                            "white", "luxisr.ttf", 10, 72);
    render::SetNowFunc(testing_support::FakeNow);
    ASSERT_TRUE(render::LoadSheet(render::ImageDir(), terminal::levelIconSheet, 16, 16, 0));
    terminal::InitLevelTerms();
  }
  static void TearDownTestSuite() { render::SetNowFunc(nullptr); }
};

TEST_F(DisplayTest, HudAndTerminals) {
  auto p = std::make_shared<PicturedPlayer>();
  p->health = 73;
  p->battery[0] = 10000;
  p->battery[1] = 2500;
  p->ammo[5]->store(120);
  // Only this player's display: the fixture's own is dropped with its stack.
  render::SetDrawStack({render::NewHeap(false), render::NewHeap(false), render::NewHeap(false),
                        render::NewHeap(true)});
  radar = InitUI(p);
  SetRadarActive(true);
  inventoryUpdate(0, {});
  radar.Points->Set(effects::RadarPoint::Of(vorn::physics::NewVector(200, 100)),
                    Color::RGBA(255, 0, 0, 255));

  auto lit = terminal::NewLevelTerminal(96, 208);
  lit->SetData(render::DefFont(), 5, 9, 10, {0.5, 0.2, 0.2, 0.1}, "Cellar 1");
  auto idle = terminal::NewLevelTerminal(96, 272);
  idle->SetData(render::DefFont(), 12, 25, 3, {0.1, 0.2, 0.2, 0.5}, "Warehouse 7");
  terminal::levelTerminalStartCollision(lit->CID, class_::PlayerLabel);
  render::Image first = screen();  // the scroll timers start with the first draw
  testing_support::AdvanceFakeTime(std::chrono::milliseconds(400));
  render::Image img = screen();
  if (const char* dir = std::getenv("VORN_SHOW_DIR")) {
    render::testing::writePNG(std::string(dir) + "/hud_and_terminals.png", img);
  }
  render::testing::ExpectGolden(img, "hud_and_terminals");
  // The lit line has moved, the idle one not.
  EXPECT_NE(render::testing::packed(first), render::testing::packed(img));
}

}  // namespace
}  // namespace trelo::hud
