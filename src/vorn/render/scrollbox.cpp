/*
 * Scrolls a list of member renderables through a fixed-size picture held in an inner sprite.
 * Drawing the box first runs scroll, which shifts members on each axis that is due, wraps them and
 * redraws them into a fresh picture. AddRenderable swaps in a longer list and redraws onto a copy
 * of the current picture. Both hold mu_, so the list and the picture change together.
 */
#include "vorn/render/scrollbox.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

#include "vorn/alg/numeric.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/clock.h"
#include "vorn/render/loader.h"
#include "vorn/render/text.h"

namespace vorn::render {

namespace {

// The sign of a rate: -1, 0 or 1. Negated and scaled by the view size, it gives the default
// reappear distance, so -50 with width 87 gives reappearX_ 87.
double dirOf(std::int64_t milliPerPixel) {
  return milliPerPixel < 0 ? -1.0 : milliPerPixel == 0 ? 0.0 : 1.0;
}

constexpr std::int64_t nanoPerMilli = 1000000;

}  // namespace

ScrollBox::ScrollBox(Members rs, std::int64_t milliPerPixelX, std::int64_t milliPerPixelY,
                     std::int64_t width, std::int64_t height)
    : sprite_(NewSprite(0, 0, std::make_shared<Image>(width, height))),
      rs_(std::make_shared<const Members>(std::move(rs))),
      scrollRateX_(std::abs(milliPerPixelX) * nanoPerMilli),
      scrollRateY_(std::abs(milliPerPixelY) * nanoPerMilli),
      viewW_(width),
      viewH_(height),
      reappearX_(static_cast<double>(width) * -dirOf(milliPerPixelX)),
      reappearY_(static_cast<double>(height) * -dirOf(milliPerPixelY)),
      dirX_(dirOf(milliPerPixelX)),
      dirY_(dirOf(milliPerPixelY)) {
  // The first step on each axis falls one full step time after making.
  const std::int64_t now = NowNanos();
  nextScrollX_ = now + scrollRateX_;
  nextScrollY_ = now + scrollRateY_;
  drawMembers(*sprite_->GetRGBA(), *rs_.load());
}

void ScrollBox::drawMembers(Image& img, const Members& rs) const {
  const double rx = reappearX_.load(std::memory_order_relaxed);
  const double ry = reappearY_.load(std::memory_order_relaxed);
  for (const auto& m : rs) {
    const double x = m->GetX(), y = m->GetY();
    // DrawOffset adds to the stored position, so -2x shows a member at -x. The extra draws place
    // its wrapped copy a reappear distance away: stored x 1 in a 20-wide leftward box shows at -1
    // and 19.
    m->DrawOffset(img, -2 * x, -2 * y);
    if (scrollRateY_ != 0) m->DrawOffset(img, -2 * x, ry - 2 * y);
    if (scrollRateX_ != 0) m->DrawOffset(img, rx - 2 * x, -2 * y);
    if (scrollRateX_ != 0 && scrollRateY_ != 0) m->DrawOffset(img, rx - 2 * x, ry - 2 * y);
  }
}

Result<void> ScrollBox::AddRenderable(const Members& rs) {
  for (const auto& r : rs) {
    // Nulls are checked before anything is locked or stored, so a refused call changes nothing.
    if (!r) return Fail("ScrollBox member is nil");
  }
  // One lock over the new list and the new picture: a scroll step cannot
  // replace the picture between the load of the current one and the store
  // of the one drawn from it.
  std::lock_guard lk(mu_);
  auto next = std::make_shared<Members>(*rs_.load());
  for (const auto& r : rs) {
    // Negated here so that, negated again when drawn, a text shows where it was placed.
    if (dynamic_cast<const Text*>(r.get())) r->SetPos(-r->GetX(), -r->GetY());
    next->push_back(r);
  }
  rs_.store(next);
  // Drawn into a copy of the picture: the draw task may be compositing the
  // current one.
  const ImagePtr cur = sprite_->GetRGBA();
  auto img = std::make_shared<Image>(subImage(*cur, 0, 0, viewW_, viewH_));
  drawMembers(*img, *next);
  sprite_->SetRGBA(std::move(img));
  return {};
}

Result<void> ScrollBox::SetReappearPos(double x, double y) {
  reappearX_.store(x, std::memory_order_relaxed);
  reappearY_.store(y, std::memory_order_relaxed);
  // The distance is stored before the checks, so a refused value still takes effect. A distance
  // with the same sign as the direction, such as -5 with direction -1, is refused.
  if (x * dirX_ > 0) {
    return Fail(fmt::format("ScrollBox will not loop with direction.X: {} and reappear.X: {}",
                            alg::TruncToInt64(dirX_), alg::TruncToInt64(x)));
  }
  if (y * dirY_ > 0) {
    return Fail(fmt::format("ScrollBox will not loop with direction.Y: {} and reappear.Y: {}",
                            alg::TruncToInt64(dirY_), alg::TruncToInt64(y)));
  }
  return {};
}

void ScrollBox::Unpause() {
  pauseBool::Unpause();
  const std::int64_t now = NowNanos();
  nextScrollX_.store(now + scrollRateX_, std::memory_order_relaxed);
  nextScrollY_.store(now + scrollRateY_, std::memory_order_relaxed);
}

void ScrollBox::scroll() {
  if (!Playing()) return;
  struct axis {
    double dir;
    std::atomic<std::int64_t>& next;
    std::int64_t rate;
    std::atomic<double>& reappear;
    bool horizontal;
  };
  for (const axis& a : {axis{dirX_, nextScrollX_, scrollRateX_, reappearX_, true},
                        axis{dirY_, nextScrollY_, scrollRateY_, reappearY_, false}}) {
    const std::int64_t now = NowNanos();
    const std::int64_t next = a.next.load(std::memory_order_relaxed);
    if (a.dir == 0 || now <= next) continue;
    // n counts whole step times missed beyond the due one, and members move n + 1 pixels. Drawn
    // 1000 ms after a step left next 50 ms ahead, n is 950 / 50 = 19 and they move 20. The next
    // time restarts from now, dropping any leftover part of a step.
    const std::int64_t n = (now - next) / a.rate;
    a.next.store(now + a.rate, std::memory_order_relaxed);
    const double r = a.reappear.load(std::memory_order_relaxed);
    std::lock_guard lk(mu_);
    const auto rs = rs_.load();
    for (const auto& m : *rs) {
      // Direction -1 raises the stored coordinate, which shows as moving left. On reaching the
      // reappear distance the coordinate is pulled back by it, so 21 with r 20 becomes 1.
      const double step = -a.dir * static_cast<double>(n + 1);
      a.horizontal ? m->ShiftX(step) : m->ShiftY(step);
      const double p = a.horizontal ? m->GetX() : m->GetY();
      if ((a.dir == 1 && p <= r) || (a.dir == -1 && p >= r)) {
        a.horizontal ? m->ShiftX(-r) : m->ShiftY(-r);
      }
    }
    // A blank picture suffices because every member is redrawn at its new place.
    auto img = std::make_shared<Image>(viewW_, viewH_);
    drawMembers(*img, *rs);
    sprite_->SetRGBA(std::move(img));
  }
}

void ScrollBox::Draw(Image& buff) {
  DrawOffset(buff, 0, 0);
}

void ScrollBox::DrawOffset(Image& buff, double xOff, double yOff) {
  scroll();
  sprite_->DrawOffset(buff, xOff, yOff);
}

std::shared_ptr<ScrollBox> NewScrollBox(ScrollBox::Members rs, std::int64_t milliPerPixelX,
                                        std::int64_t milliPerPixelY, std::int64_t width,
                                        std::int64_t height) {
  for (std::size_t i = 0; i < rs.size(); ++i) {
    if (!rs[i]) {
      dlog::Error("ScrollBox member is nil:", i);
      return nullptr;
    }
  }
  return std::make_shared<ScrollBox>(std::move(rs), milliPerPixelX, milliPerPixelY, width, height);
}

}  // namespace vorn::render
