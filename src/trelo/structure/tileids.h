// The tile ids and climates that level generation names, taken from the tile
// world so that both always agree.
#pragma once

#include "trelo/tile/tile.h"

namespace trelo::structure {

using tile::Climate;
using tile::ID;

using tile::AmmoPickupTileID;
using tile::BaseClimate;
using tile::BlueEncoderTileID;
using tile::BossClimate;
using tile::BossScreenTileID;
using tile::BossTerminalTileID;
using tile::Crate2TileID;
using tile::CrateTileID;
using tile::DistillerTileID;
using tile::FakePartTileIDOffset;
using tile::FlagTileID;
using tile::FloorTileID;
using tile::ForestClimate;
using tile::GreenEncoderTileID;
using tile::HealthPickupTileID;
using tile::LeftDoorTileID;
using tile::NoTileID;
using tile::PurpleEncoderTileID;
using tile::RightDoorTileID;
using tile::SinkTileID;
using tile::SupplyTileID;
using tile::TallDoorTileID;
using tile::VoidTileID;
using tile::YellowEncoderTileID;

}  // namespace trelo::structure
