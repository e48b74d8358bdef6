#include <algorithm>

#include "vorn/alg/numeric.h"
#include "vorn/dlog/dlog.h"
#include "vorn/values.h"
#include "vorn/window.h"

namespace vorn {

bool UseAspectRatio = false;
double aspectRatio = 0;

Guarded<alg::intgeom::Point>& ViewPos = *new Guarded<alg::intgeom::Point>();
Guarded<alg::intgeom::Rect>& windowRect = *new Guarded<alg::intgeom::Rect>();

task::Chan<alg::intgeom::Point>& viewportCh = *new task::Chan<alg::intgeom::Point>();

namespace {

alg::intgeom::Rect letterbox(std::int64_t width, std::int64_t height) {
  if (!UseAspectRatio) return {{0, 0}, {width, height}};
  const double r = static_cast<double>(width) / static_cast<double>(height);
  alg::intgeom::Rect out;
  if (aspectRatio > r) {
    // Too tall: bars above and below.
    const std::int64_t newHeight = alg::RoundF64(static_cast<double>(height) * (r / aspectRatio));
    const std::int64_t d = (newHeight - height) / 2;
    out = {{0, -d}, {width, newHeight - d}};
  } else {
    const std::int64_t newWidth = alg::RoundF64(static_cast<double>(width) * (aspectRatio / r));
    const std::int64_t d = (newWidth - width) / 2;
    out = {{-d, 0}, {newWidth - d, height}};
  }
  if (out.Min.X > out.Max.X) std::swap(out.Min.X, out.Max.X);
  if (out.Min.Y > out.Max.Y) std::swap(out.Min.Y, out.Max.Y);
  return out;
}

}  // namespace

void windowResized(std::int64_t width, std::int64_t height) {
  // A minimised window reports no area; the picture keeps its last place
  // until a real size comes.
  if (width <= 0 || height <= 0) return;
  if (auto w = windowControl.load()) w->Clear();
  windowRect.Store(letterbox(width, height));
}

void ChangeWindow(std::int64_t width, std::int64_t height) {
  if (width <= 0 || height <= 0) return;
  auto w = windowControl.load();
  if (!w) {
    dlog::Error("No window to resize");
    return;
  }
  // The window answers with its size event, and the input loop fits the
  // picture to the size the window really got (windowResized).
  w->Resize({width, height});
}

void SetScreen(std::int64_t x, std::int64_t y) {
  dlog::Verb("Requesting ViewPoint ", x, y);
  viewportCh.Send({x, y});
}

void updateScreen(std::int64_t x, std::int64_t y) {
  dlog::Verb("Set ViewXY to ", x, " ", y);
  ViewPos.Store({x, y});
  if (auto bus = eb.load()) {
    bus->Trigger("ViewportUpdate",
                 std::array<double, 2>{static_cast<double>(x), static_cast<double>(y)});
  }
  dlog::Verb("ViewX, Y: ", x, " ", y);
}

}  // namespace vorn
