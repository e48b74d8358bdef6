/*
 * Draws the two heads-up ammunition bars and assembles the gauge around them. Update builds a
 * complete full-height picture (the fill colour with white ticks whose ends are cut transparent)
 * and publishes it, the rate and the counter together in one immutable state. Draw and DrawOffset
 * load that state once, read the counter and copy only the top rows of the picture onto the
 * target, so the fill grows up from the bar's bottom edge. NewAmmoDisplay places both bars inside
 * a loaded frame, one screen layer beneath it.
 */
#include "trelo/tools/ammo/ammo.h"

#include "trelo/tools/firearms/firearm.h"
#include "trelo/tools/grenades/grenade.h"
#include "vorn/alg/numeric.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"

namespace trelo::tools::ammo {

namespace render = vorn::render;

namespace {

// Tick pixels are opaque white; each tick's two end pixels are made fully transparent, which cuts
// a notch in the bar's edges.
constexpr std::array<std::uint8_t, 4> white = {255, 255, 255, 255};
constexpr std::array<std::uint8_t, 4> clear = {0, 0, 0, 0};

// Ticks closer than this would turn the bar white.
constexpr double minTickStep = 4;

}  // namespace

// Publishes a first state right away (an empty picture, rate 0 and a fresh counter at 0), so a
// draw made before any Update loads a valid state and a non-null counter and shows nothing.
AmmoBar::AmmoBar(double x, double y, double maxAmmo)
    : Sprite(x, y, std::make_shared<render::Image>(BarWidth, BarHeight)), maxAmmo_(maxAmmo) {
  state_.store(
      std::make_shared<const state>(state{render::Image(BarWidth, BarHeight), 0,
                                          std::make_shared<const std::atomic<std::int64_t>>(0)}));
}

void AmmoBar::Update(render::Color c, std::int64_t rate, Counter ammo) {
  const auto cur = state_.load();
  const std::int64_t w = cur->fullRGBA.Bounds().Dx(), h = cur->fullRGBA.Bounds().Dy();
  // The new picture is finished before anyone can see it.
  render::Image full = *render::NewColorBox(w, h, c)->GetRGBA();
  // Pixel rows per use. The grenade bar (max 5, rate 1) gets 36, so ticks land on rows 144, 108,
  // 72 and 36; the firearm bar (max 250, rate 5) gets 3.6, below the limit, so it has none. Rate 0
  // gives a step of 0, which the check below also skips; without it the loop would never end.
  const double step = static_cast<double>(rate) / maxAmmo_ * static_cast<double>(h);
  if (step >= minTickStep) {
    for (double row = static_cast<double>(h) - step; row > 0; row -= step) {
      const std::int64_t y = vorn::alg::TruncToInt64(row);
      for (std::int64_t x = 1; x < w - 1; ++x) full.SetRGBA(x, y, white);
      full.SetRGBA(0, y, clear);
      full.SetRGBA(w - 1, y, clear);
    }
  }
  // Replaces a null counter with a zero counter, so DrawOffset can read the count without a null
  // test.
  if (!ammo) ammo = std::make_shared<const std::atomic<std::int64_t>>(0);
  // One store swaps picture, rate and counter together; a draw that loaded the old state keeps
  // that whole state until it finishes.
  state_.store(std::make_shared<const state>(state{std::move(full), rate, std::move(ammo)}));
}

void AmmoBar::Draw(render::Image& buff) {
  DrawOffset(buff, 0, 0);
}

void AmmoBar::DrawOffset(render::Image& buff, double xo, double yo) {
  const auto s = state_.load();
  const double count = static_cast<double>(s->ammo->load(std::memory_order_relaxed));
  // For 2 charges out of 5, h = 72, so rows 0 to 71 of the picture go to y + 108 and the tick on
  // row 36 lands at y + 144.
  const double h = static_cast<double>(BarHeight) * count / maxAmmo_;
  const std::int64_t d = vorn::alg::TruncToInt64(h);
  if (d <= 0) return;
  const render::Rect& b = s->fullRGBA.Bounds();
  const render::Image shown = s->fullRGBA.SubImage({b.MinX, b.MinY, b.MaxX, b.MinY + d});
  render::ShinyDraw(buff, shown, vorn::alg::TruncToInt64(xo + GetX()),
                    vorn::alg::TruncToInt64(yo + GetY() + static_cast<double>(BarHeight) - h));
}

std::shared_ptr<const render::Image> AmmoBar::FullRGBA() const {
  auto s = state_.load();
  // Aliasing pointer: it shares ownership of the whole state, so the image stays alive even after
  // a later Update replaces that state.
  return {s, &s->fullRGBA};
}

std::int64_t AmmoBar::ConsumptionRate() const {
  return state_.load()->consumptionRate;
}

std::shared_ptr<AmmoDisplay> NewAmmoDisplay(double x, double y, std::int64_t layer) {
  auto d = std::make_shared<AmmoDisplay>();
  d->Background = ui::NewUI(0, x, y, render::LoadSprite("raw/ammo_use_bar.png"), layer);
  d->Nades = std::make_shared<AmmoBar>(x + 2, y + 3, static_cast<double>(grenades::MaxAmmo));
  d->Firearm = std::make_shared<AmmoBar>(x + 17, y + 3, static_cast<double>(firearms::MaxAmmo));
  ui::StaticDraw(d->Nades, layer - 1);
  ui::StaticDraw(d->Firearm, layer - 1);
  return d;
}

}  // namespace trelo::tools::ammo
