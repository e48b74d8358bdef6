// The plain colours the drawing tests paint with.
#pragma once

#include "vorn/render/image.h"

namespace vorn::render {

inline constexpr Color kRed = Color::RGBA(255, 0, 0, 255), kGreen = Color::RGBA(0, 255, 0, 255),
                       kBlue = Color::RGBA(0, 0, 255, 255), kYellow = Color::RGBA(255, 255, 0, 255),
                       kWhite = Color::RGBA(255, 255, 255, 255), kBlack = Color::RGBA(0, 0, 0, 255);

}  // namespace vorn::render
