// The game's collision labels: what a collision space (or an ammunition or
// status kind) is. Every game package names labels through these constants;
// the engine attaches no meaning to the numbers.
#pragma once

#include <array>

#include "vorn/collision/space.h"

namespace trelo::class_ {

using vorn::collision::Label;

inline constexpr Label WallLabel = 0;
inline constexpr Label LevelExitLabel = 1;
inline constexpr Label PickupLabel = 2;
inline constexpr Label GrateLabel = 3;
inline constexpr Label DoorLabel = 4;
inline constexpr Label StandingFootLabel = 5;
inline constexpr Label OrbFootLabel = 6;
inline constexpr Label CrawlingFootLabel = 7;
inline constexpr Label FloorLabel = 8;
inline constexpr Label PlayerLabel = 9;
inline constexpr Label GoonLabel = 10;
inline constexpr Label OtherHumanLabel = 11;
inline constexpr Label TrashcanLabel = 12;
inline constexpr Label RoombaLabel = 13;
inline constexpr Label OrbLabel = 14;
inline constexpr Label FlashLabel = 15;
inline constexpr Label EMPLabel = 16;
inline constexpr Label ThrownLabel = 17;
inline constexpr Label KnifeLabel = 19;
inline constexpr Label SmokeLabel = 20;
// Bullet kinds; BindLabel and SleepLabel are also the stun and sleep statuses.
inline constexpr Label BindLabel = 21;
inline constexpr Label SleepLabel = 22;
inline constexpr Label PierceLabel = 23;
inline constexpr Label NormalLabel = 24;
inline constexpr Label LaserLabel = 25;
// Chemicals: liquids on the floor, spray kinds and statuses.
inline constexpr Label WaterLabel = 26;
inline constexpr Label OilLabel = 27;
inline constexpr Label FireLabel = 28;
inline constexpr Label TreloLabel = 29;
inline constexpr Label DoorOpenLabel = 31;
inline constexpr Label RotatorLabel = 32;
inline constexpr Label TerminalTriggerLabel = 33;
inline constexpr Label SinkLabel = 34;
inline constexpr Label CrateLabel = 39;
inline constexpr Label CoverLabel = 40;
inline constexpr Label SupplyLabel = 41;

// The labels that stop a character's feet, in the order a HitLabel query
// tests them.
inline constexpr std::array<Label, 7> BlockingTerrain = {
    WallLabel,    GrateLabel,        CrateLabel,    StandingFootLabel,
    OrbFootLabel, CrawlingFootLabel, LevelExitLabel};

}  // namespace trelo::class_
