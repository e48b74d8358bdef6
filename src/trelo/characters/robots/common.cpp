/*
 * Helpers shared by the robots. One loads a 16 by 32 walk cycle from one sheet row (columns 0, 1,
 * 2, 1), mirrored on request and wrapped to revert. Another turns a hit's damage into what a robot
 * takes by its resistances, sending bind hits to the status instead. The rest blow a robot up with
 * a sound and a noise, and take an enemy out of the world in order: park its position, unbind,
 * undraw, retire its spaces, drop it and count the kill.
 */
#include "trelo/characters/robots/common.h"

#include <cmath>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/effects/recipes.h"
#include "trelo/stat/stat.h"
#include "trelo/tools/firearms/firearm.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/audio/audio.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/animation.h"
#include "vorn/render/compound.h"
#include "vorn/render/mods.h"

namespace trelo::characters::robots {

std::shared_ptr<vorn::render::Modifiable> sheetAnimation(const std::string& file, double fps,
                                                         std::int64_t row, bool flip) {
  auto anim =
      vorn::render::LoadSheetAnimation(file, 16, 32, 0, fps, {0, row, 1, row, 2, row, 1, row});
  if (!anim) {
    vorn::dlog::Error("Loading", file, anim.error().Text());
    return nullptr;
  }
  if (flip) (*anim)->Modify({vorn::render::FlipX});
  return vorn::render::NewReverting(*anim);
}

std::int64_t robotResistance(Effectoid& e, double x, double y, Label kind, std::int64_t amount,
                             const Resistances& r) {
  // A factor of 0 leaves the amount whole. Any other factor truncates and adds 1, so 30 at 0.5
  // gives 16 and 30 at 0.01 gives 1.
  const auto scaled = [amount](double f) {
    return f == 0 ? amount : vorn::alg::TruncToInt64(static_cast<double>(amount) * f) + 1;
  };
  switch (kind) {
    case class_::BindLabel:
      // A bind hit deals no damage; it only feeds the bind status, and sleep hits are ignored
      // outright.
      bindHit(e, x, y, amount);
      return 0;
    case class_::SleepLabel:
      return 0;
    case class_::NormalLabel:
      return scaled(r.Normal);
    case class_::LaserLabel:
      return scaled(r.Laser);
    case class_::WaterLabel:
      return scaled(r.Water);
    case class_::OilLabel:
    case class_::FireLabel:
      return scaled(r.OilAndFire);
    default:
      return amount;
  }
}

void bindHit(Effectoid& e, double x, double y, std::int64_t amount) {
  // The particle appears only when ConsumeStatus reports true.
  if (e.ConsumeStatus(class_::BindLabel, static_cast<double>(amount))) {
    effects::StatusParticle(x, y, class_::BindLabel)->Generate(ui::WorldStackLevel);
  }
}

void explodeRobot(double x, double y, const std::string& sound) {
  effects::ExplodeRobot(x, y);
  (void)vorn::audio::DefPlay(sound);
  // The explosion is also announced as a "Noise" at its point, with a value of 5.
  vorn::event::Trigger("Noise", tools::firearms::NoisePayload{x, y, 5});
}

void removeEnemy(AI& ai) {
  const vorn::event::CID id = ai;
  {
    const auto lock = ai.Lock();
    std::lock_guard g(*lock);
    // The position is moved to (-1000, -1000) under the entity's own lock before anything is
    // unbound or retired.
    ai.Xp()->store(-1000);
    ai.Yp()->store(-1000);
  }
  id.UnbindAll();
  if (ai.R) ai.R->UnDraw();
  if (ai.FootSpace) (void)vorn::collision::Retire(ai.FootSpace->GetSpace());
  if (ai.Space) (void)vorn::collision::Retire(ai.Space);
  // The entity is dropped only after its handlers, picture and spaces are gone, and then one
  // "EnemyKilled" is counted.
  vorn::event::DropEntity(id);
  stat::Inc("EnemyKilled");
}

}  // namespace trelo::characters::robots
