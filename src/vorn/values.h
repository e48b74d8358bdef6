// Engine values set at start from the merged configuration and read by engine
// and game code. They are written once, before the engine's tasks start.
#pragma once

#include <cstdint>

namespace vorn {

// The logical screen in pixels: the size of the drawing buffer, of the view
// and of every mouse position handed to game code.
extern std::int64_t ScreenWidth;
extern std::int64_t ScreenHeight;
// Logic and draw frames per second.
extern std::int64_t FrameRate;
extern std::int64_t DrawFrameRate;

}  // namespace vorn
