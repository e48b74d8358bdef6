// The ammunition gauge of the heads-up display: a frame with two vertical
// bars, one for the current grenade's charges and one for the rounds of the
// active firearm's kind. A bar watches a counter and shows, at every draw,
// a fill of its height proportional to the count, in the kind's colour,
// with white ticks marking what one use takes.
//
//   auto hud = ammo::NewAmmoDisplay(591, 253, 1);
//   hud->Firearm->Update(tools::AmmoColor(gun.AmmoType), gun.AmmoPerShot, rounds.Ref());
//   hud->Nades->Update(tools::AmmoColor(nade.AmmoType), 1, nade.Ammo.Ref());
//
// Update runs on an event task while the draw task draws: it builds a whole
// new full picture and publishes it with the counter in one swap, so a draw
// shows the old or the new bar, never a mix. The counters are atomic; the
// player writes them and every draw reads them.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "task/shared_slot.h"
#include "trelo/ui/ui.h"
#include "vorn/render/image.h"
#include "vorn/render/sprite.h"

namespace trelo::tools::ammo {

// Size of a bar.
inline constexpr std::int64_t BarWidth = 13;
inline constexpr std::int64_t BarHeight = 180;

// A watched count.
using Counter = std::shared_ptr<const std::atomic<std::int64_t>>;

// A bar: a sprite (position, layer, the operations of a renderable) whose
// drawing shows the watched count.
class AmmoBar : public vorn::render::Sprite {
 public:
  // A transparent bar at (x, y) full at maxAmmo, watching a count of 0.
  AmmoBar(double x, double y, double maxAmmo);

  // Sets the fill colour, the ticks (rows trunc(180 - k step) for step =
  // rate / maxAmmo x 180, none when step is below 4) and the counter.
  void Update(vorn::render::Color c, std::int64_t rate, Counter ammo);

  // DrawOffset with no offset.
  void Draw(vorn::render::Image& buff) override;
  // Draws the top trunc(h) rows of the full picture, h = 180 x count /
  // maxAmmo, with their top at the position plus (xo, yo + 180 - h): the
  // fill stands on the bar's bottom edge. Nothing for a count of 0 or
  // below; above the maximum the whole picture rises above the bar, with no
  // clamp. Makes no pixels and allocates nothing.
  void DrawOffset(vorn::render::Image& buff, double xo, double yo) override;

  // The full picture and the rate as last published.
  std::shared_ptr<const vorn::render::Image> FullRGBA() const;
  std::int64_t ConsumptionRate() const;
  double MaxAmmo() const { return maxAmmo_; }

 private:
  struct state {
    vorn::render::Image fullRGBA;
    std::int64_t consumptionRate = 0;
    Counter ammo;
  };
  const double maxAmmo_;
  task::SharedSlot<const state> state_;
};

struct AmmoDisplay {
  std::shared_ptr<AmmoBar> Nades;
  std::shared_ptr<AmmoBar> Firearm;
  std::shared_ptr<ui::UI> Background;
};

// The frame ("raw/ammo_use_bar.png") at (x, y) on the given screen layer,
// the grenade bar at (x + 2, y + 3) and the firearm bar at (x + 17, y + 3)
// one layer beneath it.
std::shared_ptr<AmmoDisplay> NewAmmoDisplay(double x, double y, std::int64_t layer);

}  // namespace trelo::tools::ammo
