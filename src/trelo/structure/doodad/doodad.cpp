/*
 * Per-climate tables of doodad descriptions and tile-to-type indexes, built at static
 * initialisation, plus the collision masks of the two doodads that have one. The base and forest
 * climates differ only in whether the health pickup is solid. The boss climate has no tables of
 * its own: lookups read the base climate's instead. DescriptionOf and TypeOf return an empty value
 * instead of throwing when a climate or key is missing.
 */
#include "trelo/structure/doodad/doodad.h"

#include "trelo/structure/generation.h"

namespace trelo::structure::doodad {

namespace {

// Fields run tile, pickup, solid, destructible, width, height; only the health pickup's solidity
// depends on the climate, through healthSolid.
std::map<Type, Desc> descriptions(bool healthSolid) {
  return {
      {CrateDoodadType, {CrateTileID, false, true, false, 1, 1}},
      {Crate2DoodadType, {Crate2TileID, false, true, false, 1, 1}},
      {DistillerDoodadType, {DistillerTileID, false, true, false, 2, 4}},
      {BossTerminalDoodadType, {BossTerminalTileID, false, true, false, 2, 2}},
      {BossScreenDoodadType, {BossScreenTileID, false, false, false, 4, 2}},
      {FlagDoodadType, {FlagTileID, false, false, false, 1, 1}},
      {HealthPickupDoodadType, {HealthPickupTileID, true, healthSolid, false, 1, 1}},
      {GreenEncoderDoodadType, {GreenEncoderTileID, false, true, false, 1, 1}},
      {BlueEncoderDoodadType, {BlueEncoderTileID, false, true, false, 1, 1}},
      {YellowEncoderDoodadType, {YellowEncoderTileID, false, true, false, 1, 1}},
      {PurpleEncoderDoodadType, {PurpleEncoderTileID, false, true, false, 1, 1}},
      {AmmoPickupDoodadType, {AmmoPickupTileID, true, true, false, 1, 1}},
      {SupplyDoodadType, {SupplyTileID, false, false, false, 1, 1}},
  };
}

// Nine entries: the four encoder tiles are left out, so TypeOf gives no type for them.
std::map<ID, Type> index() {
  return {{CrateTileID, CrateDoodadType},
          {Crate2TileID, Crate2DoodadType},
          {DistillerTileID, DistillerDoodadType},
          {BossTerminalTileID, BossTerminalDoodadType},
          {BossScreenTileID, BossScreenDoodadType},
          {FlagTileID, FlagDoodadType},
          {HealthPickupTileID, HealthPickupDoodadType},
          {AmmoPickupTileID, AmmoPickupDoodadType},
          {SupplyTileID, SupplyDoodadType}};
}

// The climate whose tables a climate reads.
Climate tableClimate(Climate c) {
  // Any other climate passes through unchanged, so a climate without tables, such as 5, still
  // misses.
  return c == BossClimate ? BaseClimate : c;
}

}  // namespace

const std::map<Climate, std::map<Type, Desc>> Descriptions = {
    {BaseClimate, descriptions(true)},
    {ForestClimate, descriptions(false)},
};

const std::map<Climate, std::map<ID, Type>> Index = {
    {BaseClimate, index()},
    {ForestClimate, index()},
};

// Rows from the top: the distiller's four rows of two block only in the bottom row, and the boss
// terminal's two by two blocks everywhere.
const std::map<ID, Mask> Collision = {
    {DistillerTileID, {{false, false}, {false, false}, {false, false}, {true, true}}},
    {BossTerminalTileID, {{true, true}, {true, true}}},
};

Desc DescriptionOf(Climate c, Type t) {
  const auto climate = Descriptions.find(tableClimate(c));
  if (climate == Descriptions.end()) return {};
  const auto d = climate->second.find(t);
  return d == climate->second.end() ? Desc{} : d->second;
}

std::optional<Type> TypeOf(Climate c, ID tile) {
  const auto climate = Index.find(tableClimate(c));
  if (climate == Index.end()) return std::nullopt;
  const auto t = climate->second.find(tile);
  if (t == climate->second.end()) return std::nullopt;
  return t->second;
}

Type RandLock() {
  return Below(5);
}

}  // namespace trelo::structure::doodad
