#include "trelo/tools/tool.h"

#include "trelo/class/labels.h"

namespace trelo::tools {

namespace c = class_;
using vorn::render::Color;

// Left to the end of the process on purpose: a detached task (a grenade's or
// a particle's) may look a colour up while static objects are destroyed.
const std::unordered_map<Label, Color>& AmmoColorMap = *new const std::unordered_map<Label, Color>{
    {c::FlashLabel, Color::RGBA(250, 250, 250, 255)},
    {c::EMPLabel, Color::RGBA(60, 190, 230, 255)},
    {c::SmokeLabel, Color::RGBA(50, 50, 50, 255)},
    {c::BindLabel, Color::RGBA(130, 70, 200, 255)},
    {c::SleepLabel, Color::RGBA(200, 70, 200, 255)},
    {c::PierceLabel, Color::RGBA(200, 200, 70, 255)},
    {c::NormalLabel, Color::RGBA(200, 200, 200, 255)},
    {c::LaserLabel, Color::RGBA(200, 0, 0, 255)},
    {c::WaterLabel, Color::RGBA(150, 170, 200, 255)},
    {c::OilLabel, Color::RGBA(50, 20, 90, 255)},
    {c::FireLabel, Color::RGBA(150, 50, 20, 255)},
    {c::TreloLabel, Color::RGBA(70, 200, 200, 255)},
};

Color AmmoColor(Label kind) {
  const auto it = AmmoColorMap.find(kind);
  return it == AmmoColorMap.end() ? Color{} : it->second;
}

}  // namespace trelo::tools
