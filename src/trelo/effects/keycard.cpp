/*
 * Maps keycard and lock numbers to their RGBA tint.
 */
#include "trelo/effects/keycard.h"

namespace trelo::effects {

vorn::render::Color ParseKeycardColor(std::int64_t lockType) {
  using vorn::render::Color;
  switch (lockType) {
    case GreenKeycard:
      return Color::RGBA(0, 255, 0, 255);
    case BlueKeycard:
      return Color::RGBA(0, 0, 255, 255);
    case YellowKeycard:
      return Color::RGBA(255, 255, 0, 255);
    case PurpleKeycard:
      return Color::RGBA(255, 0, 255, 255);
    // NoKeycard (0) and every unknown number get opaque white.
    default:
      return Color::RGBA(255, 255, 255, 255);
  }
}

}  // namespace trelo::effects
