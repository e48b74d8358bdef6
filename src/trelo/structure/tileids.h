// The tile ids and climates that level generation names. The tile world
// defines the same numbers for its tiles; level generation only carries them
// around, in room grids and doodad descriptions.
#pragma once

#include <cstdint>

namespace trelo::structure {

// A tile kind number.
using ID = std::int64_t;
// A tile-set variant of a level.
using Climate = std::int64_t;

inline constexpr Climate BaseClimate = 0;
inline constexpr Climate ForestClimate = 1;
inline constexpr Climate BossClimate = 2;

inline constexpr ID NoTileID = 0;
inline constexpr ID VoidTileID = 1;
inline constexpr ID TallDoorTileID = 2;
inline constexpr ID RightDoorTileID = 3;
inline constexpr ID LeftDoorTileID = 4;
inline constexpr ID FloorTileID = 6;
inline constexpr ID DistillerTileID = 18;
inline constexpr ID BossScreenTileID = 19;
inline constexpr ID FlagTileID = 20;
inline constexpr ID BossTerminalTileID = 22;
inline constexpr ID HealthPickupTileID = 23;
inline constexpr ID AmmoPickupTileID = 24;
inline constexpr ID CrateTileID = 25;
inline constexpr ID Crate2TileID = 26;
inline constexpr ID GreenEncoderTileID = 27;
inline constexpr ID BlueEncoderTileID = 28;
inline constexpr ID YellowEncoderTileID = 29;
inline constexpr ID PurpleEncoderTileID = 30;
inline constexpr ID SupplyTileID = 31;
inline constexpr ID SinkTileID = 55;
// Added to a multi-cell doodad's id for its other cells.
inline constexpr ID FakePartTileIDOffset = 57;

}  // namespace trelo::structure
