// Keycard and lock numbers and the tint a door or keycard of each shows.
#pragma once

#include <cstdint>

#include "vorn/render/image.h"

namespace trelo::effects {

inline constexpr std::int64_t NoKeycard = 0;
inline constexpr std::int64_t GreenKeycard = 1;
inline constexpr std::int64_t BlueKeycard = 2;
inline constexpr std::int64_t YellowKeycard = 3;
inline constexpr std::int64_t PurpleKeycard = 4;

// The colour of a keycard or lock number; white for NoKeycard and for any
// number that names no keycard.
vorn::render::Color ParseKeycardColor(std::int64_t lockType);

}  // namespace trelo::effects
