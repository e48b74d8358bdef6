// The spray room: a 40 by 30 floor under the effect overlay, and three
// nozzles on its left edge spraying water, oil and fire to the right as a
// held sprayer does (a spray every third frame) for ten seconds. The paint
// they leave is then left alone, so its fading and creeping can be watched.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <thread>

#include "room/room.h"
#include "task/spawn.h"
#include "trelo/class/labels.h"
#include "trelo/class/soundfonts.h"
#include "trelo/effects/recipes.h"
#include "trelo/packaged/packaged.h"
#include "trelo/structure/overlay/overlay.h"
#include "trelo/tile/catalogue.h"
#include "trelo/tile/kinds.h"
#include "trelo/ui/ui.h"
#include "vorn/audio/audio.h"
#include "vorn/config.h"
#include "vorn/dlog/dlog.h"
#include "vorn/fileutil/fileutil.h"
#include "vorn/init.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/fps.h"
#include "vorn/scene.h"

namespace {

namespace render = vorn::render;
namespace effects = trelo::effects;
namespace tile = trelo::tile;

constexpr int roomW = 40, roomH = 30, cellSize = 16;
constexpr auto sprayTime = std::chrono::seconds(10);
constexpr auto sprayEvery = std::chrono::milliseconds(50);

using Recipe = effects::Generator (*)(double, double, double, std::int64_t, std::int64_t,
                                      std::int64_t, vorn::event::CID);

struct nozzle {
  const char* name;
  Recipe recipe;
  double y;
};

constexpr nozzle nozzles[] = {{"water", effects::ExtinguisherSpray, 80},
                              {"oil", effects::OilSpray, 240},
                              {"fire", effects::FireSpray, 400}};

void buildRoom() {
  tile::InitTiles();
  std::vector<std::vector<tile::TilePtr>> ground(roomW);
  for (int x = 0; x < roomW; ++x) {
    for (int y = 0; y < roomH; ++y) {
      auto t = std::make_shared<tile::Basic>();
      t->AssignRenderable(tile::BaseClimate, tile::FloorTileID);
      t->SetPos(x * cellSize, y * cellSize);
      (void)t->FloorDraw();
      ground[static_cast<std::size_t>(x)].push_back(std::move(t));
    }
  }
  auto ov = trelo::structure::overlay::New(roomW, roomH);
  ov->AssignActive(ground);
  (void)render::Draw(ov, 1);
}

// Sprays from every nozzle until sprayTime has passed.
void spray() {
  const auto end = std::chrono::steady_clock::now() + sprayTime;
  vorn::dlog::Info("Spraying water, oil and fire");
  while (std::chrono::steady_clock::now() < end) {
    for (const auto& n : nozzles) {
      if (auto gen = n.recipe(24, n.y, 0, 20, 260, 1, vorn::event::CID{})) {
        gen->Generate(trelo::ui::WorldStackLevel);
      }
    }
    std::this_thread::sleep_for(sprayEvery);
  }
  vorn::dlog::Info("Spraying stopped; the paint fades from now on");
}

void roomStart(const std::string&, const std::any&) {
  auto fonts = vorn::audio::NewSoundFontManager();
  fonts->NewFont("game", vorn::audio::DefFont);
  trelo::class_::SetSoundFonts(fonts);
  buildRoom();
  task::Spawn(spray);
}

}  // namespace

int main() {
  return tools_room::Run("sprayRoom", roomStart);
}
