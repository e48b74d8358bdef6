// The room catalogue: room type numbers, the dispatcher that turns a number
// into a room block for a climate, the weight tables of the large, normal,
// small and utility picks, and the level chunks (groups of rooms that stay
// together and spread by a rule of their own).
//
//   Block start = GetRoomOfType(StartRoomID, climate);
//   Block some = GetLevelChunks(NormalRoomID, climate);   // may be a chunk
//
// Every call of GetRoomOfType makes one uniform draw first, whatever it then
// builds; all draws come from level generation's generator (generation.h).
#pragma once

#include <map>

#include "trelo/structure/room/block.h"
#include "trelo/structure/tileids.h"

namespace trelo::structure::room {

inline constexpr ID RandomRoomID = 0;
inline constexpr ID StartRoomID = 1;
inline constexpr ID EndRoomID = 2;
inline constexpr ID UtilityRoomID = 4;
inline constexpr ID WarehouseOrCenterlessRoomID = 5;
inline constexpr ID TOrLRoomID = 6;
inline constexpr ID WaterFontPickRoomID = 7;
inline constexpr ID RandNormalRoomID = 8;
inline constexpr ID RandLargeRoomID = 9;
inline constexpr ID PlacementRoomID = 11;
inline constexpr ID TRoomID = 12;
inline constexpr ID LRoomID = 13;
inline constexpr ID OpenRoomID = 14;
inline constexpr ID GoodyRoomID = 15;
inline constexpr ID GoodyClosetRoomID = 16;
inline constexpr ID EncoderRoomID = 17;
inline constexpr ID EncoderSquareRoomID = 18;
inline constexpr ID SupplyClosetRoomID = 19;
inline constexpr ID WarehouseRoomID = 20;
inline constexpr ID WindingRoomID = 21;
inline constexpr ID ParallelRoomID = 22;
inline constexpr ID DistillRoomID = 23;
inline constexpr ID OiledTroughRoomID = 24;
inline constexpr ID ProvingFloorRoomID = 25;
inline constexpr ID WaterFontRoomID = 26;
inline constexpr ID SmelterRoomID = 27;
inline constexpr ID OilFlowRoomID = 28;
inline constexpr ID EntranceRoomID = 29;
inline constexpr ID BossScreenRoomID = 30;
inline constexpr ID ExitRoomID = 31;
inline constexpr ID TerminalRoomID = 32;
inline constexpr ID LargeRoomID = 33;
inline constexpr ID NormalRoomID = 34;
inline constexpr ID SmallRoomID = 35;
inline constexpr ID GoodyBlockChunkID = 37;
inline constexpr ID TroughGoodyChunkID = 38;
inline constexpr ID StorageBlockChunkID = 39;
inline constexpr ID EncodedBlockChunkID = 40;

// The room type of the debug level: the proving floor.
inline constexpr ID DEBUGTEST = ProvingFloorRoomID;

// A weight table: room type -> relative weight.
using Weights = std::map<ID, double>;

// The builders of the single rooms, 11 to 32.
using RoomBuilder = Room (*)();
extern const std::map<ID, RoomBuilder> singleRoomMap;

extern const Weights largeRoomPercents;
extern const Weights normalRoomPercents;
extern const Weights smallRoomPercents;
extern const Weights utilitiesPercents;

// A key of the table, picked with probability weight / total (one draw).
ID CumWeightedFromMap(const Weights& m);

// The room block of a room type in a climate: single rooms 11 to 32, chunks
// above 36, weighted picks for 4 and 33 to 35, the entrance and exit for 1
// and 2; every other number is an any-room pick (large 0.3, normal 0.5,
// small 0.2). In the boss climate 1 is the boss screen room and the other
// numbers up to 10 give a random normal room (2 logs an error first).
Block GetRoomOfType(ID rType, Climate climate);

Block getLargeRoom(Climate climate);
Block getNormalRoom(Climate climate);
Block getSmallRoom(Climate climate);

// The chunk of a chunk number (37 to 40); numbers up to 36 go to
// GetRoomOfType, and any other number logs "Chunk not found " and gives an
// any-room pick.
Block GetLevelChunks(ID rType, Climate climate);

// Six goody rooms facing each other across a hallway.
Block getGoodyBlock(Climate climate);
// A goody closet above an oiled trough.
Block getTroughGoody(Climate climate);
// A goody closet above a parallel room.
Block getStorageBlock(Climate climate);
// An encoder square left of a locked double link.
Block encodedBlock(Climate climate);

}  // namespace trelo::structure::room
