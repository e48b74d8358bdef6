// test-label: concurrency
#include "trelo/structure/level/corridors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <set>
#include <vector>

#include "trelo/structure/level/fixture_test.h"

namespace trelo::structure::level {
namespace {

using CorridorsTest = LevelTest;
using room::Rect;
using room::Room;

exitNode node(std::int64_t x, std::int64_t y, double w, double h) {
  exitNode n;
  n.Point = {x, y};
  n.size = static_cast<std::int64_t>(std::max(w, h));
  n.dim[0] = w;
  n.dim[1] = h;
  return n;
}

Corridors emptyCorridors(const TileLevel& lv, std::size_t numbers) {
  Corridors c;
  c.connectionStage.assign(lv[GroundLayer].size(),
                           std::vector<std::int64_t>(lv[GroundLayer][0].size(), 0));
  c.pathSizes.assign(numbers, 0);
  return c;
}

// Whether goal is reached from start over cells that some corridor claimed.
bool joined(const IntGrid& stage, room::Point start, room::Point goal) {
  std::set<std::pair<std::int64_t, std::int64_t>> seen{{start.X, start.Y}};
  std::deque<room::Point> queue{start};
  while (!queue.empty()) {
    const room::Point p = queue.front();
    queue.pop_front();
    if (p == goal) return true;
    for (const auto& [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}}) {
      const room::Point q{p.X + dx, p.Y + dy};
      if (q.X < 0 || q.Y < 0 || q.X >= static_cast<std::int64_t>(stage.size()) ||
          q.Y >= static_cast<std::int64_t>(stage[0].size())) {
        continue;
      }
      if (stage[static_cast<std::size_t>(q.X)][static_cast<std::size_t>(q.Y)] == 0) continue;
      if (seen.insert({q.X, q.Y}).second) queue.push_back(q);
    }
  }
  return false;
}

std::int64_t claimedInRow(const IntGrid& stage, std::int64_t y, std::int64_t n) {
  std::int64_t count = 0;
  for (const auto& column : stage) count += column[static_cast<std::size_t>(y)] == n ? 1 : 0;
  return count;
}

TEST_F(CorridorsTest, WidthOneRunsFromTheFirstCellToTheFarCorner) {
  const TileLevel lv = newTileLevel(40, 30);
  Corridors c = emptyCorridors(lv, 4);
  const exitNode a = node(5, 5, 1, 1);
  const exitNode b = node(20, 20, 3, 1);
  aStarConnect(lv, c, a, b, BaseClimate, 3, basicWeights);
  EXPECT_EQ(c.pathSizes, (std::vector<std::int64_t>{0, 0, 0, 1}));
  EXPECT_EQ(c.connectionStage[5][5], 3);
  EXPECT_EQ(c.connectionStage[22][20], 3);
  EXPECT_TRUE(joined(c.connectionStage, {5, 5}, {22, 20}));
  // One lane: a single path, one cell per row where it runs straight down.
  for (std::int64_t y = 7; y < 19; ++y) EXPECT_LE(claimedInRow(c.connectionStage, y, 3), 1) << y;
}

// Two horizontal exits of size 3: three lanes outside the forest, five in
// it, joining the exits' cells.
TEST_F(CorridorsTest, WideCorridorsAreLanesSideBySide) {
  struct Case {
    Climate climate;
    std::int64_t lanes;
  };
  for (const Case k : {Case{BaseClimate, 3}, Case{ForestClimate, 5}}) {
    const TileLevel lv = newTileLevel(30, 30);
    Corridors c = emptyCorridors(lv, 3);
    aStarConnect(lv, c, node(10, 4, 3, 1), node(10, 24, 3, 1), k.climate, 2, basicWeights);
    EXPECT_EQ(c.pathSizes[2], 3);
    for (std::int64_t x = 10; x <= 12; ++x) {
      EXPECT_EQ(c.connectionStage[static_cast<std::size_t>(x)][4], 2) << x;
      EXPECT_EQ(c.connectionStage[static_cast<std::size_t>(x)][24], 2) << x;
    }
    EXPECT_EQ(claimedInRow(c.connectionStage, 14, 2), k.lanes) << k.climate;
  }
}

TEST_F(CorridorsTest, BasicWeights) {
  TileLevel lv = newTileLevel(10, 8);
  setGround(lv, 4, 4, FloorTileID);
  IntGrid stage(10, std::vector<std::int64_t>(8, 0));
  stage[7][2] = 2;  // a corridor of width 1
  stage[0][3] = 2;  // on the edge ring: its neighbours outside are skipped
  const std::vector<std::int64_t> sizes = {0, 0, 1};
  struct Case {
    Climate climate;
    std::int64_t pathType, x, y, want;
  };
  const std::vector<Case> cases = {
      {BaseClimate, 2, 0, 0, 200005},  // corner
      {BaseClimate, 2, 9, 7, 200005},
      {BaseClimate, 2, 5, 0, 100005},  // edge ring
      {BaseClimate, 2, 0, 3, 100007},  // corridor of another width on the edge
      {BaseClimate, 2, 1, 3, 10},      // beside it
      {BaseClimate, 2, 4, 4, 2005},    // a floor tile
      {BaseClimate, 2, 5, 4, 505},     // next to floor
      {BaseClimate, 2, 6, 6, 75},      // two cells out
      {BaseClimate, 2, 5, 6, 5},       // a knight's move away: open ground
      {BaseClimate, 2, 7, 2, 7},       // corridor of another width
      {BaseClimate, 2, 8, 2, 10},      // beside it
      {BaseClimate, 1, 7, 2, 0},       // corridor of the same width
      {BaseClimate, 1, 8, 2, 5},
      {ForestClimate, 2, 1, 1, 0},  // open ground costs nothing in the forest
      {ForestClimate, 2, 4, 4, 2000},
      {BossClimate, 2, 1, 1, 5},
  };
  for (const Case& k : cases) {
    const auto w = basicWeights(lv, stage, k.climate, k.pathType, sizes);
    ASSERT_EQ(w.size(), 10u);
    EXPECT_EQ(w[static_cast<std::size_t>(k.x)][static_cast<std::size_t>(k.y)], k.want)
        << k.climate << " " << k.pathType << " (" << k.x << ", " << k.y << ")";
  }
}

TEST_F(CorridorsTest, StayCloseAndImportance) {
  const std::vector<path::Point> lane = {{3, 3}, {3, 4}};
  struct Case {
    std::int64_t x, y;
    bool close;
  };
  for (const Case k : {Case{3, 3, true}, Case{2, 2, true}, Case{4, 5, true}, Case{5, 3, false},
                       Case{3, 6, false}, Case{1, 1, false}}) {
    EXPECT_EQ(stayClose(lane, k.x, k.y), k.close) << k.x << ", " << k.y;
  }
  EXPECT_FALSE(stayClose({}, 0, 0));
  EXPECT_EQ(getImportance(node(0, 0, 3, 1), node(0, 0, 1, 2)), 2);
}

// Widest first, each pair once, numbered by its first exit; with one group
// nothing else is carved.
TEST_F(CorridorsTest, PairsAreCarvedOnceWidestFirst) {
  const TileLevel lv = newTileLevel(50, 40);
  std::vector<Room> rooms = {at(5, 5, {{{0, 0}, {0, 0}}, {{4, 0}, {5, 0}}}),
                             at(30, 25, {{{0, 0}, {0, 0}}, {{4, 0}, {5, 0}}})};
  const Corridors c = ConnectRooms(lv, BaseClimate, rooms);
  EXPECT_EQ(c.pathSizes, (std::vector<std::int64_t>{0, 1, 2, 0, 0}));
  std::set<std::int64_t> numbers;
  for (const auto& column : c.connectionStage) numbers.insert(column.begin(), column.end());
  EXPECT_EQ(numbers, (std::set<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(c.connectionStage[5][5], 1);
  EXPECT_EQ(c.connectionStage[9][5], 2);
  EXPECT_EQ(c.connectionStage[10][5], 2);
}

// Two pairs that the pairing leaves apart are chained by a corridor
// numbered 1.
TEST_F(CorridorsTest, SeparateGroupsAreJoined) {
  const TileLevel lv = newTileLevel(40, 50);
  std::vector<Room> rooms = {at(5, 5, {{{0, 0}, {0, 0}}}), at(15, 5, {{{0, 0}, {0, 0}}}),
                             at(5, 40, {{{0, 0}, {1, 0}}}), at(15, 40, {{{0, 0}, {1, 0}}})};
  const Corridors c = ConnectRooms(lv, BaseClimate, rooms);
  EXPECT_TRUE(joined(c.connectionStage, {5, 5}, {15, 40}));
  EXPECT_EQ(c.pathSizes[3], 2);
  EXPECT_EQ(c.pathSizes[1], 1);  // the join, of the smaller width
  std::int64_t ones = 0;
  for (const auto& column : c.connectionStage) {
    for (const std::int64_t v : column) ones += v == 1 ? 1 : 0;
  }
  EXPECT_GT(ones, 30);  // the pair's ten cells and the join's thirty-odd
}

}  // namespace
}  // namespace trelo::structure::level
