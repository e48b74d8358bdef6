/*
 * Formats a box as text and builds a box from a near corner and three side lengths; it records the
 * first length that is not above zero and still fills in every proper axis.
 */
#include "kestrum/rect.h"

#include <fmt/format.h>

namespace kestrum {

std::string Rect::String() const {
  return fmt::format("[{:.2f}, {:.2f}]x[{:.2f}, {:.2f}]x[{:.2f}, {:.2f}]", p.x, q.x, p.y, q.y, p.z,
                     q.z);
}

RectResult NewRect(const Point& p, double lx, double ly, double lz) {
  RectResult out{Rect{p, p}, std::nullopt};
  auto axis = [&out](double len, double from, double& to) {
    // Written so that NaN lengths count as improper too.
    if (!(len > 0)) {
      if (!out.err) out.err = DistError{len};
      return;
    }
    to = from + len;
  };
  axis(lx, p.x, out.rect.q.x);
  axis(ly, p.y, out.rect.q.y);
  axis(lz, p.z, out.rect.q.z);
  return out;
}

}  // namespace kestrum
