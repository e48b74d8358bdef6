// test-label: display
// The open inventory screen as a player sees it in the hub and in a level:
// the screen-fixed level drawn on black, compared with
// testdata/inventory_<scene>.png. VORN_SHOW_DIR=<folder> also writes the
// pictures there.
#include <cstdlib>
#include <string>

#include "trelo/characters/inventory/fixture_test.h"
#include "vorn/render/golden.h"

namespace trelo::characters::inventory {
namespace {

TEST_F(InventoryTest, OpenScreenPictures) {
  for (const char* scene : {"levelSelect", "gameLevel"}) {
    SCOPED_TRACE(scene);
    vorn::alg::Seed(11);
    render::SetDrawStack({render::NewHeap(false), render::NewHeap(false), render::NewHeap(false),
                          render::NewHeap(true)});
    auto p = stockedPlayer(scene);
    {
      std::lock_guard g(*p->Lock());
      p->Firearms[0] = firearms::NewRifle();
      p->Firearms[1] = firearms::NewPistol();
      p->Pickups[2] = std::make_shared<firearms::Firearm>(firearms::NewSpray());
    }
    open(p);
    const auto img = screen();
    const std::string name = std::string("inventory_") + scene;
    if (const char* dir = std::getenv("VORN_SHOW_DIR")) {
      render::testing::writePNG(std::string(dir) + "/" + name + ".png", img);
    }
    render::testing::ExpectGolden(img, name);
    close(p);
  }
}

}  // namespace
}  // namespace trelo::characters::inventory
