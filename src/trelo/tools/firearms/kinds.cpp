/*
 * Builds the firearms the game hands out, along with the images and firing channel they share. The
 * pistol, rifle and spray each come from one kindTable through newRandom. It draws stats within
 * the table's ranges, then how many ammunition kinds to carry, then which kinds by weight, and
 * finally sets the push force from damage plus ammo per shot. The knife and the empty firearm are
 * fixed. Quality turns a linear score into a 0-to-1 value per name for pickups. InitFirearms makes
 * the firing channel on every call but loads the shared images only on the first; LoadedImages and
 * Upgrades read those images and see none before that call.
 */
#include "trelo/tools/firearms/kinds.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <mutex>

#include "dorva/intrange/intrange.h"
#include "trelo/class/labels.h"
#include "trelo/class/soundfonts.h"
#include "vorn/alg/choose.h"
#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/loader.h"
#include "vorn/render/primitives.h"

namespace trelo::tools::firearms {

namespace c = class_;
namespace render = vorn::render;
using vorn::render::Color;

// Index i here names the same kind as index i of the image names in loadImages; water pairs with
// the "extinguish" images.
const std::array<Label, 5> ammoTypes = {c::BindLabel, c::SleepLabel, c::NormalLabel, c::PierceLabel,
                                        c::LaserLabel};
const std::array<Label, 5> sprayTypes = {c::OilLabel, c::FireLabel, c::WaterLabel, c::TreloLabel,
                                         c::SmokeLabel};
// Counts decide how many kinds newRandom gives a firearm: a drawn index k yields k + 1 kinds.
// Weights decide which kinds. The ammo-usage functions use the weights only. The rifle and spray
// arrays hold the same numbers.
const std::array<double, 5> pistolAmmoTypeCounts = {0.3, 0.4, 0.3, 0.15, 0.1};
const std::array<double, 5> pistolAmmoTypeWeights = {0.4, 0.7, 0.6, 0.3, 0.2};
const std::array<double, 5> rifleAmmoTypeCounts = {0.4, 0.3, 0.2, 0.1, 0.05};
const std::array<double, 5> rifleAmmoTypeWeights = {0.3, 0.6, 0.7, 0.2, 0.1};
const std::array<double, 5> sprayAmmoTypeCounts = {0.4, 0.3, 0.2, 0.1, 0.05};
const std::array<double, 5> sprayAmmoTypeWeights = {0.3, 0.6, 0.7, 0.2, 0.1};

namespace {

struct statRange {
  std::int64_t min, max;
  // Each draw offsets min by what Below returns for the width max − min. Unused {0, 0} ranges are
  // never drawn, because newRandom checks hasRange first.
  std::int64_t draw(vorn::alg::Rand& rng) const { return min + rng.Below(max - min); }
};

// What tells the three random kinds apart.
struct kindTable {
  const char* name;
  const char* icon;
  FireFunc fire;
  const char* anim;
  std::int64_t soundIndex;
  double volume;
  statRange damage, delay, spread;
  // Only the spray sets hasRange; the other kinds leave Range at the Firearm default.
  bool hasRange;
  statRange range;
  statRange ammoPerShot;
  const std::array<Label, 5>* kinds;
  const std::array<double, 5>* counts;
  const std::array<double, 5>* weights;
  // Only the pistol logs its chosen kind indices.
  bool logKinds;
};

// The pistol has the pistol animation, sound index 1 and volume 3, and draws from the five
// ammunition kinds.
const kindTable pistolTable = {"Pistol",
                               "32x32/pistol_ui.png",
                               gunFire,
                               "pistol",
                               1,
                               3,
                               {minPistolDamage, maxPistolDamage},
                               {minPistolDelay, maxPistolDelay},
                               {minPistolSpread, maxPistolSpread},
                               false,
                               {0, 0},
                               {minPistolAmmoPerShot, maxPistolAmmoPerShot},
                               &ammoTypes,
                               &pistolAmmoTypeCounts,
                               &pistolAmmoTypeWeights,
                               true};
// The rifle has sound index 0 and volume 4, and shares gunFire and the ammunition kinds with the
// pistol.
const kindTable rifleTable = {"Rifle",
                              "32x32/rifle_ui.png",
                              gunFire,
                              "rifle",
                              0,
                              4,
                              {minRifleDamage, maxRifleDamage},
                              {minRifleDelay, maxRifleDelay},
                              {minRifleSpread, maxRifleSpread},
                              false,
                              {0, 0},
                              {minRifleAmmoPerShot, maxRifleAmmoPerShot},
                              &ammoTypes,
                              &rifleAmmoTypeCounts,
                              &rifleAmmoTypeWeights,
                              false};
// The spray reuses the rifle animation, fires through sprayFire, has sound index 2 and volume 2,
// and is the only kind with a drawn range.
const kindTable sprayTable = {"Spray",
                              "32x32/sprayer_ui.png",
                              sprayFire,
                              "rifle",
                              2,
                              2,
                              {minSprayDamage, maxSprayDamage},
                              {minSprayDelay, maxSprayDelay},
                              {minSpraySpread, maxSpraySpread},
                              true,
                              {minSprayRange, maxSprayRange},
                              {minSprayAmmoPerShot, maxSprayAmmoPerShot},
                              &sprayTypes,
                              &sprayAmmoTypeCounts,
                              &sprayAmmoTypeWeights,
                              false};

// count distinct indices of weights, highest first; none for a count the
// weighted choice refuses.
std::vector<std::int64_t> chooseKinds(const std::array<double, 5>& weights, std::int64_t count,
                                      vorn::alg::Rand& rng) {
  // A count of zero or less returns at once, so no random draw is consumed.
  if (count <= 0) return {};
  auto picked = vorn::alg::WeightedChoose(weights, count, rng);
  // A refused choice yields no kinds rather than an error.
  if (!picked) return {};
  return *picked;
}

LabelSetPtr kindSet(const std::array<Label, 5>& kinds, const std::vector<std::int64_t>& indices) {
  auto set = std::make_shared<LabelSet>();
  // Each index is used as a position in kinds.
  for (auto i : indices) set->Insert(kinds[static_cast<std::size_t>(i)]);
  return set;
}

// The order of draws fixes the result for a given generator state: damage, delay, spread, range
// for the spray only, ammo per shot, the count, then the kinds. Reordering these lines changes
// which firearm a seed produces.
Firearm newRandom(const kindTable& t, vorn::alg::Rand& rng) {
  Firearm f;
  f.Name = t.name;
  f.Icon = render::LoadSprite(t.icon);
  f.Upgraded = std::make_shared<LabelSet>();
  f.Upgrades = std::make_shared<UpgradeList>();
  // The force cell starts at zero and is filled only once the stats are drawn.
  f.force = vorn::physics::NewCell(0);
  f.fire = t.fire;
  f.Anim = t.anim;
  f.soundIndex = t.soundIndex;
  f.sounds = 1;
  f.Volume = t.volume;

  f.Damage = t.damage.draw(rng);
  f.Delay = t.delay.draw(rng);
  f.Spread = t.spread.draw(rng);
  if (t.hasRange) f.Range = t.range.draw(rng);
  f.AmmoPerShot = t.ammoPerShot.draw(rng);

  // One index k is drawn from the counts. If it is refused, k is 0 and the firearm gets one kind;
  // if k is 2, three kinds are picked by weight.
  const auto count = chooseKinds(*t.counts, 1, rng);
  const std::int64_t k = count.empty() ? 0 : count.front();
  const auto indices = chooseKinds(*t.weights, k + 1, rng);
  f.AmmoTypes = kindSet(*t.kinds, indices);
  // The first picked index becomes the loaded kind. With no picks, AmmoType keeps its default.
  if (!indices.empty()) f.AmmoType = (*t.kinds)[static_cast<std::size_t>(indices.front())];
  if (t.logKinds) {
    vorn::dlog::Info("Pistol ammunition indices", indices);
  }
  // The push force is damage plus ammo per shot; for example, 15 and 3 give 18.
  f.force->store(static_cast<double>(f.Damage.Load() + f.AmmoPerShot), std::memory_order_relaxed);
  return f;
}

void newAmmoUsage(Firearm& f, const std::array<Label, 5>& kinds,
                  const std::array<double, 5>& weights, std::int64_t count, vorn::alg::Rand& rng) {
  // Only the set of accepted kinds is replaced. AmmoType is left as it was.
  f.AmmoTypes = kindSet(kinds, chooseKinds(weights, count, rng));
}

task::SharedSlot<const Images>& imagesSlot() {
  // The slot is heap-allocated and never destroyed, so it stays usable at any point during exit.
  static auto* s = new task::SharedSlot<const Images>;
  return *s;
}

// The upgrades in the order they are built, with their panel offsets, icon
// and pickup images and functions.
struct upgradeTable {
  Label kind;
  double x, y;
  const char* icon;
  const char* pickup;
  UpgradeFunc fn;
};
const upgradeTable upgradeTables[] = {
    {ScopeUpgrade, 5, 5, "32x32/scope_ui.png", "16x16/scope_pickup.png", AddScope},
    {SilencerUpgrade, 40, 5, "32x32/silencer_ui.png", "16x16/silencer_pickup.png", AddSilencer},
    {StockUpgrade, 5, 40, "32x32/stock_ui.png", "16x16/stock_pickup.png", AddStock},
    {CylinderUpgrade, 20, 20, "32x32/barrell_ui.png", "16x16/barrel_pickup.png", EnhanceCylinder},
    {TreloMagazineUpgrade, 40, 40, "32x32/barrell_ui.png", "16x16/trelo_magazine.png", AddTrelo},
};

std::shared_ptr<const Images> loadImages() {
  auto im = std::make_shared<Images>();
  const char* ammo[] = {"bind", "sleep", "normal", "pierce", "laser"};
  const char* spray[] = {"oil", "fire", "extinguish", "trelo", "smoke"};
  for (std::size_t i = 0; i < 5; ++i) {
    im->ammoRenderables[i] = render::LoadSprite(std::string("16x16/") + ammo[i] + "_pickup.png");
    im->lAmmoRenderables[i] = render::LoadSprite(std::string("64x64/") + ammo[i] + "_ui.png");
    im->sprayRenderables[i] = render::LoadSprite(std::string("16x16/") + spray[i] + "_pickup.png");
    im->lSprayRenderables[i] = render::LoadSprite(std::string("64x64/") + spray[i] + "_ui.png");
  }
  for (const auto& t : upgradeTables) {
    auto u = std::make_shared<Upgrade>();
    // This assigns only the Vector base of the upgrade, holding its panel offset.
    static_cast<vorn::physics::Vector&>(*u) = vorn::physics::NewVector(t.x, t.y);
    u->fn = t.fn;
    auto bg = render::LoadSprite("32x32/upgrade_ui_background.png");
    auto icon = render::LoadSprite(t.icon);
    // When both images load, they are overlaid; if the overlay fails, R stays unset. If only one
    // image loaded, that one is used, and if neither loaded, R is null.
    if (bg && icon) {
      if (auto r = render::OverlaySprites({bg, icon})) u->R = *r;
    } else {
      u->R = icon ? icon : bg;
    }
    const auto k = static_cast<std::size_t>(t.kind);
    im->Upgrades[k] = std::move(u);
    im->upgradePickupRenderables[k] = render::LoadSprite(t.pickup);
  }
  im->bkgd = render::LoadSprite("64x64/ammo_background.png");
  return im;
}

void makeFiringChannel() {
  const auto fonts = class_::SoundFonts();
  // A missing font manager and a missing "game" font both lead to a null channel.
  auto font = fonts ? fonts->Get("game") : nullptr;
  if (!font) {
    vorn::dlog::Warn("No \"game\" sound font; shots will be silent");
    FiringCh.store(nullptr);
    return;
  }
  // The channel draws its pauses between takes from 40 to 70; the concurrency test counts these in
  // milliseconds.
  auto ch = vorn::audio::GetActiveChannel(std::move(font), dorva::intrange::NewLinear(40, 70),
                                          firingSounds);
  if (!ch) {
    vorn::dlog::Warn("Firing channel not made, shots will be silent:", ch.error().Text());
    FiringCh.store(nullptr);
    return;
  }
  // A previously stored channel is replaced on every successful call.
  FiringCh.store(std::move(*ch));
}

}  // namespace

// The knife is fixed rather than drawn: it consumes no random numbers, sets no damage here, and
// uses sound index 3.
Firearm NewKnife() {
  Firearm f;
  f.Name = "Knife";
  f.Icon = render::NewColorBox(32, 32, Color::RGBA(255, 255, 100, 255));
  f.fire = stab;
  f.Delay = 25;
  f.Anim = "stab";
  f.AmmoType = c::KnifeLabel;
  f.soundIndex = 3;
  f.sounds = 1;
  return f;
}

Firearm NewPistol() {
  // The overloads without a generator use the global one, which the tests seed.
  return NewPistol(vorn::alg::Global());
}

Firearm NewPistol(vorn::alg::Rand& rng) {
  return newRandom(pistolTable, rng);
}

Firearm NewRifle() {
  return NewRifle(vorn::alg::Global());
}

Firearm NewRifle(vorn::alg::Rand& rng) {
  return newRandom(rifleTable, rng);
}

Firearm NewSpray() {
  return NewSpray(vorn::alg::Global());
}

Firearm NewSpray(vorn::alg::Rand& rng) {
  return newRandom(sprayTable, rng);
}

Firearm NewTreloSpray() {
  // This draws a full random spray first, consuming the generator, then limits its kinds to trelo
  // alone.
  Firearm f = NewSpray();
  f.AmmoTypes = std::make_shared<LabelSet>(std::initializer_list<Label>{c::TreloLabel});
  f.AmmoType = c::TreloLabel;
  return f;
}

Firearm NoFirearm() {
  Firearm f;
  // Only the icon is set; every other field keeps its default.
  f.Icon = std::dynamic_pointer_cast<render::Modifiable>(render::EmptyRenderable());
  return f;
}

void NewPistolAmmoUsage(Firearm& f, std::int64_t count) {
  NewPistolAmmoUsage(f, count, vorn::alg::Global());
}

void NewPistolAmmoUsage(Firearm& f, std::int64_t count, vorn::alg::Rand& rng) {
  newAmmoUsage(f, ammoTypes, pistolAmmoTypeWeights, count, rng);
}

void NewRifleAmmoUsage(Firearm& f, std::int64_t count) {
  NewRifleAmmoUsage(f, count, vorn::alg::Global());
}

void NewRifleAmmoUsage(Firearm& f, std::int64_t count, vorn::alg::Rand& rng) {
  newAmmoUsage(f, ammoTypes, rifleAmmoTypeWeights, count, rng);
}

void NewSprayAmmoUsage(Firearm& f, std::int64_t count) {
  NewSprayAmmoUsage(f, count, vorn::alg::Global());
}

void NewSprayAmmoUsage(Firearm& f, std::int64_t count, vorn::alg::Rand& rng) {
  newAmmoUsage(f, sprayTypes, sprayAmmoTypeWeights, count, rng);
}

double QualityScore(const Firearm& f) {
  return QualityScore(QualityStats{
      .Damage = f.Damage.Load(),
      .Spread = f.Spread.Load(),
      .Delay = f.Delay.Load(),
      .AmmoPerShot = f.AmmoPerShot,
      .Range = f.Range,
      .Kinds = f.AmmoTypes ? static_cast<std::int64_t>(f.AmmoTypes->Len()) : 0,
  });
}

double QualityScore(const QualityStats& s) {
  // Take damage 10, spread 5, delay 20, 2 per shot, range 0 and 2 kinds: 120 − 0.5 − 2 − 0.2 + 0 +
  // 2 = 119.3.
  return 12 * static_cast<double>(s.Damage) - 0.1 * static_cast<double>(s.Spread) -
         0.1 * static_cast<double>(s.Delay) - 0.1 * static_cast<double>(s.AmmoPerShot) +
         0.1 * static_cast<double>(s.Range) + static_cast<double>(s.Kinds);
}

double Quality(const Firearm& f) {
  double divisor = 84;
  // The divisor is chosen by the exact name text. The spray, the knife and any other name use 84.
  if (f.Name == "Rifle") {
    divisor = 98;
  } else if (f.Name == "Pistol") {
    divisor = 197;
  }
  // A pistol scoring 119.3 gives 119.3 / 197 ≈ 0.61. A negative score gives 0, and anything above
  // the divisor gives 1.
  return std::clamp(QualityScore(f) / divisor, 0.0, 1.0);
}

std::shared_ptr<effects::Pickup> NewPickup(double x, double y, const Firearm& f) {
  // The pickup's value comes from the firearm's quality.
  auto p = effects::NewPickup(x, y, ToolBonus, Quality(f),
                              render::NewColorBox(16, 16, Color::RGBA(10, 10, 10, 255)));
  p->Payload = f;
  return p;
}

std::pair<std::int64_t, std::string> RandomType() {
  return RandomTypeOf(vorn::alg::Uniform());
}

std::pair<std::int64_t, std::string> RandomTypeOf(double u) {
  // The thresholds are cumulative. For u evenly spread over 0 to 1, the shares are normal 35%,
  // pierce 25%, smoke 10%, extinguisher 10% and fire 20%; u = 0.65, for example, gives smoke.
  if (u < 0.35) return {NormalAmmoBonus, "16x16/normal_pickup.png"};
  if (u < 0.6) return {PierceAmmoBonus, "16x16/pierce_pickup.png"};
  if (u < 0.7) return {SmokeAmmoBonus, "16x16/smoke_pickup.png"};
  if (u < 0.8) return {ExtinguisherAmmoBonus, "16x16/extinguish_pickup.png"};
  return {FireAmmoBonus, "16x16/fire_pickup.png"};
}

std::shared_ptr<const Images> LoadedImages() {
  // This returns null until InitFirearms has stored the images.
  return imagesSlot().load();
}

std::array<std::shared_ptr<const Upgrade>, UpgradeKinds> Upgrades() {
  const auto im = LoadedImages();
  // Before initialisation, every entry of the returned array is null.
  if (!im) return {};
  return im->Upgrades;
}

void InitFirearms() {
  // The channel is rebuilt on every call, so each scene gets a fresh one. The sound fonts must be
  // installed first, or shots stay silent.
  makeFiringChannel();
  static std::once_flag firearmsInit;
  // The images load once per process, however many scenes call this.
  std::call_once(firearmsInit, [] { imagesSlot().store(loadImages()); });
}

}  // namespace trelo::tools::firearms
