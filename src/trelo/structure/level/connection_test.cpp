// test-label: concurrency
#include "trelo/structure/level/connection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/level/fixture_test.h"
#include "trelo/structure/room/floors.h"
#include "vorn/shape/shape.h"

namespace trelo::structure::level {
namespace {

using room::Rect;
using room::Room;

Rect cell(std::int64_t x, std::int64_t y) {
  return {{x, y}, {x, y}};
}
Rect row(std::int64_t x, std::int64_t y, std::int64_t len) {
  return {{x, y}, {x + len - 1, y}};
}

TEST(ConnectionGraph, TwoRoomsWithOneExitEach) {
  std::vector<Room> rooms = {at(0, 0, {cell(4, 0)}), at(20, 0, {cell(0, 3)})};
  const auto exits = findConnectionGraph(rooms);
  ASSERT_EQ(exits.size(), 2u);
  EXPECT_EQ(exits[0].Point, (room::Point{4, 0}));
  EXPECT_EQ(exits[1].Point, (room::Point{20, 3}));
  EXPECT_EQ(exits[0].partner, 1);
  EXPECT_EQ(exits[1].partner, 0);
  EXPECT_EQ(exits[0].cluster, 0);
  EXPECT_EQ(exits[1].cluster, 1);
  EXPECT_EQ(exits[0].size, 1);
  EXPECT_EQ(exits[0].String(), "Partner: 1 X:4 Y: 0 Exit: 1 Cluster: 0");
}

// Three exits of size 2: room 0 (a shaped room with an outline) opens a
// fourth, which joins its member list, and all four are paired.
TEST(ConnectionGraph, AnOddSizeGetsAnEmergencyExit) {
  SeedGeneration(3);
  Room first = room::shapeToRoom(vorn::shape::Rectangle, {8, 6});
  first.Exit = {{{3, 0}, {4, 0}}};
  first.addExits(first.Exit);
  std::vector<Room> rooms = {first, at(30, 0, {{{0, 2}, {0, 3}}}), at(0, 30, {row(2, 0, 2)})};
  const auto exits = findConnectionGraph(rooms);
  ASSERT_EQ(exits.size(), 4u);
  ASSERT_EQ(rooms[0].Exit.size(), 2u);
  const Rect& added = rooms[0].Exit[1];
  EXPECT_EQ(exits[3].cluster, 0);
  EXPECT_EQ(exits[3].size, 2);
  EXPECT_EQ(exits[3].Point, added.Min);
  for (const auto& e : exits) EXPECT_NE(e.partner, -1);
  // The new exit's cells became doors.
  EXPECT_NE(rooms[0].Tiles[1][static_cast<std::size_t>(added.Min.X)]
                          [static_cast<std::size_t>(added.Min.Y)],
            0);
}

// Sizes 3 and 1 pay 400 on top of their distance: the size-3 exit 300 cells
// away wins over the size-1 exit next door.
TEST(ConnectionGraph, DifferentSizesPayTwoHundredPerCell) {
  std::vector<Room> rooms = {at(0, 0, {row(0, 0, 3)}), at(5, 0, {cell(0, 0)}),
                             at(300, 0, {row(0, 0, 3)})};
  const auto exits = findConnectionGraph(rooms);
  ASSERT_EQ(exits.size(), 3u);
  EXPECT_EQ(exits[0].partner, 2);
  EXPECT_EQ(exits[2].partner, 0);
}

// After rooms A and B are joined, no other A-B candidate survives: the
// cheaper second A-B pair gives way to A-C, and B's second exit is left for
// the last pass, which links it one-sidedly.
TEST(ConnectionGraph, JoinedGroupsAreNeverJoinedAgain) {
  std::vector<Room> rooms = {at(0, 0, {cell(0, 0), cell(0, 10)}),
                             at(1, 0, {cell(0, 0), cell(1, 10)}), at(0, 20, {cell(0, 0)})};
  const auto exits = findConnectionGraph(rooms);
  ASSERT_EQ(exits.size(), 5u);
  EXPECT_EQ(exits[0].partner, 2);  // A0-B0, 1 apart
  EXPECT_EQ(exits[2].partner, 0);
  EXPECT_EQ(exits[1].partner, 4);  // A1-C, not A1-B1 (2 apart)
  EXPECT_EQ(exits[4].partner, 1);
  // B1 is the last unpaired node: linked to the last same-size exit in
  // another room, which keeps its own partner.
  EXPECT_EQ(exits[3].partner, 4);
  EXPECT_EQ(exits[4].partner, 1);
}

// Exits left in one group after the greedy pairing: A1 (size 1), B1
// (size 2) and B2 (size 1). The similar-size pass joins A1 with B2 while B2
// is within 60 cells; beyond that the close-enough pass joins A1 with B1, and
// B2, the last one left, is linked one-sidedly to A1.
TEST(ConnectionGraph, LeftoversByTheLooserPasses) {
  struct Case {
    std::int64_t b2y;
    std::int64_t a1, b1, b2;
  };
  for (const Case c : {Case{12, 4, -1, 1}, Case{90, 3, 1, 1}}) {
    std::vector<Room> rooms = {at(0, 0, {cell(0, 0), cell(0, 10)}),
                               at(1, 0, {cell(0, 0), row(1, 10, 2), cell(0, c.b2y)})};
    const auto exits = findConnectionGraph(rooms);
    ASSERT_EQ(exits.size(), 5u);
    EXPECT_EQ(exits[0].partner, 2);
    EXPECT_EQ(exits[1].partner, c.a1) << c.b2y;
    EXPECT_EQ(exits[3].partner, c.b1) << c.b2y;
    EXPECT_EQ(exits[4].partner, c.b2) << c.b2y;
  }
}

// Equal costs keep the order of the lists and of the candidates: the same
// rooms always pair the same way, whatever the workers' timing.
TEST(ConnectionGraph, RepeatsExactly) {
  std::vector<Room> base;
  for (std::int64_t i = 0; i < 8; ++i) {
    base.push_back(
        at(10 * (i % 4), 10 * (i / 4), {cell(0, 0), cell(4, 0), cell(0, 4), cell(4, 4)}));
  }
  std::vector<Room> rooms = base;
  const auto first = findConnectionGraph(rooms);
  for (int run = 0; run < 20; ++run) {
    rooms = base;
    const auto again = findConnectionGraph(rooms);
    ASSERT_EQ(again.size(), first.size());
    for (std::size_t n = 0; n < first.size(); ++n) EXPECT_EQ(again[n].partner, first[n].partner);
  }
}

}  // namespace
}  // namespace trelo::structure::level
