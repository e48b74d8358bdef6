// test-label: slow
// Whole sample levels through corridors and walls, over many seeds.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "trelo/structure/level/connection.h"
#include "trelo/structure/level/corridors.h"
#include "trelo/structure/level/fixture_test.h"
#include "trelo/structure/level/placement.h"
#include "trelo/structure/level/walls.h"
#include "vorn/collision/tree.h"
#include "vorn/event/bus.h"

namespace trelo::structure::level {
namespace {

using SweepTest = LevelTest;

// True for ground IDs inside either of the two inclusive wall-piece ranges, the same ranges that
// AddWallCollision's cover check counts as wall pieces.
bool isWallPiece(tile::ID id) {
  return (id >= tile::WallPieceTileIDs && id <= tile::LastWallPieceTileID) ||
         (id >= tile::CrawlWallPieceTileIDs && id <= tile::LastCrawlWallPieceTileID);
}

// After the corridors every room with a paired exit is reached from room 0
// over floor and corridor cells, no corridor lies outside the level, no
// emergency doorway holds a wall-hung doodad, every wall piece touches
// floor, and no wall space lies over a passable cell.
TEST_F(SweepTest, ConnectedWalledLevels) {
  constexpr std::int64_t W = 110;
  constexpr std::int64_t H = 80;
  std::vector<std::int64_t> coveringSeeds;
  std::int64_t coveringSpaces = 0, emergencyExits = 0, hungDoodads = 0;
  // Each seed starts by clearing entities and the collision tree. AddWallCollision files its
  // spaces into DefTree, so spaces from earlier levels would otherwise stay in it.
  for (std::int64_t seed = 0; seed < 300; ++seed) {
    vorn::event::ResetEntities();
    vorn::collision::DefTree()->Clear();
    SeedGeneration(seed);
    const std::int64_t count = 4 + Below(6);
    TileLevel lv = newTileLevel(W, H);
    std::vector<room::Room> rooms = sampleRooms(count, W, H);
    for (const auto& r : rooms) stampRoom(lv, r);

    // Supply stations on room 0's walls, before the corridors, as the
    // pipeline hangs them.
    const room::Room& first = rooms[0];
    // Room tiles are indexed [x][y], so the outer size of layer 0 is the room's width and the
    // inner size is its height.
    const auto fw = static_cast<std::int64_t>(first.Tiles[0].size());
    const auto fh = static_cast<std::int64_t>(first.Tiles[0][0].size());
    IntGrid weights(W, std::vector<std::int64_t>(H, 0));
    PlaceDoodads(lv, {{{0, 0}, {fw, fh}}, 4, doodad::SupplyDoodadType, true}, first.Point.X,
                 first.Point.Y, fw, fh, BaseClimate, weights, 0, flagWalls(lv));

    // The exit count is taken before ConnectRooms runs. Every exit it appends from this index
    // onward is counted below as an emergency exit of room 0.
    const std::size_t ownExits = rooms[0].Exit.size();
    std::vector<room::Room> before = rooms;
    const Corridors c = ConnectRooms(lv, BaseClimate, rooms);
    // Room 0 is stamped again so that whatever ConnectRooms changed in it, such as the added
    // exits, shows in lv.
    stampRoom(lv, rooms[0]);

    ASSERT_EQ(c.connectionStage.size(), static_cast<std::size_t>(W));
    for (const auto& column : c.connectionStage)
      ASSERT_EQ(column.size(), static_cast<std::size_t>(H));

    // Exit rectangles are relative to the room and include both ends. Each new doorway cell, and
    // the cell just above it, must hold no wall-hung tile. The ly > 0 guard keeps row 0 from
    // reading row -1.
    for (std::size_t e = ownExits; e < rooms[0].Exit.size(); ++e) {
      ++emergencyExits;
      const room::Rect& r = rooms[0].Exit[e];
      for (std::int64_t x = r.Min.X; x <= r.Max.X; ++x) {
        for (std::int64_t y = r.Min.Y; y <= r.Max.Y; ++y) {
          const std::int64_t lx = rooms[0].Point.X + x;
          const std::int64_t ly = rooms[0].Point.Y + y;
          EXPECT_EQ(lv[WallHungLayer][static_cast<std::size_t>(lx)][static_cast<std::size_t>(ly)],
                    nullptr)
              << "seed " << seed;
          if (ly > 0) {
            EXPECT_EQ(
                lv[WallHungLayer][static_cast<std::size_t>(lx)][static_cast<std::size_t>(ly - 1)],
                nullptr)
                << "seed " << seed;
          }
        }
      }
    }
    // Hung doodads are counted over all seeds. The final check needs this count above zero, so the
    // doorway test cannot pass only because nothing was ever hung.
    for (const auto& column : lv[WallHungLayer]) {
      for (const auto& t : column) hungDoodads += t != nullptr ? 1 : 0;
    }

    // Which rooms hold a paired exit: the pairing of the rooms as they are
    // now (room 0's emergency exits included) is the one just carved.
    std::vector<room::Room> again = rooms;
    // The graph is built on a copy, so rooms stays as carved. A node whose partner is 0 or more
    // marks its cluster, used as a room index, as paired.
    const auto exits = findConnectionGraph(again);
    std::vector<bool> paired(rooms.size(), false);
    for (const auto& n : exits) {
      if (n.partner >= 0) paired[static_cast<std::size_t>(n.cluster)] = true;
    }

    // Corridor cells are turned into floor first, so that passable, which only checks for floor
    // IDs in bounds, counts corridors as walkable.
    floorCorridors(lv, c.connectionStage);
    const auto passable = [&](std::int64_t x, std::int64_t y) {
      return lv.InBounds(x, y) && tile::IsFloorID(groundID(lv, x, y));
    };
    std::vector<std::vector<bool>> seen(W, std::vector<bool>(H, false));
    std::deque<room::Point> queue;
    // The flood starts from the first floor cell of room 0 in column-major order. The
    // queue.empty() conditions stop both loops once that cell is found.
    for (std::int64_t x = 0; x < fw && queue.empty(); ++x) {
      for (std::int64_t y = 0; y < fh && queue.empty(); ++y) {
        if (first.Tiles[0][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] ==
            FloorTileID) {
          queue.push_back({first.Point.X + x, first.Point.Y + y});
        }
      }
    }
    ASSERT_FALSE(queue.empty());
    seen[static_cast<std::size_t>(queue.front().X)][static_cast<std::size_t>(queue.front().Y)] =
        true;
    while (!queue.empty()) {
      const room::Point p = queue.front();
      queue.pop_front();
      // This is a four-neighbour flood. passable checks bounds before seen is indexed, so cells
      // outside the level are never touched.
      for (const auto& [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}}) {
        const std::int64_t x = p.X + dx, y = p.Y + dy;
        if (!passable(x, y) || seen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)])
          continue;
        seen[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = true;
        queue.push_back({x, y});
      }
    }
    // A paired room counts as reached when any one of its floor cells was seen by the flood.
    for (std::size_t i = 0; i < rooms.size(); ++i) {
      if (!paired[i]) continue;
      bool reached = false;
      const auto& g = rooms[i].Tiles[0];
      for (std::size_t x = 0; x < g.size() && !reached; ++x) {
        for (std::size_t y = 0; y < g[x].size() && !reached; ++y) {
          reached = g[x][y] == FloorTileID && seen[static_cast<std::size_t>(rooms[i].Point.X) + x]
                                                  [static_cast<std::size_t>(rooms[i].Point.Y) + y];
        }
      }
      EXPECT_TRUE(reached) << "seed " << seed << " room " << i;
    }

    // Walls are flagged after the corridors are floored, so corridor edges get wall pieces as
    // well.
    auto corners = AssignWalls(lv, BaseClimate, flagWalls(lv));
    for (std::int64_t x = 0; x < W; ++x) {
      for (std::int64_t y = 0; y < H; ++y) {
        if (!isWallPiece(groundID(lv, x, y))) continue;
        bool touches = false;
        // XYMods is read as eight (dx, dy) pairs stored flat, at indices 2k and 2k+1. A wall piece
        // passes if any of these neighbours is passable.
        for (std::size_t k = 0; k < 8 && !touches; ++k) {
          touches = passable(x + XYMods[2 * k], y + XYMods[2 * k + 1]);
        }
        EXPECT_TRUE(touches) << "seed " << seed << " wall (" << x << ", " << y << ")";
      }
    }
    bool covering = false;
    for (const auto& s : AddWallCollision(corners, lv)) {
      const auto b = s->Bounds();
      bool over = false;
      // Pixel bounds become half-open cell ranges by dividing by 16. For example, x from 160 to
      // 256 covers cells 10 through 15.
      for (auto x = static_cast<std::int64_t>(b.p.x) / 16;
           x < static_cast<std::int64_t>(b.q.x) / 16; ++x) {
        for (auto y = static_cast<std::int64_t>(b.p.y) / 16;
             y < static_cast<std::int64_t>(b.q.y) / 16; ++y) {
          over = over || passable(x, y);
        }
      }
      coveringSpaces += over ? 1 : 0;
      covering = covering || over;
    }
    // Seeds with any covering space are collected only for the summary line printed at the end.
    if (covering) coveringSeeds.push_back(seed);
  }
  EXPECT_GT(emergencyExits, 0);
  EXPECT_GT(hungDoodads, 0);
  // Zero is the only passing count. The seed list printed below points to the levels that need a
  // closer look.
  EXPECT_EQ(coveringSpaces, 0);
  std::string seeds;
  for (const auto s : coveringSeeds) seeds += " " + std::to_string(s);
  std::cout << "emergency exits opened: " << emergencyExits << "\n"
            << "wall spaces over a passable cell: " << coveringSpaces << " in "
            << coveringSeeds.size() << " of 300 levels; seeds:" << seeds << "\n";
}

}  // namespace
}  // namespace trelo::structure::level
