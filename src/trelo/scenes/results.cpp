/*
 * Runs the "gameComplete" results scene: tabbed pages of statistics and a "Main Menu" button back
 * to "menu". tabList pairs each tab with a page builder from getStatText. That builder reads the
 * statistics named in tabStats and formats them with prettyPrintStat and FormatDuration.
 * gameCompleteStart draws all pages at layer 0 and raises the first one. A tab's release takes the
 * next value of gameCompleteLayer for its page. The loop runs until the menu button sets toMenu,
 * and the end resets the layer for the next visit.
 */
#include "trelo/scenes/results.h"

#include <cstdlib>

#include "trelo/class/fonts.h"
#include "trelo/scenes/modals.h"
#include "trelo/scenes/scenes.h"
#include "trelo/stat/stat.h"
#include "trelo/ui/ui.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/primitives.h"

namespace trelo::scenes {

namespace event = vorn::event;
namespace render = vorn::render;
using render::Color;
using Renderables = std::vector<std::shared_ptr<render::Renderable>>;

std::atomic<std::int64_t> gameCompleteLayer{1};

namespace {

// Null when no font manager is set or it has no font of that name.
std::shared_ptr<render::Font> pageFont(const char* name) {
  const auto fonts = class_::Fonts();
  return fonts ? fonts->Get(name) : nullptr;
}

// The closing lines every page ends with.
Renderables tabTableau() {
  // Without the "largeBlack" font a page gets no closing lines at all.
  Renderables out;
  const auto f = pageFont("largeBlack");
  if (!f) return out;
  out.push_back(f->NewStrText("Thanks for playing the demo", 40, 150));
  out.push_back(f->NewStrText("please check out ", 40, 200));
  // The makers' page: none is published.
  out.push_back(f->NewStrText("", 40, 250));
  return out;
}

// v / 10^prec with its fraction written without trailing zeros.
std::string decimal(std::uint64_t v, int prec) {
  // scale is 10^prec; this is only called with prec 3, 6 and 9.
  std::uint64_t scale = 1;
  for (int i = 0; i < prec; ++i) scale *= 10;
  std::string out = std::to_string(v / scale);
  std::string frac = std::to_string(v % scale);
  // The padding restores leading zeros lost by to_string: v = 1, prec 9 gives "000000001". It
  // never underflows, because v % scale has at most prec digits.
  frac.insert(0, static_cast<std::size_t>(prec) - frac.size(), '0');
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (!frac.empty()) out += "." + frac;
  return out;
}

}  // namespace

const std::array<tabDisplay, tabCount>& tabList() {
  // Built once, on the first call. Each tab's function reads the statistics only when it is
  // called, not here.
  static const std::array<tabDisplay, tabCount> tabs{
      tabDisplay{"Overview", Color::RGBA(79, 193, 184, 255), getStatText(0, 0, 0)},
      tabDisplay{"Stealth", Color::RGBA(79, 88, 193, 255), getStatText(1, 0, 0)},
      tabDisplay{"Combat", Color::RGBA(193, 79, 79, 255), getStatText(2, 0, 0)},
      tabDisplay{"Pickups", Color::RGBA(193, 193, 79, 255), getStatText(3, 0, 0)},
      tabDisplay{"Misc", Color::RGBA(142, 193, 79, 255), getStatText(4, 0, 0)},
  };
  return tabs;
}

const std::array<std::vector<std::string>, tabCount>& tabStats() {
  static const std::array<std::vector<std::string>, tabCount> stats{
      std::vector<std::string>{},
      {"AlertTriggered", "Noticed", "DeathFaked"},
      {"ShotFired", "KnifeAttack", "GrenadeThrown", "EnemyKilled", "AmmoSpent", "EnemyStunned"},
      {"FirearmPickedUp", "KeycardSwitch", "AmmoGained"},
      {"Crawl", "Running", "GogglesOn", "OnFire", "Wet", "Oiled", "Treloed", "UnderOrb",
       "CrateDestroyed", "Ration", "StunnedSelf", "Unlocked", "DecoyNoticed", "Barrier"},
  };
  return stats;
}

std::string prettyPrintStat(const std::string& name) {
  // Only these five combat statistics have captions; every other name is shown as it is.
  static const std::pair<const char*, const char*> captions[] = {
      {"ShotFired", "Shots Fired"},         {"KnifeAttack", "Times Stabbed"},
      {"GrenadeThrown", "Grenades Thrown"}, {"EnemyKilled", "Enemies Killed"},
      {"AmmoSpent", "Ammo Consumed"},
  };
  for (const auto& [stat, caption] : captions) {
    if (name == stat) return caption;
  }
  return name;
}

std::string FormatDuration(std::int64_t ns) {
  if (ns == 0) return "0s";
  const std::string sign = ns < 0 ? "-" : "";
  // The magnitude of the most negative value fits in 64 unsigned bits.
  const std::uint64_t u =
      ns < 0 ? 0 - static_cast<std::uint64_t>(ns) : static_cast<std::uint64_t>(ns);
  // Each unit starts at a magnitude of 1000 of the one below: 999 reads as "999ns", and 1000 as
  // "1µs".
  if (u < 1000) return sign + std::to_string(u) + "ns";
  if (u < 1000000) return sign + decimal(u, 3) + "µs";
  if (u < 1000000000) return sign + decimal(u, 6) + "ms";
  const std::uint64_t secs = u / 1000000000;
  // m is the minutes within the hour, so an hour with a minute of zero still shows "0m": 3605e9
  // gives h 1, m 0.
  const std::uint64_t h = secs / 3600, m = secs / 60 % 60;
  std::string out = sign;
  if (h > 0) out += std::to_string(h) + "h";
  if (h > 0 || m > 0) out += std::to_string(m) + "m";
  // u % 60e9 keeps the seconds within the minute, with nine fraction digits: 3605e9 leaves 5e9,
  // giving "1h0m5s".
  return out + decimal(u % 60000000000, 9) + "s";
}

std::function<Renderables()> getStatText(std::size_t index, double xOff, double yOff) {
  // The index and offsets are captured by value, so each call reads the statistics as they stand
  // then.
  return [index, xOff, yOff] {
    Renderables out;
    const auto f = pageFont("black");
    // An index past the last tab, or a missing "black" font, leaves only the closing lines.
    if (f && index < tabCount) {
      double y = yOff + 90;
      for (const auto& name : tabStats()[index]) {
        const std::int64_t v = stat::Statistics(name);
        const std::string value = stat::IsTimed(name) ? FormatDuration(v) : std::to_string(v);
        out.push_back(f->NewStrText(prettyPrintStat(name) + " : " + value, xOff + 400, y));
        y += 20;
      }
    }
    // The closing lines keep their fixed positions, whatever xOff and yOff are.
    auto closing = tabTableau();
    out.insert(out.end(), closing.begin(), closing.end());
    return out;
  };
}

void gameCompleteStart(const std::string&, const std::any&) {
  firstZone = true;
  zonesCleared = 0;
  // A second click on "Main Menu" (or the controls' "Back") may have set
  // the flag after that scene ended; it must not end this visit at once.
  toMenu = false;

  const auto black = pageFont("black");
  const auto roundW = [&](const std::string& s) {
    // Without the font, widths count as 0, so the label is offset 80 into its button.
    return black ? RoundedWidth(black->MeasureString(s)) : 0;
  };
  auto menuButton =
      ui::NewTextBox(0, 460, 430, 160, 32, static_cast<double>((160 - roundW("Main Menu")) / 2), 8,
                     black, render::NewColorBox(160, 32, Color::RGBA(255, 90, 90, 255)), 1);
  if (menuButton->Text) menuButton->Text->SetString("Main Menu");
  menuButton->Bind(
      [](event::CID, const std::any&) {
        toMenu = true;
        return event::ResultKeep;
      },
      "MouseReleaseOn");

  std::shared_ptr<render::CompositeR> first;
  for (std::size_t i = 0; i < tabCount; ++i) {
    const auto& tab = tabList()[i];
    // The tabs are 120 wide and sit side by side: x = 20, 140, 260, 380, 500.
    const double x = 20 + 120 * static_cast<double>(i);
    auto button =
        ui::NewTextBox(0, x, 20, 120, 32, 8, 8, black, render::NewColorBox(120, 32, tab.c), 0);
    if (button->Text) button->Text->SetString(tab.name);

    auto background = render::NewColorBox(600, 360, tab.c);
    background->SetPos(20, 52);
    Renderables members{std::move(background)};
    auto content = tab.f();
    members.insert(members.end(), content.begin(), content.end());
    auto page = render::NewCompositeR(std::move(members));
    page->SetPos(0, 0);
    // Every page starts at layer 0. The one that shows is the one raised highest by a tab release.
    ui::StaticDraw(page, 0);
    if (i == 0) first = page;

    button->Bind(
        [weak = std::weak_ptr<render::CompositeR>(page)](event::CID, const std::any&) {
          // fetch_add makes each release's layer unique and higher than any before it: starting
          // from 1, releases give 2, 3, 4.
          const std::int64_t layer = gameCompleteLayer.fetch_add(1) + 1;
          if (auto p = weak.lock()) p->SetLayer(layer);
          return event::ResultKeep;
        },
        "MouseReleaseOn");
  }
  // first is always set, because the loop runs from i = 0. Raising it to layer 1 puts Overview
  // above the other pages at 0.
  first->SetLayer(gameCompleteLayer.load());
}

bool gameCompleteLoop() {
  // exchange clears the flag as it reads it, so one click ends the loop exactly once.
  return !toMenu.exchange(false);
}

std::pair<std::string, std::shared_ptr<vorn::SceneResult>> gameCompleteEnd() {
  // Resets the layer so the next visit starts from 1 again.
  gameCompleteLayer = 1;
  return {"menu", nullptr};
}

void addGameCompleteScreen() {
  (void)vorn::AddScene("gameComplete", gameCompleteStart, gameCompleteLoop, gameCompleteEnd);
}

}  // namespace trelo::scenes
