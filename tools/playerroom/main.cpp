// The player's try-out room: a walled floor of 40 by 30 tiles with crates,
// a grate, a locked door's stand-in wall and pickups, and a player who
// rappels in carrying a pistol, grenades and night-vision goggles.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "room/room.h"
#include "trelo/characters/player/player.h"
#include "trelo/class/labels.h"
#include "trelo/class/soundfonts.h"
#include "trelo/effects/destructible.h"
#include "trelo/effects/pickup.h"
#include "trelo/effects/recipes.h"
#include "trelo/packaged/packaged.h"
#include "trelo/scenes/scenes.h"
#include "trelo/tools/devices/device.h"
#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/grenades/grenade.h"
#include "trelo/ui/ui.h"
#include "vorn/audio/audio.h"
#include "vorn/collision/tree.h"
#include "vorn/config.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/init.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/fps.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"
#include "vorn/scene.h"

namespace {

namespace render = vorn::render;
namespace player = trelo::characters::player;
namespace class_ = trelo::class_;
namespace ui = trelo::ui;

// The room is 40 by 30 tiles of 16 pixels each, so the floor measures 640 by 480 pixels.
constexpr int roomW = 40, roomH = 30, tile = 16;

// Every border tile and every tile of a pillar two columns wide and seven rows tall (columns
// 26–27, rows 6–12) becomes a wall box and a WallLabel collision space; that comes to 136 border
// tiles plus 14 pillar tiles.
void buildRoom() {
  const auto floor = render::Color::RGBA(70, 80, 70, 255);
  const auto wall = render::Color::RGBA(120, 110, 100, 255);
  auto f = render::NewColorBox(roomW * tile, roomH * tile, floor);
  ui::FloorDraw(f, 0);
  for (int ty = 0; ty < roomH; ++ty) {
    for (int tx = 0; tx < roomW; ++tx) {
      const bool edge = tx == 0 || ty == 0 || tx == roomW - 1 || ty == roomH - 1;
      const bool pillar = tx >= 26 && tx <= 27 && ty >= 6 && ty <= 12;
      if (!edge && !pillar) continue;
      auto w = render::NewColorBox(tile, tile, wall);
      w->SetPos(tx * tile, ty * tile);
      // The draw depth grows with the tile's row, so a tile in row 3 is drawn at depth 80.
      ui::Draw(w, ty * tile + 32);
      vorn::collision::Add(
          vorn::collision::NewLabeledSpace(tx * tile, ty * tile, tile, tile, class_::WallLabel));
    }
  }
  // A grate to crawl through.
  auto g = render::NewColorBox(tile, 2 * tile, render::Color::RGBA(40, 40, 40, 255));
  // The grate sits at tile (18, 18), covers two tiles downward, is drawn on floor layer 1 above
  // the floor box at layer 0, and carries GrateLabel instead of WallLabel.
  g->SetPos(18 * tile, 18 * tile);
  ui::FloorDraw(g, 1);
  vorn::collision::Add(
      vorn::collision::NewLabeledSpace(18 * tile, 18 * tile, tile, 2 * tile, class_::GrateLabel));
  for (int i = 0; i < 3; ++i) {
    // The three crates sit at tile columns 12, 14 and 16 on row 10.
    trelo::effects::NewDestructible((12 + 2 * i) * tile, 10 * tile, 20,
                                    render::LoadSprite("16x16/crate.png"), 10, 0.7,
                                    class_::CrateLabel, trelo::effects::ExplodeWood);
  }
  // The rifle lies at pixel (128, 320), and the ammo pickup lies two tiles to its right.
  trelo::tools::firearms::NewPickup(8 * tile, 20 * tile, trelo::tools::firearms::NewRifle());
  trelo::effects::NewPickup(10 * tile, 20 * tile, trelo::tools::firearms::NormalAmmoBonus, 0.5,
                            render::NewColorBox(16, 16, render::Color::RGBA(200, 200, 0, 255)));
}

// Runs as the scene's start, and both arguments are ignored.
void roomStart(const std::string&, const std::any&) {
  auto fonts = vorn::audio::NewSoundFontManager();
  fonts->NewFont("game", vorn::audio::DefFont);
  class_::SetSoundFonts(fonts);
  trelo::tools::firearms::InitFirearms();
  buildRoom();
  auto p = player::NewPlayer();
  p->SetPosition(8 * tile, 8 * tile);
  // The scene-wide ammo store is reset to its starting values before CopySlotsIn is called for the
  // new player.
  trelo::scenes::storedAmmos = trelo::scenes::startAmmos;
  trelo::scenes::CopySlotsIn(*p);
  auto gun = trelo::tools::firearms::NewPistol();
  gun.AmmoType = class_::NormalLabel;
  p->AddFirearm(gun);
  p->AddDevice(trelo::tools::devices::NewNVGoggles());
  // The guard holds the player's lock until the function returns, covering both grenade slots and
  // the choice of the flash grenade in slot 1.
  std::lock_guard g(*p->Lock());
  p->Grenades[0] = trelo::tools::grenades::NewEMPGrenade();
  p->Grenades[1] = trelo::tools::grenades::NewFlashGrenade();
  p->CurGrenade = 1;
}

}  // namespace

int main() {
  // Returns whatever status Run gives after loading the configuration and running this one scene.
  return tools_room::Run("playerRoom", roomStart);
}
