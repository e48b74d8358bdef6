// test-label: unit
#include "trelo/structure/pipeline/pipeline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "trelo/structure/pipeline/finishable_test.h"
#include "trelo/structure/pipeline/fixture_test.h"
#include "trelo/structure/room/block.h"
#include "trelo/structure/room/catalogue.h"
#include "trelo/structure/room/kinds.h"
#include "trelo/text/names.h"
#include "trelo/tile/kinds.h"
#include "vorn/alg/random.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/loader.h"

namespace trelo::structure::pipeline {
namespace {

// Whether the left 16 columns of two door pictures match.
bool sameTopLeft(const vorn::render::Image& a, const vorn::render::Image& b) {
  for (std::int64_t y = 0; y < 64; ++y) {
    for (std::int64_t x = 0; x < 16; ++x) {
      if (a.RGBAAt(a.Bounds().MinX + x, a.Bounds().MinY + y) !=
          b.RGBAAt(b.Bounds().MinX + x, b.Bounds().MinY + y)) {
        return false;
      }
    }
  }
  return true;
}

TileLevel newLevelForZones() {
  return level::NewLevel<tile::Tile>(40, 40, [] { return std::make_shared<tile::Basic>(); });
}

std::int64_t occurrences(const std::string& text, const std::string& what) {
  std::int64_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST_F(PipelineTest, BlocksStartFirstEndLast) {
  struct Case {
    std::int64_t sizeR;
    RoomMix mix;
    std::size_t blocks;
    bool mismatch;
  };
  const std::vector<Case> cases = {
      {6, {{1, 1}, {2, 1}, {17, 1}, {0, 3}}, 6, false},
      {0, {{1, 1}, {2, 1}, {17, 1}, {0, 3}}, 6, true},  // 0 reads as 5
      {4, {{1, 1}, {2, 1}, {0, 2}}, 4, false},
      {3, {{1, 1}, {2, 1}, {0, 1}}, 3, false},
      // The picks 4 to 9 count one room each (they never ended before).
      {4, {{1, 1}, {2, 1}, {4, 2}}, 4, false},
      {4, {{1, 1}, {2, 1}, {7, 2}}, 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blocks);
    RoomMix mix = c.mix;
    ::testing::internal::CaptureStdout();
    const auto blocks = orderedBlocks(BaseClimate, c.sizeR, mix);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(blocks.size(), c.blocks);
    EXPECT_TRUE(blocks.front().room.LevelStart);
    EXPECT_TRUE(blocks.back().room.LevelEnd);
    for (std::size_t i = 1; i + 1 < blocks.size(); ++i) EXPECT_FALSE(blocks[i].room.LevelEnd);
    EXPECT_EQ(mix.at(1), 0);
    EXPECT_EQ(mix.at(2), 0);
    EXPECT_EQ(occurrences(out, "J is "), std::max<std::int64_t>(0, c.blocks - 3));
    EXPECT_EQ(occurrences(out, "Mismatch in number of rooms"), c.mismatch ? 1 : 0);
    if (c.mismatch) {
      EXPECT_NE(out.find("given. 6 5"), std::string::npos) << out;
    }
  }
}

// Every j drawn lies in 2 .. k - 1: the start stays first and the end last
// over many seeds and sizes.
TEST_F(PipelineTest, OrderingKeepsTheEnds) {
  for (std::int64_t seed = 0; seed < 40; ++seed) {
    SeedGeneration(seed);
    RoomMix mix = {{1, 1}, {2, 1}, {17, 1}, {0, 2 + seed % 6}};
    ::testing::internal::CaptureStdout();
    const auto blocks = orderedBlocks(ForestClimate, 0, mix);
    const std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(blocks.front().room.LevelStart);
    ASSERT_TRUE(blocks.back().room.LevelEnd);
    for (auto p = out.find("J is "); p != std::string::npos; p = out.find("J is ", p + 1)) {
      const std::int64_t j = std::atoll(out.c_str() + p + 6);
      EXPECT_GE(j, 2);
      EXPECT_LE(j, static_cast<std::int64_t>(blocks.size()) - 2);
    }
  }
}

// A small sweep in the default suite: two seeds per level type and climate;
// sweep_test.cpp runs the full one.
TEST_F(PipelineTest, LevelsHoldTheirInvariants) {
  Measured m;
  for (Climate climate : {BaseClimate, ForestClimate, BossClimate}) {
    for (std::int64_t type : {1, 2, 3}) {
      for (std::int64_t seed = 0; seed < 2; ++seed) {
        freshScene();
        SeedGeneration(1000 * type + 10 * climate + seed);
        const std::int64_t difficulty = (seed * 5 + type) % 13;
        const doodad::Type keycard = seed % 5;
        auto [mix, size] = levelMix(type, 6 + seed, climate);
        const Generated g = Generate(climate, difficulty, keycard, size, mix);
        checkLevel(g, climate, keycard, m,
                   "type " + std::to_string(type) + " climate " + std::to_string(climate) +
                       " seed " + std::to_string(seed));
      }
    }
  }
}

// Campaign levels that once could not be finished, each with the rule it
// broke; the slow sweep (sweep_test.cpp) walks many more.
TEST_F(PipelineTest, FormerlyBrokenLevelsCanBeFinished) {
  struct Case {
    CampaignLevel level;
    std::string broke;
  };
  const std::vector<Case> cases = {
      // The locked exit room was the only way from the start to every
      // encoder of its colour.
      {{1, StandardLevelType, 192}, "exit not reached"},
      {{2, StandardLevelType, 203}, "exit not reached"},
      // A forest lane opened the exit room's wall beside its locked doors.
      {{2, LargeLevelType, 205}, "exit without its colour"},
      {{2, LargeLevelType, 269}, "exit without its colour"},
      // Wall boxes over a corridor, wall pieces without a box.
      {{2, StandardLevelType, 85}, "box over floor, walked out"},
      {{2, StandardLevelType, 87}, "wall without box, walked out"},
      {{2, LargeLevelType, 135}, "wall without box"},
      // A later wall-hung doodad replaced an encoder, a supply station.
      {{0, StandardLevelType, 1}, "encoder lost"},
      {{0, CellarLevelType, 24}, "supply lost"},
  };
  for (const Case& c : cases) {
    freshScene();
    const Generated g = c.level.generate();
    std::string faults;
    for (const auto& f : finishableFaults(g, c.level.climate(), c.level.keycard())) {
      faults += "\n  " + f;
    }
    EXPECT_EQ(faults, "") << c.level.name() << " (once: " << c.broke << ")";
  }
}

// Where the exit cannot be reached, its encoder is hung where the start
// reaches it: the level that once broke says so, and a level that could be
// won all along is built without that step (and without its draws).
TEST_F(PipelineTest, ExitEncoderHungOnlyWhereNeeded) {
  const auto built = [this](const CampaignLevel& c) {
    freshScene();
    const auto level = vorn::dlog::CurrentLevel();
    vorn::dlog::SetDebugLevel(vorn::dlog::INFO);
    vorn::dlog::SetFilter("Exit ");
    ::testing::internal::CaptureStdout();
    const Generated g = c.generate();
    const std::string out = ::testing::internal::GetCapturedStdout();
    vorn::dlog::SetFilter("");
    vorn::dlog::SetDebugLevel(level);
    return std::pair{out, g.PlannedEncoders};
  };
  const auto [hung, hungPlan] = built({1, StandardLevelType, 192});
  EXPECT_EQ(occurrences(hung, "Exit encoder hung where the start reaches it"), 1) << hung;
  const auto [plain, plainPlan] = built({1, StandardLevelType, 193});
  EXPECT_EQ(occurrences(plain, "Exit encoder"), 0) << plain;
  EXPECT_EQ(occurrences(plain, "Exit unlocked"), 0) << plain;
}

// Doodad removal says what it does: a verbose "XY" line for every cell of
// every room and the row above it (with the size of the room's removal
// set), and, in rooms with such a set, "try" for every object tile, "Lie"
// for every one removed, "Shy" and "Cry" likewise for the wall-hung layer.
TEST_F(PipelineTest, DoodadRemovalLogLines) {
  SeedGeneration(5);
  RoomMix mix = {{1, 1}, {2, 1}, {17, 1}, {0, 2}};
  const auto level = vorn::dlog::CurrentLevel();
  vorn::dlog::SetDebugLevel(vorn::dlog::VERBOSE);
  vorn::dlog::SetFilter("pipeline");
  ::testing::internal::CaptureStdout();
  const Generated g = Generate(BaseClimate, 1, 0, 5, mix);
  const std::string out = ::testing::internal::GetCapturedStdout();
  vorn::dlog::SetFilter("");
  vorn::dlog::SetDebugLevel(level);

  std::int64_t cells = 0;
  const room::Room* exitRoom = nullptr;
  for (const auto& r : g.Rooms) {
    cells += cols(r) * (rowsOf(r) + 1);
    if (r.LevelEnd) exitRoom = &r;
  }
  EXPECT_EQ(occurrences(out, " XY "), cells);
  ASSERT_NE(exitRoom, nullptr);
  // Only the exit room removes (its crates): "1 XY" on its cells.
  const std::string first = "  1 XY " + std::to_string(exitRoom->Point.X) + " " +
                            std::to_string(exitRoom->Point.Y - 1) + " \n";
  EXPECT_EQ(occurrences(out, first), 1) << first;
  EXPECT_EQ(occurrences(out, "  1 XY "), cols(*exitRoom) * (rowsOf(*exitRoom) + 1));
  const std::int64_t lie = occurrences(out, "  Lie \n");
  EXPECT_GT(lie, 0);
  // What stays in the exit room's object layer was tried too: its doors.
  std::int64_t doors = 0, hung = 0;
  for (std::int64_t x = exitRoom->Point.X; x < exitRoom->Point.X + cols(*exitRoom); ++x) {
    for (std::int64_t y = exitRoom->Point.Y - 1; y < exitRoom->Point.Y + rowsOf(*exitRoom); ++y) {
      doors += dynamic_cast<tile::DoorTile*>(g.Level[1][at(x)][at(y)].get()) != nullptr;
      hung += g.Level[3][at(x)][at(y)] != nullptr;
    }
  }
  EXPECT_EQ(doors, 4);
  EXPECT_EQ(occurrences(out, "  try \n"), lie + doors);
  EXPECT_EQ(occurrences(out, "  Shy \n"), hung);
  EXPECT_EQ(occurrences(out, "  Cry \n"), 0);
}

// Route clearing keeps boss terminals: every boss level keeps the four it
// placed (about half lost one or more to the patrol routes).
TEST_F(PipelineTest, BossLevelsKeepFourTerminals) {
  for (std::int64_t seed = 0; seed < 4; ++seed) {
    freshScene();
    SeedGeneration(seed);
    auto [mix, size] = levelMix(StandardLevelType, 6, BossClimate);
    const Generated g = Generate(BossClimate, 0, 0, size, mix);
    std::int64_t terminals = 0;
    for (const auto& col : g.Level[1]) {
      for (const auto& t : col) terminals += t != nullptr && t->Id() == tile::BossTerminalTileID;
    }
    EXPECT_EQ(terminals, 4) << "seed " << seed;
  }
}

// The wall boxes of a generated level: the spaces of the world tree with
// the wall label that are not a tile's own.
std::vector<vorn::collision::SpacePtr> wallBoxesOfGenerated(const TileLevel& lv) {
  std::set<const vorn::collision::Space*> tileSpaces;
  for (std::size_t l = 0; l < level::LayerCount; ++l) {
    for (const auto& column : lv[l]) {
      for (const auto& t : column) {
        if (auto* c = dynamic_cast<tile::Collision*>(t.get())) {
          if (const auto space = c->GetSpace()) tileSpaces.insert(space.get());
        }
      }
    }
  }
  std::vector<vorn::collision::SpacePtr> out;
  for (const auto& s : spacesLabelled(class_::WallLabel, lv)) {
    if (!tileSpaces.contains(s.get()) && s->GetCID() == 0) out.push_back(s);
  }
  return out;
}

// Levels as the game-level scene makes them, whose wall boxes once lay over
// open ground (grates, floor) and left wall pieces without collision: now
// every box lies on wall pieces and every wall piece under a box.
TEST_F(PipelineTest, WallBoxesLieOnWallPiecesAndCoverThemAll) {
  struct Case {
    std::int64_t type;
    Climate climate;
    std::int64_t difficulty, size;
    doodad::Type keycard;
    std::int64_t seed;
  };
  const std::vector<Case> cases = {
      {StandardLevelType, ForestClimate, 2, 8, 0, 85},   // over a grate, a wall left bare
      {StandardLevelType, ForestClimate, 2, 8, 0, 100},  // three boxes over floor
      {LargeLevelType, ForestClimate, 2, 10, 0, 135},    // one wall piece left bare
      {LargeLevelType, ForestClimate, 2, 10, 3, 178},    // over floor and past the wall
      {LargeLevelType, ForestClimate, 2, 10, 4, 464},    // five boxes over floor
      {LargeLevelType, BaseClimate, 1, 8, 2, 1412},      // not the forest only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " climate " + std::to_string(c.climate) +
                 " seed " + std::to_string(c.seed));
    freshScene();
    vorn::alg::Seed(c.seed);
    auto [mix, size] = levelMix(c.type, c.size, c.climate);
    StartGeneration();
    const Generated g = Generate(c.climate, c.difficulty, c.keycard, size, mix);
    const TileLevel& lv = g.Level;
    const auto wallPiece = [&](std::int64_t x, std::int64_t y) {
      const tile::ID id = tile::Id(lv[0][at(x)][at(y)]);
      return (id >= tile::WallPieceTileIDs && id <= tile::LastWallPieceTileID) ||
             (id >= tile::CrawlWallPieceTileIDs && id <= tile::LastCrawlWallPieceTileID);
    };
    const auto W = static_cast<std::int64_t>(lv[0].size());
    const auto H = static_cast<std::int64_t>(lv[0][0].size());
    std::vector<std::vector<bool>> covered(at(W), std::vector<bool>(at(H), false));
    std::int64_t offWalls = 0, bare = 0;
    for (const auto& s : wallBoxesOfGenerated(lv)) {
      const auto loc = s->Location();
      for (auto x = static_cast<std::int64_t>(loc->p.x) / 16; x * 16 < loc->q.x; ++x) {
        for (auto y = static_cast<std::int64_t>(loc->p.y) / 16; y * 16 < loc->q.y; ++y) {
          ASSERT_TRUE(lv.InBounds(x, y)) << s->String();
          covered[at(x)][at(y)] = true;
          if (!wallPiece(x, y) && ++offWalls <= 3) {
            ADD_FAILURE() << "box " << s->String() << " over " << x << "," << y << " (id "
                          << tile::Id(lv[0][at(x)][at(y)]) << ")";
          }
        }
      }
    }
    for (std::int64_t x = 0; x < W; ++x) {
      for (std::int64_t y = 0; y < H; ++y) {
        if (wallPiece(x, y) && !covered[at(x)][at(y)] && ++bare <= 3) {
          ADD_FAILURE() << "wall piece at " << x << "," << y << " without a box";
        }
      }
    }
    EXPECT_EQ(offWalls, 0);
    EXPECT_EQ(bare, 0);
  }
}

std::uint64_t digestOf(std::int64_t seed) {
  SeedGeneration(seed);
  RoomMix mix = {{1, 1}, {2, 1}, {17, 1}, {0, 4}};
  return levelDigest(Generate(ForestClimate, 2, 0, 7, mix));
}

// Prints the digest of the seed named by the environment, for the
// two-process check below; skipped otherwise.
TEST_F(PipelineTest, DigestChild) {
  const char* seed = std::getenv("TRELO_PIPELINE_DIGEST_SEED");
  if (seed == nullptr) GTEST_SKIP() << "run by SameSeedSameLevel";
  std::printf("DIGEST:%016llx\n", static_cast<unsigned long long>(digestOf(std::atoll(seed))));
}

TEST_F(PipelineTest, SameSeedSameLevel) {
  const std::uint64_t first = digestOf(41);
  freshScene();
  // Other tasks' draws from the process-wide generator change nothing.
  vorn::alg::Seed(999);
  EXPECT_EQ(digestOf(41), first);
  freshScene();
  EXPECT_NE(digestOf(42), first);

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string cmd = "TRELO_PIPELINE_DIGEST_SEED=41 '" + self +
                          "' --gtest_filter=PipelineTest.DigestChild 2>/dev/null";
  FILE* child = popen(cmd.c_str(), "r");
  ASSERT_NE(child, nullptr);
  std::string out;
  char buf[4096];
  while (std::fgets(buf, sizeof buf, child) != nullptr) out += buf;
  EXPECT_EQ(pclose(child), 0);
  char want[32];
  std::snprintf(want, sizeof want, "DIGEST:%016llx", static_cast<unsigned long long>(first));
  EXPECT_NE(out.find(want), std::string::npos)
      << out.substr(out.size() > 2000 ? out.size() - 2000 : 0);
}

// A level repeats from its generation seed alone, however many draws the
// game's other tasks take from the process-wide generator meanwhile. Each
// level is generated twice from one seed, the process-wide generator seeded
// and drawn differently before each. Cellars (a campaign's first levels)
// often have more encoder spots than encoders needed, and draw the spare
// spots' colours.
TEST_F(PipelineTest, LevelRepeatsFromItsGenerationSeedWhateverOtherTasksDraw) {
  const auto digest = [](std::int64_t seed, std::int64_t otherDraws) {
    freshScene();
    vorn::alg::Seed(seed + otherDraws);
    for (std::int64_t i = 0; i < otherDraws; ++i) (void)vorn::alg::Below(1000);
    SeedGeneration(seed);
    auto [mix, size] = levelMix(CellarLevelType, 6, BaseClimate);
    return levelDigest(Generate(BaseClimate, 0, 0, size, mix));
  };
  for (std::int64_t seed = 0; seed < 10; ++seed) {
    EXPECT_EQ(digest(seed, 1), digest(seed, 2)) << "seed " << seed;
  }
}

// The start room is stamped twice, so its tiles' weights count twice: a door
// of the start room weighs 2 x 5 plus whatever the level adds there.
TEST_F(PipelineTest, StartRoomWeightsCountTwice) {
  SeedGeneration(3);
  RoomMix mix = {{1, 1}, {2, 1}, {17, 1}, {0, 2}};
  const Generated g = Generate(BaseClimate, 1, 0, 5, mix);
  const room::Room& start = g.Rooms[0];
  std::int64_t doors = 0;
  for (std::size_t x = 0; x < start.Tiles[1].size(); ++x) {
    for (std::size_t y = 0; y < start.Tiles[1][x].size(); ++y) {
      const tile::ID id = start.Tiles[1][x][y];
      if (id < 2 || id > 4) continue;
      ++doors;
      EXPECT_GE(g.PathWeights[at(start.Point.X) + x][at(start.Point.Y) + y], 10);
    }
  }
  EXPECT_GT(doors, 0);
}

// The exit zone is (rows / 2) * 16 / 3 pixels high and as wide as the room.
TEST_F(PipelineTest, ExitZoneSize) {
  SeedGeneration(5);
  RoomMix mix = {{1, 1}, {2, 1}, {17, 1}, {0, 2}};
  const Generated g = Generate(BaseClimate, 1, 0, 5, mix);
  const auto zones = spacesLabelled(class_::LevelExitLabel, g.Level);
  ASSERT_EQ(zones.size(), 1u);
  const room::Room& exit = g.Rooms.back();
  ASSERT_TRUE(exit.LevelEnd);
  const auto loc = zones[0]->Location();
  EXPECT_DOUBLE_EQ(loc->q.x - loc->p.x, 16.0 * cols(exit));
  EXPECT_DOUBLE_EQ(loc->q.y - loc->p.y, static_cast<double>((rowsOf(exit) / 2) * 16) / 3.0);
}

TEST_F(PipelineTest, EndDoors) {
  struct Case {
    std::int64_t w;
    std::vector<std::int64_t> columns;  // door columns from the room's X
    std::int64_t middle;                // the column with the middle frame
    bool cut;                           // the last door cut to its left half
  };
  const std::vector<Case> cases = {{8, {1, 3, 5}, 3, false}, {9, {1, 3, 5, 7}, 3, true}};
  const auto middleFrame = vorn::render::GetSheet("32x64/enddoors.png").At(0, 0)->GetRGBA();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.w);
    room::Room r;
    r.Tiles = room::emptyTiles(c.w, 10);
    r.Point = {20, 30};
    const auto doors = MarkExit(r);
    ASSERT_EQ(doors.size(), c.columns.size());
    for (std::size_t i = 0; i < doors.size(); ++i) {
      EXPECT_DOUBLE_EQ(doors[i]->GetX(), 16.0 * (20 + c.columns[i]));
      EXPECT_DOUBLE_EQ(doors[i]->GetY(), 16.0 * 28);
      EXPECT_EQ(doors[i]->GetLayer(), 16 * 30 + 96);
      EXPECT_EQ(sameTopLeft(*doors[i]->GetRGBA(), *middleFrame), c.columns[i] == c.middle) << i;
      const bool last = i + 1 == doors.size();
      EXPECT_EQ(doors[i]->GetRGBA()->Bounds().Dx(), last && c.cut ? 16 : 32);
    }
  }
  // Both rooms were 10 rows high: zones 5 * 16 / 3 pixels high.
  const auto zones = spacesLabelled(class_::LevelExitLabel, newLevelForZones());
  ASSERT_EQ(zones.size(), 2u);
  for (const auto& z : zones) {
    EXPECT_NEAR(z->Location()->q.y - z->Location()->p.y, 26.67, 0.01);
  }
}

// The wall-hung encoders whose use cell (the cell below) lies in the exit
// room without being one of the rooms' encoder spots: encoders placed over
// the whole level that ended up behind the exit's locked door.
std::vector<path::Point> levelWideEncodersInTheExitRoom(const Generated& g,
                                                        std::int64_t& levelWide) {
  std::set<std::pair<std::int64_t, std::int64_t>> spots;
  const room::Room* exitRoom = nullptr;
  for (const auto& r : g.Rooms) {
    if (r.LevelEnd) exitRoom = &r;
    if (auto it = r.DoodadPoints.find(doodad::EncoderLocation); it != r.DoodadPoints.end()) {
      for (const auto& p : it->second) spots.insert({p.X + r.Point.X, p.Y + r.Point.Y});
    }
  }
  std::vector<path::Point> out;
  const auto& hung = g.Level[3];
  for (std::int64_t x = 0; x < static_cast<std::int64_t>(hung.size()); ++x) {
    for (std::int64_t y = 0; y < static_cast<std::int64_t>(hung[at(x)].size()); ++y) {
      const auto& t = hung[at(x)][at(y)];
      if (t == nullptr || t->Id() < 27 || t->Id() > 30 || spots.contains({x, y + 1})) continue;
      ++levelWide;
      if (exitRoom != nullptr && x >= exitRoom->Point.X &&
          x < exitRoom->Point.X + cols(*exitRoom) && y + 1 >= exitRoom->Point.Y &&
          y + 1 < exitRoom->Point.Y + rowsOf(*exitRoom)) {
        out.push_back({x, y});
      }
    }
  }
  return out;
}

// Encoders placed over the whole level keep out of the exit room, whose door
// they unlock. Sixteen levels of the standard type in the base climate, with
// the slow sweep's seeds: without the rule, three of them hang one there.
TEST_F(PipelineTest, LevelWideEncodersStayOutOfTheExitRoom) {
  std::int64_t levelWide = 0;
  for (std::int64_t seed = 0; seed < 16; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    freshScene();
    SeedGeneration(100000 * StandardLevelType + 1000 * BaseClimate + seed);
    auto [mix, size] = levelMix(StandardLevelType, 4 + seed % 7, BaseClimate);
    const Generated g = Generate(BaseClimate, seed % 13, seed % 5, size, mix);
    for (const auto& e : levelWideEncodersInTheExitRoom(g, levelWide)) {
      ADD_FAILURE() << "a level-wide encoder at " << e.X << "," << e.Y << " in the exit room";
    }
  }
  // The levels still ask for encoders beyond their rooms' spots.
  EXPECT_GT(levelWide, 0);
}

// Which encoders a level gets and where: a locked room's colour twice, the
// exit's colour rooms / 4 times (at least twice), the spots served from the
// list's end, random colours once it is empty, whole-level rectangles for the
// rest.
TEST_F(PipelineTest, EncodersForLocksAndExit) {
  using Point = vorn::alg::intgeom::Point;
  struct Case {
    std::string name;
    std::map<doodad::Type, std::int64_t> needed;
    std::int64_t rooms;
    std::vector<Point> spots;
    std::vector<doodad::Type> inSpots;  // empty: random colours
    std::vector<doodad::Type> levelWide;
    std::int64_t exitCount;
  };
  const std::vector<Case> cases = {
      {"locked green room, yellow exit, three spots",
       {{8, 1}, {10, 2}},
       6,
       {{2, 3}, {5, 3}, {9, 4}},
       {10, 10, 8},
       {8},
       2},
      {"exit of 10 rooms", {{9, 2}}, 10, {}, {}, {9, 9}, 2},
      {"exit of 13 rooms", {{9, 2}}, 13, {}, {}, {9, 9, 9}, 3},
      {"exit of 13 rooms, one spot", {{9, 2}}, 13, {{4, 4}}, {9}, {9, 9}, 3},
      {"entry 0 asks for nothing", {{8, 0}, {11, 1}}, 5, {}, {}, {11, 11}, 0},
      {"two spots, nothing needed", {}, 5, {{1, 1}, {7, 2}}, {}, {}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SeedGeneration(12);
    ::testing::internal::CaptureStdout();
    const EncoderOverlays e = PlanEncoders(c.needed, c.rooms, c.spots, 30, 20);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(e.ExitEncoderCount, c.exitCount);
    EXPECT_EQ(occurrences(out, std::to_string(c.exitCount) + " Encoder lists populated"),
              c.exitCount > 0 ? 1 : 0)
        << out;
    ASSERT_EQ(e.InSpots.size(), c.spots.size());
    for (std::size_t i = 0; i < c.spots.size(); ++i) {
      const Point p = c.spots[i];
      EXPECT_EQ(e.InSpots[i].Rect, (vorn::alg::intgeom::Rect{p, {p.X + 1, p.Y + 1}})) << i;
      EXPECT_EQ(e.InSpots[i].Count, 1);
      EXPECT_TRUE(e.InSpots[i].UpperWall);
      if (!c.inSpots.empty()) {
        EXPECT_EQ(e.InSpots[i].DoodadType, c.inSpots[i]) << i;
      } else {
        EXPECT_GE(e.InSpots[i].DoodadType, 8) << i;
        EXPECT_LE(e.InSpots[i].DoodadType, 11) << i;
      }
    }
    ASSERT_EQ(e.LevelWide.size(), c.levelWide.size());
    for (std::size_t i = 0; i < c.levelWide.size(); ++i) {
      EXPECT_EQ(e.LevelWide[i], (doodad::Rect{{{0, 0}, {30, 20}}, 1, c.levelWide[i], true})) << i;
    }
  }
  // Random colours come from level generation's stream: the same seed gives
  // the same colours whatever the process-wide generator does.
  const auto colours = [](std::int64_t seed) {
    SeedGeneration(seed);
    vorn::alg::Seed(seed * 7 + 1);
    std::vector<doodad::Type> out;
    for (const auto& r : PlanEncoders({}, 5, {{1, 1}, {2, 2}, {3, 3}, {4, 4}}, 9, 9).InSpots) {
      out.push_back(r.DoodadType);
    }
    return out;
  };
  EXPECT_EQ(colours(3), colours(3));
}

// Solid doodads on the routes between consecutive first patrol nodes go:
// a crate whole, a distiller (two by four, its bottom row solid) by the two
// cells of its bottom row when its own cell lies on the route. What stands
// beside the route, what does not block and fake parts reached on their own
// stay.
TEST_F(PipelineTest, RoutesClearedOfCratesAndDistillers) {
  using Point = vorn::alg::intgeom::Point;
  const auto object = [](tile::ID id) {
    auto t = std::make_shared<tile::Basic>();
    t->AssignRenderable(BaseClimate, id);
    return t;
  };
  const tile::ID fake = tile::DistillerTileID + tile::FakePartTileIDOffset;
  // A 12 by 9 level whose only cheap cells are the corridor the test opens.
  const auto level = [] {
    return level::NewLevel<tile::Tile>(12, 9, [] { return std::make_shared<tile::Basic>(); });
  };
  const auto blocked = [] { return IntGrid(12, std::vector<std::int64_t>(9, 100000)); };
  ASSERT_EQ(doodad::DescriptionOf(BaseClimate, doodad::DistillerDoodadType),
            (doodad::Desc{tile::DistillerTileID, false, true, false, 2, 4}));

  {
    SCOPED_TRACE("along row 5");
    TileLevel lv = level();
    IntGrid w = blocked();
    for (std::size_t x = 0; x < 12; ++x) w[x][5] = 0;
    lv[1][3][5] = object(tile::CrateTileID);      // on the route
    lv[1][3][3] = object(tile::CrateTileID);      // beside it
    lv[1][6][5] = object(tile::DistillerTileID);  // its own cell on the route
    lv[1][7][5] = object(fake);                   // its bottom-right cell
    lv[1][6][4] = object(tile::FlagTileID);       // above the distiller's mask
    lv[1][9][5] = object(tile::FlagTileID);       // does not block
    for (const auto& [x, y] : {std::pair{3, 5}, {6, 5}, {7, 5}}) w[at(x)][at(y)] = 50;
    w[9][5] = 30;
    ClearRoutes(lv, BaseClimate, w, {Point{1, 5}, Point{10, 5}});
    for (const auto& [x, y] : {std::pair{3, 5}, {6, 5}, {7, 5}}) {
      EXPECT_EQ(lv[1][at(x)][at(y)], nullptr) << x << "," << y;
      EXPECT_EQ(w[at(x)][at(y)], 0) << x << "," << y;
    }
    ASSERT_NE(lv[1][3][3], nullptr);
    EXPECT_EQ(lv[1][3][3]->Id(), tile::CrateTileID);
    ASSERT_NE(lv[1][6][4], nullptr);
    EXPECT_EQ(lv[1][6][4]->Id(), tile::FlagTileID);
    ASSERT_NE(lv[1][9][5], nullptr);
    EXPECT_EQ(w[9][5], 30);
  }
  {
    SCOPED_TRACE("down column 7, through the fake part only");
    TileLevel lv = level();
    IntGrid w = blocked();
    for (std::size_t y = 0; y < 9; ++y) w[7][y] = 0;
    lv[1][6][5] = object(tile::DistillerTileID);
    lv[1][7][5] = object(fake);
    lv[1][7][2] = object(tile::Crate2TileID);
    ClearRoutes(lv, BaseClimate, w, {Point{7, 0}, Point{7, 8}});
    ASSERT_NE(lv[1][6][5], nullptr);
    ASSERT_NE(lv[1][7][5], nullptr);
    EXPECT_EQ(lv[1][7][5]->Id(), fake);
    EXPECT_EQ(lv[1][7][2], nullptr);
  }
  {
    SCOPED_TRACE("a boss terminal on the route stays, a crate goes");
    TileLevel lv = level();
    IntGrid w = blocked();
    for (std::size_t x = 0; x < 12; ++x) w[x][5] = 0;
    const tile::ID terminalFake = tile::BossTerminalTileID + tile::FakePartTileIDOffset;
    lv[1][4][5] = object(tile::BossTerminalTileID);
    for (const auto& [x, y] : {std::pair{4, 4}, {5, 4}, {5, 5}})
      lv[1][at(x)][at(y)] = object(terminalFake);
    lv[1][8][5] = object(tile::CrateTileID);
    ClearRoutes(lv, BossClimate, w, {Point{1, 5}, Point{10, 5}});
    ASSERT_NE(lv[1][4][5], nullptr);
    EXPECT_EQ(lv[1][4][5]->Id(), tile::BossTerminalTileID);
    for (const auto& [x, y] : {std::pair{4, 4}, {5, 4}, {5, 5}}) {
      ASSERT_NE(lv[1][at(x)][at(y)], nullptr) << x << "," << y;
    }
    EXPECT_EQ(lv[1][8][5], nullptr);
  }
  {
    SCOPED_TRACE("one node: no route");
    TileLevel lv = level();
    IntGrid w = blocked();
    lv[1][3][5] = object(tile::CrateTileID);
    ClearRoutes(lv, BaseClimate, w, {Point{3, 5}});
    EXPECT_NE(lv[1][3][5], nullptr);
  }
}

TEST(LevelMix, TypesAndClimates) {
  struct Case {
    std::int64_t type, size;
    Climate climate;
    RoomMix mix;
    std::int64_t sizeR;
  };
  const std::vector<Case> cases = {
      {1, 6, BaseClimate, {{1, 1}, {2, 1}, {17, 1}, {0, 3}}, 6},
      {2, 7, BaseClimate, {{1, 1}, {2, 1}, {17, 1}, {33, 1}, {0, 4}}, 8},
      {2, 10, ForestClimate, {{1, 1}, {2, 1}, {17, 1}, {33, 1}, {0, 6}}, 10},
      {3, 9, BaseClimate, {{1, 1}, {2, 1}, {18, 1}, {39, 1}}, 9},
      {1, 6, BossClimate, {{1, 1}, {32, 4}, {0, 3}}, 6},
      {2, 7, BossClimate, {{1, 1}, {32, 4}, {0, 3}}, 7},
      {3, 6, BossClimate, {{1, 1}, {2, 1}, {18, 1}, {39, 1}}, 6},
      {7, 6, BaseClimate, {{1, 1}, {2, 1}, {0, 1}}, 6},
      {10, 6, BaseClimate, {{1, 1}, {2, 1}, {7, 2}}, 6},
      {11, 6, BaseClimate, {{1, 1}, {2, 1}, {37, 1}}, 6},
      {13, 6, BaseClimate, {{1, 1}, {2, 1}, {25, 1}}, 6},
      {5, 6, BaseClimate, {{1, 1}, {2, 1}, {17, 1}, {0, 3}}, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto [mix, sizeR] = levelMix(c.type, c.size, c.climate);
    EXPECT_EQ(mix, c.mix);
    EXPECT_EQ(sizeR, c.sizeR);
  }
}

TEST_F(PipelineTest, InfoLeavesTheMixWithoutStartAndEnd) {
  vorn::alg::Seed(5);
  const LevelResult r = Info(StandardLevelType, 1, 4, BaseClimate, 0);
  EXPECT_EQ(r.Mix.at(1), 0);
  EXPECT_EQ(r.Mix.at(2), 0);
  EXPECT_EQ(r.Mix.at(0), 1);
  EXPECT_FALSE(r.Level[0].empty());
  EXPECT_EQ(r.PathWeights.size(), r.Level[0].size());
}

TEST(SelectInfo, Table) {
  struct Case {
    std::int64_t type, zones;
    std::int64_t minSize, maxSize;
    std::int64_t enemiesOverSize;  // enemy count - size, or -1 for a fixed count
    std::int64_t fixedEnemies;
    std::array<double, 4> mix;
    std::string name;  // "" any generated name, "-" empty
  };
  const std::vector<Case> cases = {
      {1, 0, 6, 6, 0, 0, {1, 1, 1, 1}, ""},
      {2, 5, 13, 18, 2, 0, {1, 1, 1, 1}, ""},
      {3, 0, 6, 6, -1, 3, {0, 0, 1, 0}, "Vacant Cellar"},
      {3, 7, 13, 17, -1, 3, {0, 0, 1, 0}, "Vacant Cellar"},
      {3, 10, 16, 24, 4, 0, {3, 1, 1, 1}, "-"},
      {1, 12, 18, 26, 4, 0, {3, 1, 1, 1}, "-"},
      {2, 10, 19, 28, 4, 0, {3, 1, 1, 1}, "-"},
      {4, 0, 6, 6, 0, 0, {1, 0, 0, 0}, ""},
      {6, 0, 6, 6, -1, 15, {0, 0, 0, 1}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.zones));
    std::set<std::int64_t> sizes;
    for (std::int64_t seed = 1; seed <= 300; ++seed) {
      vorn::alg::Seed(seed);
      const SelectResult r = SelectInfo(c.type, c.zones, 30);
      ASSERT_GE(r.Size, c.minSize);
      ASSERT_LE(r.Size, c.maxSize);
      sizes.insert(r.Size);
      EXPECT_EQ(r.EnemyCount, c.enemiesOverSize >= 0 ? r.Size + c.enemiesOverSize : c.fixedEnemies);
      EXPECT_EQ(r.EnemyMix, c.mix);
      EXPECT_GE(r.Airdrop, 1);
      EXPECT_LE(r.Airdrop, 34);
      if (c.name == "-") {
        EXPECT_TRUE(r.Name.empty());
      } else if (!c.name.empty()) {
        EXPECT_EQ(r.Name, c.name);
      } else {
        ASSERT_FALSE(r.Name.empty());
        EXPECT_EQ(r.Name[0], ' ');
      }
    }
    EXPECT_EQ(*sizes.begin(), c.minSize);
    EXPECT_EQ(*sizes.rbegin(), c.maxSize);
  }
}

// The draws come in the order size, airdrop, name: type 3's fixed name still
// takes the name's two draws.
TEST(SelectInfo, DrawOrder) {
  vorn::alg::Seed(77);
  const SelectResult r = SelectInfo(CellarLevelType, 5, 30);
  const std::int64_t after = vorn::alg::Below(1000000);
  vorn::alg::Seed(77);
  const std::int64_t size = 5 + vorn::alg::Below(5) + 6;
  const std::int64_t airdrop = vorn::alg::Below(34) + 1;
  vorn::alg::Below(18);
  vorn::alg::Below(19);
  EXPECT_EQ(r.Size, size);
  EXPECT_EQ(r.Airdrop, airdrop);
  EXPECT_EQ(vorn::alg::Below(1000000), after);
}

TEST(LevelNames, AdjectiveRanges) {
  struct Case {
    std::int64_t enemies, maxEnemies, first, last;
  };
  const std::vector<Case> cases = {{0, 10, 0, 17}, {5, 20, 1, 18}, {12, 7, 6, 23}, {7, 7, 6, 23}};
  const auto& adjectives = text::adjectives.at(vorn::English);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.enemies);
    std::set<std::int64_t> seen;
    vorn::alg::Seed(c.enemies + 100);
    for (int i = 0; i < 2000; ++i) {
      const std::string name = text::GenerateLevelName(c.enemies, {1, 1, 1, 1}, 6, c.maxEnemies);
      ASSERT_EQ(name[0], ' ');
      const auto space = name.find(' ', 1);
      ASSERT_NE(space, std::string::npos);
      const std::string adj = name.substr(1, space - 1);
      const auto it = std::find(adjectives.begin(), adjectives.end(), adj);
      ASSERT_NE(it, adjectives.end()) << name;
      seen.insert(it - adjectives.begin());
      const std::string place = name.substr(space + 1);
      EXPECT_NE(std::find(text::places.at(vorn::English).begin(),
                          text::places.at(vorn::English).end(), place),
                text::places.at(vorn::English).end());
    }
    EXPECT_EQ(*seen.begin(), c.first);
    EXPECT_EQ(*seen.rbegin(), c.last);
  }
}

// German has no lists of its own: names come out in English, not from an
// empty list.
TEST(LevelNames, GermanUsesTheEnglishWords) {
  const vorn::Language was = vorn::Lang;
  vorn::Lang = vorn::German;
  vorn::alg::Seed(3);
  const std::string name = text::GenerateLevelName(3, {1, 1, 1, 1}, 6, 9);
  vorn::Lang = was;
  EXPECT_EQ(name[0], ' ');
  EXPECT_GT(name.size(), 3u);
}

TEST(LevelNames, EmptyAdjectiveGivesTwoBlanks) {
  // Offset 17 with base 0 picks the empty adjective: find a seed giving it.
  bool found = false;
  for (std::int64_t seed = 0; seed < 500 && !found; ++seed) {
    vorn::alg::Seed(seed);
    const std::string name = text::GenerateLevelName(0, {1, 1, 1, 1}, 6, 10);
    if (name.rfind("  ", 0) == 0) {
      found = true;
      EXPECT_NE(name[2], ' ');
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(PipelineTest, HubRoom) {
  const room::Room r = room::GetLevelSelect();
  ASSERT_EQ(cols(r), 24);
  ASSERT_EQ(rowsOf(r), 15);
  EXPECT_EQ(r.PathNodes, (std::vector<vorn::alg::intgeom::Point>{{8, 8}}));
  EXPECT_EQ(r.PatrolWeight, 1);
  EXPECT_TRUE(r.Exit.empty());

  vorn::alg::Seed(4);
  SeedGeneration(4);
  const TileLevel lv = GenerateLevelSelectRoom(ForestClimate);
  ASSERT_EQ(lv[0].size(), 24u);
  ASSERT_EQ(lv[0][0].size(), 28u);
  for (std::int64_t x = 0; x < 24; ++x) {
    for (std::int64_t y = 0; y < 28; ++y) {
      const bool floor = x >= 1 && x <= 22 && y >= 13 && y <= 25;
      EXPECT_EQ(lv[0][at(x)][at(y)]->IsFloor(), floor) << x << "," << y;
      EXPECT_EQ(lv[1][at(x)][at(y)], nullptr);
    }
  }
  // The player's start (300, 320) lies on floor in cell (18, 20).
  EXPECT_EQ(300 / 16, 18);
  EXPECT_EQ(320 / 16, 20);
  EXPECT_TRUE(lv[0][18][20]->IsFloor());
  // Walls only around the floor, with their collision filed.
  EXPECT_FALSE(spacesLabelled(0, lv).empty());
  EXPECT_FALSE(lv[0][0][12]->IsNil());
  EXPECT_TRUE(lv[0][0][5]->IsNil());
}

}  // namespace
}  // namespace trelo::structure::pipeline
