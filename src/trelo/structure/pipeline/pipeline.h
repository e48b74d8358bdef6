// Whole levels: the pipeline that turns a mix of room types into a finished,
// drawn level, the level types that build those mixes, and the level-select
// hub. This is what the game's scenes call.
//
// The game-level scene, on its start task:
//
//   auto [mix, lv, weights] = pipeline::Info(levelType, zonesCleared, size, climate, keycard);
//   player->SetPos(structure::PlayerStartX, structure::PlayerStartY);   // pixels
//   // enemies: path::RandomCtNodes / path::RandomNodes draw patrol points by
//   // the routes' cumulative weights; fleeing ones use path::RandomSupply.
//   // lv[level::ObjectLayer][x][y] ... the scene places liquids there later.
//
// Info seeds level generation's stream from the process-wide generator, then
// runs Generate. Generate may also be called directly with a mix, after
// structure::SeedGeneration(seed) for a fixed level. When either returns:
//   - the level's four layers hold every tile, positioned and drawn (ground
//     tiles on the floor level, the rest on the world level at layer
//     16y + 16L + 16); walls, doors, the exit zone (label 1) and doodad
//     entities are in the world tree; the effect overlay is drawn on level 1;
//   - PathWeights is the [x][y] grid of path costs for the enemies' A*;
//   - structure::PlayerStartX/Y hold the player's start in pixels;
//   - path::LevelNodes holds every patrol node (tiles), path::NodeIndexes one
//     row per room {index of the room's last node, patrol weight} (a route's
//     nodes run after the previous row's index up to its own), and
//     path::NodeCumWeights the cumulative route weights; path::SupplyNodes
//     holds the supply stations that the spawners made.
//
// The level-select scene, on its start task:
//
//   for (truck : trucks) truck.info = pipeline::SelectInfo(type, zonesCleared, totalZones);
//   pipeline::GenerateLevelSelectRoom(tile::ForestClimate);   // draws the hub
//   player->SetPos(300, 320);
//
// Every draw of Generate comes from level generation's own stream
// (generation.h), so a seed gives the same level whatever other tasks draw;
// SelectInfo and the level names draw from the process-wide generator.
// Everything here runs on the calling task; the node pools are filled
// without their lock before any enemy reads them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "trelo/effects/pickup.h"
#include "trelo/structure/doodad/doodad.h"
#include "trelo/structure/level/tiles.h"
#include "trelo/structure/room/block.h"
#include "trelo/structure/room/room.h"
#include "vorn/alg/intgeom/intgeom.h"
#include "vorn/render/sprite.h"

namespace trelo::structure::pipeline {

using level::IntGrid;
using level::TileLevel;

// Room type -> how many rooms or chunks of it.
using RoomMix = std::map<room::ID, std::int64_t>;

// Level types.
inline constexpr std::int64_t StandardLevelType = 1;
inline constexpr std::int64_t LargeLevelType = 2;
inline constexpr std::int64_t CellarLevelType = 3;
inline constexpr std::int64_t GuardsOnlyLevelType = 4;
inline constexpr std::int64_t LoneRoombaLevelType = 5;
inline constexpr std::int64_t OrbSwarmLevelType = 6;
inline constexpr std::int64_t ThreeRoomLevelType = 7;
inline constexpr std::int64_t LoneEnemyLevelType = 8;
inline constexpr std::int64_t LoneEnemyAltLevelType = 9;
inline constexpr std::int64_t WaterFontLevelType = 10;
inline constexpr std::int64_t GoodyBlockLevelType = 11;
inline constexpr std::int64_t DebugTestLevelType = 13;

// A generated level and what the scene and the tests read of it.
struct Generated {
  TileLevel Level;
  IntGrid PathWeights;
  // The rooms as laid out (room 0 the start room, with any emergency exits).
  std::vector<room::Room> Rooms;
  // The level's pickups, at their pixel positions.
  std::vector<std::shared_ptr<effects::Pickup>> Goodies;
  // Encoder type -> 1 for a locked room, 2 for the exit.
  std::map<doodad::Type, std::int64_t> EncodersNeeded;
  // Encoders of the exit's colour that were asked for (0 without exit).
  std::int64_t ExitEncoderCount = 0;
  // The exit room's lock as drawn (-1 without exit room).
  doodad::Type ExitLock = -1;
  // The types of every encoder the second stage asked to hang, in spots and
  // level-wide (an unlocked exit's entries of type 7 included).
  std::vector<doodad::Type> PlannedEncoders;
};

// Builds a level from the mix: climate 0 base, 1 forest, 2 boss; difficulty
// the zones cleared; playerKeycard 0 none or 1 to 4; sizeR the rooms the
// caller expects (0: 5). The mix's entries 1 and 2, when present, hold 0
// afterwards. Needs the tile catalogue (tile::InitTiles) and a mix with a
// start room; the end room, when asked for, is laid out last.
Generated Generate(Climate climate, std::int64_t difficulty, doodad::Type playerKeycard,
                   std::int64_t sizeR, RoomMix& desiredRooms);

// The blocks of the mix in their final order (start first, end last), as
// Generate makes them before separation. Exposed for tests.
std::vector<room::Block> orderedBlocks(Climate climate, std::int64_t sizeR, RoomMix& desiredRooms);

// The encoders of the second stage. encodersNeededMap gives, per encoder
// type, 1 for a locked room (two encoders) or 2 for the exit (rooms / 4 of
// them, at least 2). Each encoder spot (level tiles), in order, takes the type
// from the end of that list, or a random colour (8 to 11) once it is empty;
// the types left over get a rectangle over the whole width by height level.
// Every rectangle holds one encoder hung on a wall.
struct EncoderOverlays {
  std::vector<doodad::Rect> InSpots;    // one per spot, in the spots' order
  std::vector<doodad::Rect> LevelWide;  // the encoders without a spot
  std::int64_t ExitEncoderCount = 0;    // 0 without an exit entry
};
EncoderOverlays PlanEncoders(const std::map<doodad::Type, std::int64_t>& encodersNeededMap,
                             std::int64_t rooms,
                             const std::vector<vorn::alg::intgeom::Point>& spots,
                             std::int64_t width, std::int64_t height);

// Takes the solid, indestructible doodads off the routes between consecutive
// first patrol nodes (each route the A* path over pathWeights): a one-cell
// doodad on a route point goes; a larger one whose own cell (its bottom-left)
// lies on the route loses the cells of its solidity mask. Fake parts on a
// route are left alone, and so are boss terminals. Cleared cells get path
// weight 0.
void ClearRoutes(TileLevel& lv, Climate climate, IntGrid& pathWeights,
                 const std::vector<vorn::alg::intgeom::Point>& firstNodes);

// The exit of an exit room placed in the level: its zone (label 1, as wide
// as the room, (rows / 2) * 16 / 3 pixels high) filed in the world tree and
// its door sprites drawn above the room's top wall, every second column from
// the room's second; the middle two columns show the middle frame and, for
// an odd width, the last door is cut to its left half. Returns the doors.
std::vector<std::shared_ptr<vorn::render::Sprite>> MarkExit(const room::Room& r);

// What Info builds and returns.
struct LevelResult {
  RoomMix Mix;
  TileLevel Level;
  IntGrid PathWeights;
};

// The room mix of a level type in a climate and the size Generate is given.
std::pair<RoomMix, std::int64_t> levelMix(std::int64_t levelType, std::int64_t size,
                                          Climate climate);

// Builds the mix of the level type (the boss climate has its own), seeds
// level generation from the process-wide generator and generates the level.
LevelResult Info(std::int64_t levelType, std::int64_t difficulty, std::int64_t size,
                 Climate climate, doodad::Type playerKeycard);

// What a truck's level will be like.
struct SelectResult {
  std::int64_t EnemyCount = 0;
  // Weights of guard, trashcan, roomba, orb.
  std::array<double, 4> EnemyMix{};
  // The pickup bonus code (1 to 34) granted on completion.
  std::int64_t Airdrop = 0;
  std::int64_t Size = 0;
  std::string Name;
};

// Draws, in order, the size, the airdrop and the name's two words.
// totalZones is not used.
SelectResult SelectInfo(std::int64_t levelType, std::int64_t zonesCleared, std::int64_t totalZones);

// The hub: the level-select room stamped 12 rows down in a 24 by 28 level,
// walled, floors varied and drawn. Returns the level it drew (the scene need
// not keep it).
TileLevel GenerateLevelSelectRoom(Climate climate);

}  // namespace trelo::structure::pipeline
