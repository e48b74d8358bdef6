/*
 * Turns room type numbers into room blocks. GetRoomOfType is the dispatcher: it makes one uniform
 * draw, then sends 11 to 32 to the builders in singleRoomMap, numbers above 36 to GetLevelChunks,
 * and 33 to 35 to the large, normal and small picks. Each pick chooses a number from a weight
 * table with CumWeightedFromMap and sends it back through the dispatcher. GetLevelChunks builds
 * the multi-room chunks with their spreading rules and returns numbers up to 36 to the dispatcher,
 * so the two meet only across the 36 line.
 */
#include "trelo/structure/room/catalogue.h"

#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/kinds.h"
#include "vorn/alg/choose.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {

// Maps every number from 11 to 32 to a builder taking no arguments, so the dispatcher's lookup in
// that range always finds one.
const std::map<ID, RoomBuilder> singleRoomMap = {
    {PlacementRoomID, getPlacementRoom},
    {TRoomID, getTRoom},
    {LRoomID, getLRoom},
    {OpenRoomID, getOpenRoom},
    {GoodyRoomID, getGoodyRoom},
    {GoodyClosetRoomID, getGoodyClosetRoom},
    {EncoderRoomID, getEncoderRoom},
    {EncoderSquareRoomID, getEncoderSquare},
    {SupplyClosetRoomID, getSupplyCloset},
    {WarehouseRoomID, getWarehouse},
    {WindingRoomID, getWindingRoom},
    {ParallelRoomID, getParallelRoom},
    {DistillRoomID, getDistillRoom},
    {OiledTroughRoomID, getOiledTroughRoom},
    {ProvingFloorRoomID, getProvingFloor},
    {WaterFontRoomID, getWaterFontRoom},
    {SmelterRoomID, getSmelterRoom},
    {OilFlowRoomID, getOilFlowRoom},
    {EntranceRoomID, getEntranceRoom},
    {BossScreenRoomID, getBossScreenRoom},
    {ExitRoomID, getExitRoom},
    {TerminalRoomID, getTerminalRoom},
};

// Weights are relative and need not sum to 1. RandLargeRoomID and RandNormalRoomID name no single
// room: outside the boss climate they fall to the dispatcher's any-room default, which can pick
// large or normal again.
const Weights largeRoomPercents = {
    {WarehouseRoomID, 0.75}, {DistillRoomID, 0.5},   {OpenRoomID, 0.5},
    {SmelterRoomID, 0.25},   {RandLargeRoomID, 0.4},
};
// TroughGoodyChunkID is above 36, so a normal pick can return a two-room chunk instead of a single
// room.
const Weights normalRoomPercents = {
    {PlacementRoomID, 0.001},  {ParallelRoomID, 0.7}, {WindingRoomID, 0.6},
    {TroughGoodyChunkID, 0.6}, {TRoomID, 1.0},        {LRoomID, 1.0},
    {RandNormalRoomID, 1.0},
};
const Weights smallRoomPercents = {
    {SupplyClosetRoomID, 1.0},
    {EncoderRoomID, 0.3},
    {GoodyRoomID, 0.3},
};
const Weights utilitiesPercents = {
    {SupplyClosetRoomID, 1.0},
    {PlacementRoomID, 0.001},
};

// Keys come out in map order, by ascending ID, and the weights become suffix sums before the
// choice. The small table {15: 0.3, 17: 0.3, 19: 1.0} becomes {1.6, 1.3, 1.0}, and picks follow
// weight / total, 1.0 / 1.6 = 0.625 for the supply closet.
ID CumWeightedFromMap(const Weights& m) {
  std::vector<ID> keys;
  std::vector<double> remaining;
  keys.reserve(m.size());
  remaining.reserve(m.size());
  for (const auto& [k, w] : m) {
    keys.push_back(k);
    remaining.push_back(w);
  }
  // Runs i from size - 1 down to 1, adding each sum into the one before it; with one key the loop
  // does nothing.
  for (std::size_t i = remaining.size(); i-- > 1;) remaining[i - 1] += remaining[i];
  return keys[static_cast<std::size_t>(vorn::alg::CumWeightedChooseOne(remaining, Generator()))];
}

namespace {

// at() throws std::out_of_range for a number the table lacks.
Block single(ID rType) {
  return RoomBlock(singleRoomMap.at(rType)());
}

// Any room: large 0.3, normal 0.5, small 0.2, by the call's own draw r.
Block anyRoom(double r, Climate climate) {
  if (r < 0.3) return getLargeRoom(climate);
  if (r < 0.8) return getNormalRoom(climate);
  return getSmallRoom(climate);
}

}  // namespace

Block GetRoomOfType(ID rType, Climate climate) {
  // Drawn before any branch, so every call moves the stream on by exactly one, whatever it builds.
  // Only the warehouse-or-centerless case and the any-room default read r.
  const double r = Uniform();
  // Single rooms are checked first and take no climate, so asking for 26 gives the water font even
  // in the boss climate.
  if (rType >= PlacementRoomID && rType <= TerminalRoomID) return single(rType);
  if (rType > 36) return GetLevelChunks(rType, climate);
  if (rType == LargeRoomID) return getLargeRoom(climate);
  if (rType == NormalRoomID) return getNormalRoom(climate);
  if (rType == SmallRoomID) return getSmallRoom(climate);
  // Only numbers up to 10, and 36, get this far.
  if (climate == BossClimate) {
    if (rType == StartRoomID) return RoomBlock(getBossScreenRoom());
    // There is no return here, so after the log the call goes on to a random normal room.
    if (rType == EndRoomID) {
      vorn::dlog::Error("Boss level does not have an exit this should not have happened");
    }
    return RoomBlock(getRandNormalRoom());
  }
  switch (rType) {
    case StartRoomID:
      return RoomBlock(getEntranceRoom());
    case EndRoomID:
      return RoomBlock(getExitRoom());
    case UtilityRoomID:
      // Goes back through the dispatcher with the supply closet at 1.0 against 0.001 for the
      // placement room.
      return GetRoomOfType(CumWeightedFromMap(utilitiesPercents), climate);
    case WarehouseOrCenterlessRoomID:
      // Reuses the dispatcher's draw: r below 0.2 gives 20 percent warehouse and 80 percent
      // centerless.
      return RoomBlock(r < 0.2 ? getWarehouse() : getCenterless());
    case TOrLRoomID:
      return single(CumWeightedFromMap({{TRoomID, 0.05}, {LRoomID, 0.95}}));
    case WaterFontPickRoomID:
      return single(WaterFontRoomID);
    default:
      // Reached by 0, 3, 8, 9, 10 and 36, among others.
      return anyRoom(r, climate);
  }
}

Block getLargeRoom(Climate climate) {
  return GetRoomOfType(CumWeightedFromMap(largeRoomPercents), climate);
}

Block getNormalRoom(Climate climate) {
  return GetRoomOfType(CumWeightedFromMap(normalRoomPercents), climate);
}

Block getSmallRoom(Climate climate) {
  return GetRoomOfType(CumWeightedFromMap(smallRoomPercents), climate);
}

Block GetLevelChunks(ID rType, Climate climate) {
  if (rType <= 36) return GetRoomOfType(rType, climate);
  switch (rType) {
    case GoodyBlockChunkID:
      return getGoodyBlock(climate);
    case TroughGoodyChunkID:
      return getTroughGoody(climate);
    case StorageBlockChunkID:
      return getStorageBlock(climate);
    case EncodedBlockChunkID:
      return encodedBlock(climate);
    default:
      vorn::dlog::Error("Chunk not found ", rType);
      // Asking the dispatcher again with this number would come straight
      // back here; an any-room pick gives the level its block.
      return GetRoomOfType(RandomRoomID, climate);
  }
}

namespace {

// The members keep their own positions until separation; an empty mechanic means the default
// random spreading.
Block chunkBlock(std::vector<Block> members, ExplosionMechanic mechanic) {
  Block b;
  b.chunks = std::move(members);
  b.explosionMechanic = std::move(mechanic);
  return b;
}

}  // namespace

Block getGoodyBlock(Climate) {
  std::vector<Block> members;
  // The sides alternate 0, 1 so each odd room faces the even room before it once
  // HallwayExplosion(3, 4) puts it above, across the hallway.
  for (const std::int64_t side : {0, 1, 0, 1, 0, 1}) members.push_back(RoomBlock(goodyBase(side)));
  return chunkBlock(std::move(members), HallwayExplosion(3, 4));
}

Block getTroughGoody(Climate climate) {
  std::vector<Block> members;
  // These members come through the dispatcher, each costing a draw, where getGoodyBlock and
  // encodedBlock call builders directly.
  members.push_back(GetRoomOfType(GoodyClosetRoomID, climate));
  members.push_back(GetRoomOfType(OiledTroughRoomID, climate));
  // ydir -1 puts the second member below the first, 2 cells apart.
  return chunkBlock(std::move(members), ExplodeRoomsDirection(0, -1, 2));
}

Block getStorageBlock(Climate climate) {
  std::vector<Block> members;
  members.push_back(GetRoomOfType(GoodyClosetRoomID, climate));
  members.push_back(GetRoomOfType(ParallelRoomID, climate));
  return chunkBlock(std::move(members), ExplodeRoomsDirection(0, -1, 2));
}

Block encodedBlock(Climate) {
  std::vector<Block> members;
  members.push_back(RoomBlock(getEncoderSquare()));
  members.push_back(RoomBlock(getLockedDoubleLink()));
  // xdir 1 puts the locked double link to the right of the encoder square, 4 cells apart.
  return chunkBlock(std::move(members), ExplodeRoomsDirection(1, 0, 4));
}

}  // namespace trelo::structure::room
