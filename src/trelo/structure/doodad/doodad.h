// The doodad catalogue: everything a room can ask to have stood in it besides
// floor and walls (crates, the distiller, the boss terminal and screen, flags,
// pickups, keycard encoders, supply stations).
//
// Per climate, Descriptions says which tile stands for each doodad type,
// whether it blocks and how many cells it covers; Index maps a placed tile
// back to its type; Collision holds the solidity masks of doodads larger than
// one cell. Lookups through DescriptionOf and TypeOf never throw: a pair
// without entry gives the empty description or no type.
//
//   const Desc d = doodad::DescriptionOf(climate, doodad::CrateDoodadType);
//   if (auto t = doodad::TypeOf(climate, tileID)) ...
//   room.Lock = doodad::RandLock();   // 0 (none) to 4; lock k needs encoder k + 7
//
// The boss climate uses the base climate's tables: its rooms ask for boss
// terminals and the boss screen, which must be described there.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "trelo/structure/tileids.h"
#include "vorn/alg/intgeom/intgeom.h"

namespace trelo::effects {
class SpecialDoodad;
}

namespace trelo::structure::doodad {

// A kind of doodad.
using Type = std::int64_t;

inline constexpr Type CrateDoodadType = 0;
inline constexpr Type Crate2DoodadType = 1;
inline constexpr Type DistillerDoodadType = 2;
inline constexpr Type BossTerminalDoodadType = 3;
inline constexpr Type BossScreenDoodadType = 4;
inline constexpr Type FlagDoodadType = 5;
inline constexpr Type HealthPickupDoodadType = 6;
// 7 is no doodad type.
inline constexpr Type GreenEncoderDoodadType = 8;
inline constexpr Type BlueEncoderDoodadType = 9;
inline constexpr Type YellowEncoderDoodadType = 10;
inline constexpr Type PurpleEncoderDoodadType = 11;
inline constexpr Type AmmoPickupDoodadType = 12;
inline constexpr Type SupplyDoodadType = 13;

// The encoder type of keycard k (1 to 4).
constexpr Type EncoderTypeOf(std::int64_t keycard) {
  return keycard + 7;
}

// A kind of fixed spot that a room lists its points under.
using Location = std::int64_t;

inline constexpr Location EncoderLocation = 0;
inline constexpr Location HealthPickupLocation = 2;
inline constexpr Location NeededGoodyLocation = 3;
inline constexpr Location WantedGoodyLocation = 4;

// A doodad type in one climate.
struct Desc {
  ID Id = 0;  // the tile that stands for it
  bool Pickup = false;
  bool Solid = false;  // it blocks
  bool Destructible = false;
  std::int64_t W = 0;  // cells; above 1 in either makes a multi-cell doodad
  std::int64_t H = 0;

  bool operator==(const Desc&) const = default;
};

// A room's request for Count doodads of one type on the cells with
// Min.X <= x < Max.X and Min.Y <= y < Max.Y (relative to the frame that
// placement is given). UpperWall doodads hang on a wall.
struct Rect {
  vorn::alg::intgeom::Rect Rect;
  std::int64_t Count = 0;
  Type DoodadType = 0;
  bool UpperWall = false;

  bool operator==(const struct Rect&) const = default;
};

// The report of a spawned special doodad: the doodad and its tile id (22 for
// a terminal, 27 to 30 for an encoder).
struct Info {
  std::shared_ptr<effects::SpecialDoodad> Sd;
  structure::ID ID = 0;
};

// Solidity mask of a multi-cell doodad: rows from the top, each a flag per
// column. The doodad's tile stands on its bottom-left cell (x, y); row r,
// column c covers the cell (x + c, y - (H - 1) + r).
using Mask = std::vector<std::vector<bool>>;

// climate -> type -> description; climates 0 and 1.
extern const std::map<Climate, std::map<Type, Desc>> Descriptions;
// climate -> tile id -> type; climates 0 and 1. Encoder tiles are not indexed.
extern const std::map<Climate, std::map<ID, Type>> Index;
// tile id -> mask, for the distiller (18) and the boss terminal (22).
extern const std::map<ID, Mask> Collision;

// The description of a type in a climate (the boss climate reads the base
// climate's); the empty description (tile 0, no flags, 0 by 0) when there is
// none, as for type 7.
Desc DescriptionOf(Climate c, Type t);
// The type a tile stands for in a climate (the boss climate reads the base
// climate's); none for tiles without one.
std::optional<Type> TypeOf(Climate c, ID tile);

// A door lock drawn uniformly from 0 (none) to 4 with the level generator.
Type RandLock();

}  // namespace trelo::structure::doodad
