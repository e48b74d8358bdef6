#include "trelo/tools/grenades/grenade.h"

#include <string>
#include <utility>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/effects/recipes.h"
#include "trelo/tools/firearms/firearm.h"
#include "trelo/ui/ui.h"
#include "vorn/audio/channel.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/loader.h"
#include "vorn/render/particle/source.h"
#include "vorn/render/primitives.h"

namespace trelo::tools::grenades {

namespace c = class_;
namespace collision = vorn::collision;
namespace particle = vorn::render::particle;
using Recipe = effects::Generator (*)(double x, double y);

namespace {

// Sound indices of the blasts in the firing channel's list.
constexpr std::int64_t explosion2 = 5;
constexpr std::int64_t explosion3 = 6;

std::shared_ptr<vorn::render::Modifiable> load(const std::string& path) {
  std::shared_ptr<vorn::render::Modifiable> s = vorn::render::LoadSprite(path);
  if (!s) s = vorn::render::NewColorBox(1, 1, {});
  return s;
}

// Starts gen's source on the world level on this task.
void start(const effects::Generator& gen) {
  if (gen) gen->Generate(ui::WorldStackLevel);
}

// The smoke with its zone: the zone is filed and the source's end function
// set before the source starts, so a source that ends at once still takes
// its zone away.
void smokeWithZone(double x, double y) {
  auto gen = effects::Smoke(x, y);
  if (!gen) return;
  auto zone = collision::NewLabeledSpace(x - SmokeZoneSize / 2, y - SmokeZoneSize / 2,
                                         SmokeZoneSize, SmokeZoneSize, c::SmokeLabel);
  collision::Add(zone);
  auto src = std::make_shared<particle::Source>(std::move(gen), ui::WorldStackLevel);
  src->SetEndFunc([zone, tree = std::weak_ptr(collision::DefTree())] {
    if (auto t = tree.lock()) t->Remove(zone);
  });
  src->Init();
}

// The detonation: the recipes (the smoke with its zone), "Noise", then the
// blast through the firing channel.
std::function<void(double, double)> detonation(std::vector<Recipe> recipes, bool smoke,
                                               double volume, std::int64_t sound) {
  return [recipes = std::move(recipes), smoke, volume, sound](double x, double y) {
    if (smoke) smokeWithZone(x, y);
    for (Recipe r : recipes) start(r(x, y));
    vorn::event::Trigger("Noise", firearms::NoisePayload{x, y, volume});
    auto ch = firearms::FiringCh.load();
    if (!ch) {
      vorn::dlog::Warn("No firing channel; the blast's sound is skipped");
      return;
    }
    vorn::audio::Send(ch, std::make_shared<vorn::audio::PosSignal>(sound, x, y));
  };
}

Grenade make(std::string name, Label kind, const std::string& icon, const std::string& image,
             std::vector<Recipe> recipes, bool smoke, double volume, std::int64_t sound) {
  Grenade g;
  g.Name = std::move(name);
  g.Icon = load(icon);
  g.Ammo = StartAmmo;
  g.AmmoType = kind;
  g.Effect = detonation(std::move(recipes), smoke, volume, sound);
  g.Image = load(image);
  g.soundIndex = sound;
  return g;
}

}  // namespace

Grenade NewSmokeGrenade() {
  return make("SmokeGrenade", c::SmokeLabel, "32x32/smokebombui.png", "8x8/smokeparticle.png", {},
              true, 4, explosion2);
}

Grenade NewIncendiaryGrenade() {
  return make("IncendiaryGrenade", c::FireLabel, "32x32/incendiaryui.png",
              "8x8/incendiaryparticle.png", {effects::FireExplosion}, false, 5, explosion2);
}

Grenade NewFlashGrenade() {
  return make("FlashGrenade", c::FlashLabel, "32x32/flashui.png", "8x8/flashparticle.png",
              {effects::Flash}, false, 3, explosion3);
}

Grenade NewEMPGrenade() {
  return make("EMPGrenade", c::EMPLabel, "32x32/empui.png", "8x8/empparticle.png",
              {effects::EMP, effects::Electricity}, false, 2, explosion3);
}

Drawn Grenade::InactiveRender(const std::shared_ptr<vorn::render::Font>& f, double x, double y,
                              std::int64_t l) const {
  Drawn out;
  // A copy of the icon: a box redrawn before the old one left the draw
  // stack must not put the same picture on it twice.
  auto icon = Icon ? std::shared_ptr<vorn::render::Renderable>(Icon->Copy())
                   : vorn::render::EmptyRenderable();
  out.second.push_back(ui::NewBox(0, x, y, 32, 32, std::move(icon), 0));
  if (f) {
    auto count = f->NewStrText(std::to_string(Ammo.Load()), x + 13, y + 42);
    ui::StaticDraw(count, l);
    out.first.push_back(std::move(count));
  }
  return out;
}

}  // namespace trelo::tools::grenades
