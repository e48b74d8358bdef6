// Which room exit is joined to which: the exits of all rooms become the nodes
// of a graph, each room ranks its candidate pairings, and the exits are paired
// greedily from the cheapest candidate without ever joining two groups of
// rooms that are joined already; what is left is paired by looser passes.
//
//   std::vector<exitNode> exits = findConnectionGraph(rooms);
//   if (exits[i].partner >= 0) ...   // exits[i] is joined to that exit
//
// Room 0 may gain emergency exits on the way (sizes whose count would stay
// odd); its tiles change then and it must be stamped into the level again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "trelo/structure/room/room.h"
#include "vorn/alg/intgeom/intgeom.h"

namespace trelo::structure::level {

// One exit of one room, as a node of the graph.
struct exitNode {
  vorn::alg::intgeom::Point Point;  // the exit's top-left level cell
  std::int64_t partner = -1;        // the joined exit's index; -1 unpaired
  std::int64_t cluster = 0;         // the index of the room that holds it
  std::int64_t size = 0;            // the exit's length in cells
  double dim[2] = {0, 0};           // the exit's width and height in cells

  // "Partner: <p> X:<x> Y: <y> Exit: <size> Cluster: <cluster>".
  std::string String() const;
};

// A candidate pairing of an exit of the room that owns the list (node1) with
// an exit of another room (node2).
struct connection {
  std::int64_t node1 = 0;
  std::int64_t node2 = 0;
  double distance = 0;  // cells apart, plus 200 per cell of size difference
  double matchedSize = 0;
};

// Candidates, kept sorted by distance (equal costs in the order they were
// listed).
using ConnectionList = std::vector<connection>;

// Pairs the exits of the rooms (at least two rooms, each with an exit). The
// result holds room 0's exits, then room 1's, and so on, then room 0's
// emergency exits. wallHung tells which of room 0's room-local cells a wall
// doodad of the level hangs on; the emergency search keeps clear of them.
std::vector<exitNode> findConnectionGraph(std::vector<room::Room>& rooms,
                                          const room::CellTaken& wallHung = {});

}  // namespace trelo::structure::level
