/*
 * Draws a firearm's inventory panel in three forms and the ammunition count rows. InactiveRender
 * puts the icon over a 52 by 52 box coloured by QualityColor. ActiveRender starts from that
 * result, swaps the background for a 160 by 64 box, and adds the kind pictures, upgrade pictures
 * and stat lines. BindRender builds the same layout from ui boxes, wiring the icon to
 * firearmBoxClicked and each accepted kind to setAmmoType. Kind pictures come from LoadedImages,
 * so before the first InitFirearms no kind or ammunition pictures appear. A Drawn keeps plain
 * renderables in first and ui boxes in second.
 */
#include "trelo/tools/firearms/panel.h"

#include <string>
#include <utility>
#include <vector>

#include "trelo/tools/firearms/kinds.h"
#include "trelo/tools/firearms/upgrade.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/numeric.h"
#include "vorn/event/bus.h"
#include "vorn/mouse/mouse.h"
#include "vorn/render/primitives.h"
#include "vorn/render/sprite.h"
#include "vorn/render/text.h"

namespace trelo::tools::firearms {

namespace render = vorn::render;
using render::Font;
using Fonts = std::vector<std::shared_ptr<Font>>;
using RPtr = std::shared_ptr<render::Renderable>;

// Index i of each row holds the slot of counts whose number RenderAmmo prints under picture i. The
// largest slot is 10, so a span shorter than 11 leaves some pictures without a number.
const std::array<std::int64_t, 5> playerAmmoMap = {2, 3, 5, 4, 6};
const std::array<std::int64_t, 5> sprayAmmoMap = {8, 9, 7, 10, 1};

namespace {

// How much alpha a kind the firearm does not accept loses.
constexpr std::int64_t fadeOut = 230;

// Where the kinds of a panel at (x, y) lie, in kind-list order.
constexpr std::array<std::pair<double, double>, 5> slotOffsets = {
    {{34, -10}, {34, 7}, {34, 24}, {51, 0}, {51, 17}}};

// The kinds of f's family and their 16 by 16 pictures (null ones when the
// images are not loaded).
struct kindList {
  const std::array<Label, 5>* kinds;
  std::array<std::shared_ptr<render::Sprite>, 5> pictures;
};

kindList kindsOf(const Firearm& f) {
  const auto images = LoadedImages();
  // Pistols and rifles are drawn with Range 0 and sprayers with Range from 75, so a nonzero range
  // selects the spray kinds.
  const bool spray = f.Range != 0;
  kindList out{spray ? &sprayTypes : &ammoTypes, {}};
  // Without loaded images every picture stays null, and copyOf then yields null, which the callers
  // skip.
  if (images) out.pictures = spray ? images->sprayRenderables : images->ammoRenderables;
  return out;
}

bool allowed(const Firearm& f, Label kind) {
  return f.AmmoTypes && f.AmmoTypes->Has(kind);
}

bool upgraded(const Firearm& f, Label kind) {
  return f.Upgraded && f.Upgraded->Has(kind);
}

std::shared_ptr<render::Modifiable> copyOf(const std::shared_ptr<render::Sprite>& s) {
  return s ? s->Copy() : nullptr;
}

// Moves each upgrade's own picture to its place on the panel at (x, y) and
// draws a copy of it at l + 2.
void drawUpgrades(const Firearm& f, double x, double y, std::int64_t l, std::vector<RPtr>& out) {
  if (!f.Upgrades) return;
  for (const auto& u : f.Upgrades->Items()) {
    if (!u || !u->R) continue;
    u->R->SetPos(x + u->X(), y + u->Y());
    // The shared upgrade picture only carries the position; what is drawn and returned is an
    // independent copy.
    RPtr shown = u->R->Copy();
    ui::StaticDraw(shown, l + 2);
    out.push_back(std::move(shown));
  }
}

// The four stat lines and the name, drawn at l + 1 (the name first) and
// appended name last. Nothing without two fonts.
void drawStats(const Firearm& f, double x, double y, std::int64_t l, const Fonts& fonts,
               std::vector<RPtr>& out) {
  // fonts[1] marks a stat raised by an upgrade; fonts[0] serves everything else.
  if (fonts.size() < 2 || !fonts[0] || !fonts[1]) return;
  const auto& f0 = fonts[0];
  const auto& f1 = fonts[1];
  auto name = f0->NewStrText(f.Name, x, y - 10);
  ui::StaticDraw(name, l + 1);
  const std::pair<std::string, const std::shared_ptr<Font>*> lines[] = {
      {std::to_string(f.Damage.Load()) + " Damage", upgraded(f, ScopeUpgrade) ? &f1 : &f0},
      {std::to_string(f.AmmoPerShot) + " Ammo Use", &f0},
      {std::to_string(f.Spread.Load()) + " Spread", upgraded(f, StockUpgrade) ? &f1 : &f0},
      {std::to_string(f.Delay.Load()) + " Delay", upgraded(f, CylinderUpgrade) ? &f1 : &f0},
  };
  // Lines go at x + 72, 12 apart from y: Damage at y, Ammo Use at y + 12, Spread at y + 24, Delay
  // at y + 36.
  double row = y;
  for (const auto& [text, font] : lines) {
    auto t = (*font)->NewStrText(text, x + 72, row);
    ui::StaticDraw(t, l + 1);
    out.push_back(std::move(t));
    row += 12;
  }
  // The name is drawn before the lines but appended after them.
  out.push_back(std::move(name));
}

std::shared_ptr<render::Sprite> colorBox(std::int64_t w, std::int64_t h, const Firearm& f) {
  return render::NewColorBox(w, h, QualityColor(f));
}

}  // namespace

render::Color QualityColor(const Firearm& f) {
  const double q = Quality(f);
  // Both channels rise linearly with quality. q = 1 gives red 250 and green 200, q = 0 gives 50
  // and 50, and q = 0.5 gives 150 and 125. Since Quality stays within 0..1, both fit a byte.
  const auto red = 50 + vorn::alg::TruncToInt64(200 - 200 * (1 - q));
  const auto green = 50 + vorn::alg::TruncToInt64(150 - 150 * (1 - q));
  return render::Color::RGBA(static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), 50,
                             255);
}

Drawn Firearm::InactiveRender(double x, double y, std::int64_t l, const Fonts&) {
  Drawn out;
  RPtr icon = Icon ? RPtr(Icon->Copy()) : render::EmptyRenderable();
  out.second.push_back(ui::NewBox(0, x, y, 32, 32, std::move(icon), l + 1));
  // The background must stay at index 1 of second, because ActiveRender reaches it there.
  out.second.push_back(ui::NewBox(0, x - 10, y - 11, 52, 52, colorBox(52, 52, *this), l));
  return out;
}

Drawn Firearm::ActiveRender(double x, double y, std::int64_t l, const Fonts& fonts) {
  Drawn out = InactiveRender(x, y, l, fonts);
  // The old 52 by 52 picture is undrawn before the wider box replaces it; otherwise it would stay
  // on screen under the new one.
  auto& bg = out.second[1];
  if (bg->R) bg->R->UnDraw();
  bg->R = colorBox(160, 64, *this);
  bg->SetPos(x - 10, y - 23);
  ui::StaticDraw(bg->R, l);

  const auto list = kindsOf(*this);
  for (std::size_t i = 0; i < list.pictures.size(); ++i) {
    auto pic = copyOf(list.pictures[i]);
    if (!pic) continue;
    pic->SetPos(x + slotOffsets[i].first, y + slotOffsets[i].second);
    // A kind the firearm does not accept is still shown, with alpha lowered by fadeOut.
    if (!allowed(*this, (*list.kinds)[i])) pic->Modify({render::Fade(fadeOut)});
    ui::StaticDraw(pic, l + 1);
    out.first.push_back(std::move(pic));
  }
  drawUpgrades(*this, x, y, l, out.first);
  drawStats(*this, x, y, l, fonts, out.first);
  return out;
}

Drawn Firearm::BindRender(double x, double y, std::int64_t l, const Fonts& fonts) {
  Drawn out;
  RPtr iconPic = Icon ? RPtr(Icon->Copy()) : render::EmptyRenderable();
  auto icon = ui::NewBox(0, x, y, 32, 32, std::move(iconPic), l + 1);

  const auto list = kindsOf(*this);
  std::vector<std::shared_ptr<render::Modifiable>> pictures;
  for (std::size_t i = 0; i < list.pictures.size(); ++i) {
    auto pic = copyOf(list.pictures[i]);
    // A box is made for every slot even when its picture is null, so box i of second always stands
    // for kind i; the loop below relies on that.
    auto box = ui::NewBox(0, x, y, 32, 32, pic, l + 1);
    const double sx = x + slotOffsets[i].first, sy = y + slotOffsets[i].second;
    box->SetPos(sx, sy);
    // The box is built at (x, y) and then moved, so its 16 by 16 mouse area is set at the slot
    // explicitly.
    box->SetMouseSpace(
        vorn::collision::NewSpace(sx, sy, 16, 16, static_cast<const vorn::event::CID&>(*box)));
    pictures.push_back(std::move(pic));
    out.second.push_back(std::move(box));
  }
  auto bg = ui::NewBox(0, x - 10, y - 23, 160, 64, colorBox(160, 64, *this), l);
  static_cast<const vorn::event::CID&>(*icon).Bind(firearmBoxClicked, "MouseReleaseOn");
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const Label kind = (*list.kinds)[i];
    const auto& box = out.second[i];
    // Only accepted kinds become clickable. Refused ones just fade, and clicking them does
    // nothing.
    if (allowed(*this, kind)) {
      static_cast<const vorn::event::CID&>(*box).Bind(setAmmoType(kind), "MouseReleaseOn");
    } else if (pictures[i]) {
      pictures[i]->Modify({render::Fade(fadeOut)});
    }
  }
  // second ends up as the five kind boxes, then the icon, then the background.
  out.second.push_back(std::move(icon));
  out.second.push_back(std::move(bg));
  drawUpgrades(*this, x, y, l, out.first);
  drawStats(*this, x, y, l, fonts, out.first);
  return out;
}

Drawn RenderAmmo(const std::shared_ptr<Font>& f, std::span<const std::int64_t> counts, double x,
                 double y) {
  Drawn out;
  const auto images = LoadedImages();
  if (!images) return out;
  struct row {
    const std::array<std::shared_ptr<render::Sprite>, 5>& pictures;
    const std::array<std::int64_t, 5>& slots;
    double top;
  };
  // The bullet row sits at y and the spray row 70 below it; columns are 69 apart. Backgrounds go
  // on layer 50001, pictures and numbers on 50002.
  const row rows[] = {{images->lAmmoRenderables, playerAmmoMap, y},
                      {images->lSprayRenderables, sprayAmmoMap, y + 70}};
  for (const auto& r : rows) {
    for (std::size_t i = 0; i < 5; ++i) {
      const double c = x + 69 * static_cast<double>(i);
      if (auto bg = copyOf(images->bkgd)) {
        bg->SetPos(c, r.top);
        ui::StaticDraw(bg, 50001);
        out.first.push_back(std::move(bg));
      }
      if (auto pic = copyOf(r.pictures[i])) {
        pic->SetPos(c, r.top);
        ui::StaticDraw(pic, 50002);
        out.first.push_back(std::move(pic));
      }
      const auto slot = static_cast<std::size_t>(r.slots[i]);
      // A null font or a slot beyond counts prints no number. Otherwise the number goes at c + 20,
      // 71 below the row's top.
      if (f && slot < counts.size()) {
        auto t = f->NewStrText(std::to_string(counts[slot]), c + 20, r.top + 71);
        ui::StaticDraw(t, 50002);
        out.first.push_back(std::move(t));
      }
    }
  }
  return out;
}

std::int64_t firearmBoxClicked(vorn::event::CID, const std::any&) {
  // The right button drops the firearm and any other button swaps it. ResultKeep leaves the
  // binding in place for later clicks.
  if (vorn::mouse::LastMouseEvent().Button == "RightMouse") {
    vorn::event::Trigger("PlayerDropFirearm");
  } else {
    vorn::event::Trigger("PlayerSwapFirearm");
  }
  return vorn::event::ResultKeep;
}

}  // namespace trelo::tools::firearms
