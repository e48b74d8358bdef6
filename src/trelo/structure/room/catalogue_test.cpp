// test-label: unit
#include "trelo/structure/room/catalogue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/kinds.h"
#include "trelo/structure/room/picture_test.h"
#include "trelo/structure/room/quiet_test.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {
namespace {

// A water font is recognised by its 20 by 13 grid and its single water producer.
bool isWaterFont(const Block& b) {
  return b.chunks.empty() && width(b.room) == 20 && height(b.room) == 13 &&
         b.room.Producers.size() == 1 && b.room.Producers[0].Product == tile::WaterTileID;
}
// The boss climate's filler: a doodaded random room of 7 to 15 cells a side.
bool isRandNormal(const Block& b) {
  const Room& r = b.room;
  return b.chunks.empty() && r.PatrolWeight == 15 && r.DoodadRects.size() == 1 &&
         r.DoodadRects[0].DoodadType == doodad::CrateDoodadType && r.DoodadRects[0].Count <= 2 &&
         width(r) >= 7 && width(r) <= 15 && height(r) >= 7 && height(r) <= 15;
}
// A level start with a 14 by 42 grid.
bool isBossScreen(const Block& b) {
  return b.chunks.empty() && b.room.LevelStart && width(b.room) == 14 && height(b.room) == 42;
}
// A level start with a non-empty outline.
bool isEntrance(const Block& b) {
  return b.chunks.empty() && b.room.LevelStart && !b.room.Outline.empty();
}
bool isExitRoom(const Block& b) {
  return b.chunks.empty() && b.room.LevelEnd;
}
// A block fresh from RoomBlock: no chunks or mechanic, and separation has not yet set its room
// count, position or size.
bool isSingle(const Block& b) {
  return b.chunks.empty() && b.NumberRooms == 0 && !b.explosionMechanic && b.X == 0 && b.W == 0;
}

using Catalogue = QuietTest;

TEST_F(Catalogue, SpecialNumbersPerClimate) {
  struct Case {
    ID id;
    Climate climate;
    bool (*is)(const Block&);
    const char* what;
  };
  // 26 is a single room, checked before the climate, so every climate gets the water font. 7
  // reaches the boss branch before its own case, so only the boss climate turns it into a random
  // normal room, like every other number up to 10 except 1.
  const Case cases[] = {
      {WaterFontRoomID, BaseClimate, isWaterFont, "water font"},
      {WaterFontRoomID, ForestClimate, isWaterFont, "water font"},
      {WaterFontRoomID, BossClimate, isWaterFont, "water font"},
      {WaterFontPickRoomID, BaseClimate, isWaterFont, "water font"},
      {WaterFontPickRoomID, ForestClimate, isWaterFont, "water font"},
      {WaterFontPickRoomID, BossClimate, isRandNormal, "random normal"},
      {StartRoomID, BaseClimate, isEntrance, "entrance"},
      {StartRoomID, ForestClimate, isEntrance, "entrance"},
      {StartRoomID, BossClimate, isBossScreen, "boss screen"},
      {EndRoomID, BaseClimate, isExitRoom, "exit"},
      {EndRoomID, ForestClimate, isExitRoom, "exit"},
      {EndRoomID, BossClimate, isRandNormal, "random normal"},
      {RandomRoomID, BossClimate, isRandNormal, "random normal"},
      {UtilityRoomID, BossClimate, isRandNormal, "random normal"},
      {WarehouseOrCenterlessRoomID, BossClimate, isRandNormal, "random normal"},
      {TOrLRoomID, BossClimate, isRandNormal, "random normal"},
      {RandNormalRoomID, BossClimate, isRandNormal, "random normal"},
      {RandLargeRoomID, BossClimate, isRandNormal, "random normal"},
  };
  for (std::int64_t seed = 1; seed <= 5; ++seed) {
    for (const Case& c : cases) {
      // Reseeded for each case, so a case's result depends only on the seed.
      SeedGeneration(seed);
      const Block b = GetRoomOfType(c.id, c.climate);
      EXPECT_TRUE(isSingle(b)) << c.id << " " << c.climate;
      EXPECT_TRUE(c.is(b)) << c.id << " in climate " << c.climate << " should be " << c.what;
    }
  }
}

TEST_F(Catalogue, BossLevelEndLogsOnce) {
  // Reads out the capture already running and sets logging to ERROR so the boss error prints, then
  // captures just this one call.
  testing::internal::GetCapturedStdout();
  vorn::dlog::SetDebugLevel(vorn::dlog::ERROR);
  testing::internal::CaptureStdout();
  SeedGeneration(7);
  const Block b = GetRoomOfType(EndRoomID, BossClimate);
  const std::string out = testing::internal::GetCapturedStdout();
  // Capturing starts again, leaving stdout captured as it was found.
  testing::internal::CaptureStdout();
  const std::string line = "Boss level does not have an exit this should not have happened";
  const auto first = out.find(line);
  ASSERT_NE(first, std::string::npos) << out;
  // A second search past the first match shows the message is logged once.
  EXPECT_EQ(out.find(line, first + 1), std::string::npos);
  // The call still gives a room: a random normal one that does not end the level.
  EXPECT_FALSE(b.room.LevelEnd);
}

// Single rooms and chunks do not depend on the climate: the same seed gives
// the same grids everywhere.
TEST_F(Catalogue, SingleRoomsAndChunksIgnoreTheClimate) {
  // Numbers 11 to 40 except 33 to 36. Reseeding with 11 for each climate means any
  // climate-dependent draw or builder would change the tiles.
  for (ID id = PlacementRoomID; id <= EncodedBlockChunkID; ++id) {
    if (id > TerminalRoomID && id < GoodyBlockChunkID) continue;
    std::vector<Room> firstRooms;
    for (Climate c = BaseClimate; c <= BossClimate; ++c) {
      SeedGeneration(11);
      Block b = GetRoomOfType(id, c);
      // Separation lays the chunks out so getRooms hands out one room per leaf.
      b.separateRoomBlock();
      const std::vector<Room> rooms = b.getRooms();
      if (c == BaseClimate) {
        firstRooms = rooms;
        continue;
      }
      ASSERT_EQ(rooms.size(), firstRooms.size()) << id;
      for (std::size_t i = 0; i < rooms.size(); ++i) {
        EXPECT_EQ(rooms[i].Tiles, firstRooms[i].Tiles) << id << " climate " << c;
      }
    }
  }
}

TEST_F(Catalogue, Chunks) {
  SeedGeneration(3);
  // 18 is below 36, so GetLevelChunks sends it to the dispatcher and a single room comes back.
  EXPECT_TRUE(isSingle(GetLevelChunks(EncoderSquareRoomID, BaseClimate)));

  const Block goody = GetLevelChunks(GoodyBlockChunkID, BaseClimate);
  ASSERT_EQ(goody.chunks.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    const Room& r = goody.chunks[i].room;
    ASSERT_EQ(r.Exit.size(), 1u);
    // Even rooms have their exit on row 0 and odd ones on row 6: the two sides of the hallway.
    EXPECT_EQ(r.Exit[0].Min.Y, i % 2 == 0 ? 0 : 6) << i;
    EXPECT_EQ(r.DoodadPoints.size(), 2u);
  }
  ASSERT_TRUE(goody.explosionMechanic);

  for (Climate c = BaseClimate; c <= BossClimate; ++c) {
    const Block trough = GetLevelChunks(TroughGoodyChunkID, c);
    ASSERT_EQ(trough.chunks.size(), 2u);
    EXPECT_EQ(width(trough.chunks[0].room), 5);
    EXPECT_EQ(trough.chunks[0].room.Exit.size(), 1u);
    EXPECT_EQ(width(trough.chunks[1].room), 9);
    EXPECT_EQ(trough.chunks[1].room.Exit.size(), 4u);
  }

  // 39 given to GetRoomOfType crosses to GetLevelChunks because it is above 36.
  const Block storage = GetRoomOfType(StorageBlockChunkID, ForestClimate);
  ASSERT_EQ(storage.chunks.size(), 2u);
  EXPECT_EQ(width(storage.chunks[1].room), 16);

  Block encoded = GetLevelChunks(EncodedBlockChunkID, BaseClimate);
  ASSERT_EQ(encoded.chunks.size(), 2u);
  EXPECT_EQ(encoded.chunks[0].room.DoodadPoints.count(doodad::EncoderLocation), 1u);
  EXPECT_EQ(encoded.chunks[1].room.PathNodes, (std::vector<Point>{{2, 5}}));
  // Side by side, 4 cells apart.
  encoded.separateRoomBlock();
  // Coalescing puts the first chunk at the 6-cell margin. The second follows the 9-cell encoder
  // square and the 4-cell gap: 6 + 9 + 4 = 19.
  EXPECT_EQ(encoded.chunks[0].X, 6);
  EXPECT_EQ(encoded.chunks[1].X, 6 + 9 + 4);
  EXPECT_EQ(encoded.NumberRooms, 2);
}

// A number above 40 names no chunk: it is logged and gives an any-room pick
// instead of sending the two dispatchers round in circles.
TEST_F(Catalogue, NumbersAbove40GiveAnAnyRoomPick) {
  testing::internal::GetCapturedStdout();
  vorn::dlog::SetDebugLevel(vorn::dlog::ERROR);
  for (const ID id : {41, 42, 100, 1000000}) {
    testing::internal::CaptureStdout();
    // Each number is its own seed; 1000000 shows the route holds far beyond 40.
    SeedGeneration(id);
    Block b = GetRoomOfType(id, BaseClimate);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Chunk not found  " + std::to_string(id)), std::string::npos) << out;
    b.separateRoomBlock();
    EXPECT_GE(b.NumberRooms, 1);
    // The any-room pick gives at least one room, and its first room has exits.
    EXPECT_FALSE(b.getRooms().at(0).Exit.empty());
  }
  testing::internal::CaptureStdout();
}

TEST_F(Catalogue, SmallPicksNeverGiveChunksNormalPicksSometimesDo) {
  bool normalChunk = false;
  for (std::int64_t seed = 1; seed <= 300; ++seed) {
    SeedGeneration(seed);
    // The small weights name only single rooms (15, 17, 19), so a small pick is never a chunk. A
    // normal pick reaches a chunk only through the trough goody, which has two members.
    EXPECT_TRUE(GetRoomOfType(SmallRoomID, BaseClimate).chunks.empty());
    const Block n = GetRoomOfType(NormalRoomID, BaseClimate);
    if (!n.chunks.empty()) {
      normalChunk = true;
      EXPECT_EQ(n.chunks.size(), 2u);
    }
  }
  EXPECT_TRUE(normalChunk);
}

// The dispatcher draws once on every call, even for a room that draws
// nothing itself: the oiled trough leaves the stream one draw further on.
TEST_F(Catalogue, OneDrawPerCall) {
  SeedGeneration(8);
  // The second draw after seeding with 8 is kept for comparison.
  Uniform();
  const double second = Uniform();
  SeedGeneration(8);
  // The dispatcher's draw is the first one. The oiled trough draws nothing, so the next Uniform
  // must return the kept second draw.
  const Block b = GetRoomOfType(OiledTroughRoomID, ForestClimate);
  EXPECT_EQ(b.room.Producers.size(), 1u);
  EXPECT_EQ(Uniform(), second);
}

TEST_F(Catalogue, CumWeightedFromMapOfOneKey) {
  SeedGeneration(1);
  // With one key there are no sums to fold, and the pick is always that key.
  for (int i = 0; i < 50; ++i) EXPECT_EQ(CumWeightedFromMap({{23, 0.4}}), 23);
}

// Shares over 20,000 calls at a fixed seed.
TEST_F(Catalogue, Distributions) {
  constexpr int calls = 20000;
  SeedGeneration(2024);
  std::map<ID, int> small;
  for (int i = 0; i < calls; ++i) ++small[CumWeightedFromMap(smallRoomPercents)];
  // The small weights total 1.6: 1.0 / 1.6 = 0.625 and 0.3 / 1.6 = 0.1875.
  EXPECT_NEAR(small[SupplyClosetRoomID] / double(calls), 0.625, 0.01);
  EXPECT_NEAR(small[EncoderRoomID] / double(calls), 0.1875, 0.01);
  EXPECT_NEAR(small[GoodyRoomID] / double(calls), 0.1875, 0.01);

  std::map<std::size_t, int> winding;
  // The winding room has 2 exits about two times in three and 3 otherwise, never another count.
  for (int i = 0; i < calls; ++i) ++winding[getWindingRoom().Exit.size()];
  EXPECT_EQ(winding.size(), 2u);
  EXPECT_NEAR(winding[2] / double(calls), 2.0 / 3.0, 0.01);
  EXPECT_NEAR(winding[3] / double(calls), 1.0 / 3.0, 0.01);

  int narrow = 0;
  for (int i = 0; i < calls; ++i) {
    const Room r = getSupplyCloset();
    // Supply closets come in two shapes: 8 by 14 about a third of the time, otherwise 14 by 8.
    if (width(r) == 8) {
      EXPECT_EQ(height(r), 14);
      ++narrow;
    } else {
      EXPECT_EQ(width(r), 14);
      EXPECT_EQ(height(r), 8);
    }
  }
  EXPECT_NEAR(narrow / double(calls), 0.33, 0.01);
}

}  // namespace
}  // namespace trelo::structure::room
