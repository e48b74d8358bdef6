/*
 * Defines the engine's screen size and frame rates, with their default values.
 */
#include "vorn/values.h"

namespace vorn {

std::int64_t ScreenWidth = 640;
std::int64_t ScreenHeight = 480;
std::int64_t FrameRate = 60;
std::int64_t DrawFrameRate = 60;

}  // namespace vorn
