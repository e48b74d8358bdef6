// Bonus codes of world pickups that the player reads, for the pickups made
// outside the tool packages (the codes of firearm, upgrade and common
// ammunition pickups are defined beside their makers in tools/firearms).
#pragma once

#include <cstdint>

namespace trelo::effects {

inline constexpr std::int64_t RationsBonus = 6;
inline constexpr std::int64_t SmokeGrenadeBonus = 12;
inline constexpr std::int64_t IncendiaryGrenadeBonus = 13;
inline constexpr std::int64_t EMPGrenadeBonus = 14;
inline constexpr std::int64_t FlashGrenadeBonus = 15;
inline constexpr std::int64_t TreloAmmoBonus = 26;
inline constexpr std::int64_t OilAmmoBonus = 27;
inline constexpr std::int64_t BindAmmoBonus = 30;
inline constexpr std::int64_t SleepAmmoBonus = 31;
inline constexpr std::int64_t LaserAmmoBonus = 33;
inline constexpr std::int64_t AllAmmoBonus = 34;

}  // namespace trelo::effects
