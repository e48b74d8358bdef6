/*
 * Reads one RGBA pixel from a read-back Frame and gives each gesture type its printable name.
 */
#include "platform/window/window.h"

namespace platform::window {

std::array<std::uint8_t, 4> Frame::At(std::int64_t x, std::int64_t y) const {
  // Rows are packed at W * 4 bytes, so with W = 640 the pixel (2, 1) starts at byte (1 * 640 + 2)
  // * 4 = 2568.
  const std::size_t o = static_cast<std::size_t>((y * Bounds.W + x) * 4);
  return {Pix[o], Pix[o + 1], Pix[o + 2], Pix[o + 3]};
}

const char* GestureTypeName(GestureType t) {
  switch (t) {
    case GestureType::Start:
      return "Start";
    case GestureType::End:
      return "End";
    case GestureType::IsLongPress:
      return "IsLongPress";
    case GestureType::IsDoublePress:
      return "IsDoublePress";
    case GestureType::IsDrag:
      return "IsDrag";
    case GestureType::Tap:
      return "Tap";
    case GestureType::Drag:
      return "Drag";
  }
  return "";
}

}  // namespace platform::window
