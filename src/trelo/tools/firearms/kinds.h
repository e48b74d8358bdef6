// Making firearms: the knife, and pistols, rifles and sprayers whose stats
// and accepted ammunition kinds are drawn at random from the process-wide
// generator; their quality, world pickups, random ammunition pickups, the
// empty firearm and the images loaded once per process.
//
//   firearms::InitFirearms();                 // at each scene's start
//   auto gun = firearms::NewRifle();
//   firearms::NewRifleAmmoUsage(gun, 3);      // three kinds drawn anew
//   auto p = firearms::NewPickup(x, y, gun);  // shines by Quality(gun)
//
// A plain Firearm value (no icon, no entity) is built directly, for example
// from NoFirearm() with its fields set, and rated with QualityScore.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "trelo/effects/pickup.h"
#include "trelo/tools/firearms/firearm.h"
#include "trelo/tools/firearms/upgrade.h"
#include "vorn/alg/random.h"
#include "vorn/render/sprite.h"

namespace trelo::tools::firearms {

// Bonus codes of the pickups made here.
inline constexpr std::int64_t ToolBonus = 11;
inline constexpr std::int64_t SmokeAmmoBonus = 23;
inline constexpr std::int64_t ExtinguisherAmmoBonus = 24;
inline constexpr std::int64_t FireAmmoBonus = 25;
inline constexpr std::int64_t PierceAmmoBonus = 29;
inline constexpr std::int64_t NormalAmmoBonus = 32;

// Stat bounds: a drawn stat is min + a draw below max - min, so max itself
// never comes.
inline constexpr std::int64_t minPistolDamage = 1, maxPistolDamage = 20;
inline constexpr std::int64_t minPistolDelay = 10, maxPistolDelay = 40;
inline constexpr std::int64_t minPistolSpread = 1, maxPistolSpread = 20;
inline constexpr std::int64_t minPistolAmmoPerShot = 1, maxPistolAmmoPerShot = 40;
inline constexpr std::int64_t minRifleDamage = 1, maxRifleDamage = 10;
inline constexpr std::int64_t minRifleDelay = 1, maxRifleDelay = 50;
inline constexpr std::int64_t minRifleSpread = 1, maxRifleSpread = 40;
inline constexpr std::int64_t minRifleAmmoPerShot = 1, maxRifleAmmoPerShot = 20;
inline constexpr std::int64_t minSprayDamage = 1, maxSprayDamage = 4;
inline constexpr std::int64_t minSprayDelay = 1, maxSprayDelay = 5;
inline constexpr std::int64_t minSpraySpread = 10, maxSpraySpread = 85;
inline constexpr std::int64_t minSprayRange = 75, maxSprayRange = 500;
inline constexpr std::int64_t minSprayAmmoPerShot = 1, maxSprayAmmoPerShot = 50;

// Bullet and spray kinds; index i of a weight list belongs to index i of its
// kind list. Index i of a count list weighs a firearm accepting i + 1 kinds.
extern const std::array<Label, 5> ammoTypes;
extern const std::array<Label, 5> sprayTypes;
extern const std::array<double, 5> pistolAmmoTypeCounts;
extern const std::array<double, 5> pistolAmmoTypeWeights;
extern const std::array<double, 5> rifleAmmoTypeCounts;
extern const std::array<double, 5> rifleAmmoTypeWeights;
extern const std::array<double, 5> sprayAmmoTypeCounts;
extern const std::array<double, 5> sprayAmmoTypeWeights;

// The knife: fixed stats, no draw, no shared parts.
Firearm NewKnife();
// Random firearms drawn from the process-wide generator, or from rng (level
// generation hands in its own).
Firearm NewPistol();
Firearm NewRifle();
Firearm NewSpray();
Firearm NewPistol(vorn::alg::Rand& rng);
Firearm NewRifle(vorn::alg::Rand& rng);
Firearm NewSpray(vorn::alg::Rand& rng);
// A sprayer (every draw made) that accepts and loads only the trelo kind.
Firearm NewTreloSpray();
// The empty firearm: nil, every stat 0, no shared parts, an empty icon.
Firearm NoFirearm();

// Replace f's accepted kinds by count kinds drawn by weight (bullet kinds
// for the first two, spray kinds for the third) from the process-wide
// generator, or from rng; the loaded kind stays. A count of 0, below 0 or
// above 5 leaves f accepting nothing.
void NewPistolAmmoUsage(Firearm& f, std::int64_t count);
void NewRifleAmmoUsage(Firearm& f, std::int64_t count);
void NewSprayAmmoUsage(Firearm& f, std::int64_t count);
void NewPistolAmmoUsage(Firearm& f, std::int64_t count, vorn::alg::Rand& rng);
void NewRifleAmmoUsage(Firearm& f, std::int64_t count, vorn::alg::Rand& rng);
void NewSprayAmmoUsage(Firearm& f, std::int64_t count, vorn::alg::Rand& rng);

// The stats that a firearm's quality reads.
struct QualityStats {
  std::int64_t Damage = 0;
  std::int64_t Spread = 0;
  std::int64_t Delay = 0;
  std::int64_t AmmoPerShot = 0;
  std::int64_t Range = 0;
  // The number of accepted kinds.
  std::int64_t Kinds = 0;
};

// 12 Damage - 0.1 Spread - 0.1 Delay - 0.1 AmmoPerShot + 0.1 Range + the
// number of accepted kinds.
double QualityScore(const Firearm& f);
// The same score from the stats alone: no firearm, no allocation.
double QualityScore(const QualityStats& s);
// QualityScore over 98 for a rifle, 197 for a pistol, 84 otherwise, held to
// 0..1: the shine of the firearm's pickup.
double Quality(const Firearm& f);

// A world pickup at (x, y) with bonus ToolBonus, a dark 16 by 16 box, a
// shine of f's quality and a copy of f as payload (a Firearm).
std::shared_ptr<effects::Pickup> NewPickup(double x, double y, const Firearm& f);

// A random ammunition pickup kind: its bonus code and image path.
std::pair<std::int64_t, std::string> RandomType();
// The kind RandomType gives for the draw u in [0, 1): normal below 0.35,
// pierce below 0.6, smoke below 0.7, extinguisher below 0.8, else fire.
std::pair<std::int64_t, std::string> RandomTypeOf(double u);

// The images of the inventory panels, loaded by the first InitFirearms.
// Index i of each ammunition row belongs to index i of its kind list.
struct Images {
  std::array<std::shared_ptr<vorn::render::Sprite>, 5> ammoRenderables;    // 16 by 16
  std::array<std::shared_ptr<vorn::render::Sprite>, 5> lAmmoRenderables;   // 64 by 64
  std::array<std::shared_ptr<vorn::render::Sprite>, 5> sprayRenderables;   // 16 by 16
  std::array<std::shared_ptr<vorn::render::Sprite>, 5> lSprayRenderables;  // 64 by 64
  std::shared_ptr<vorn::render::Sprite> bkgd;
  std::array<std::shared_ptr<vorn::render::Sprite>, UpgradeKinds> upgradePickupRenderables;
  std::array<std::shared_ptr<const Upgrade>, UpgradeKinds> Upgrades;
};
// Null before the first InitFirearms. An image that could not be loaded
// leaves its slot null.
std::shared_ptr<const Images> LoadedImages();

// Makes a new firing channel (on the "game" sound font, pauses of 40 to
// 70 ms), and on the first call of the process loads the images and builds
// the upgrade prototypes. Called at the start of the level-select and
// game-level scenes.
void InitFirearms();

}  // namespace trelo::tools::firearms
