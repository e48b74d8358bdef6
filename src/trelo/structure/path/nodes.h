// The current level's pools of patrol points and supply nodes, in tile
// coordinates.
//
// Patrol nodes: every patrol node of the level in LevelNodes, route after
// route (one route per room); NodeIndexes holds one row per route, {index in
// LevelNodes of the route's last node, route weight}: a route's nodes are
// those after the previous row's index up to its own, and a row that does
// not pass the previous one (a room without nodes; -1 before any node) has
// none; NodeCumWeights holds,
// per row, the sum of that row's weight and every later row's (built by
// SetCumulativeWeights). The level builder fills these three before any enemy
// is placed; afterwards they are only read, so they take no lock.
//
// Supply nodes: the tiles of the supply stations, in the order they were
// added, under a lock of their own: stations add to them, fleeing enemies
// draw and remove them, all at the same time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "trelo/structure/path/grid.h"
#include "vorn/alg/random.h"
#include "vorn/vornerr/error.h"

namespace trelo::structure::path {

extern std::vector<Point> LevelNodes;
extern std::vector<std::array<std::int64_t, 2>> NodeIndexes;
extern std::vector<double> NodeCumWeights;

// The node at every row's index (the route's last node), in row order; rows
// whose index names no node (-1) are skipped.
std::vector<Point> AllFirstNodesUnshuffled();
// The same in a random cyclic order: with two or more nodes none keeps its
// place. Draws from rng (the process-wide generator by default; level
// generation passes its own).
std::vector<Point> AllFirstNodes();
std::vector<Point> AllFirstNodes(vorn::alg::Rand& rng);
// Patrol points for one enemy: RandomNodes of minNodes plus half of a random
// number below (node count - minNodes) when the level has more than minNodes
// nodes, else RandomNodes of the node count.
std::vector<Point> RandomCtNodes(std::int64_t minNodes);
// Up to pointCount patrol points (at most one per route): each draws a route
// by weight, with repetition, and takes a node of that route at random; a
// drawn route without nodes gives no point.
std::vector<Point> RandomNodes(std::int64_t pointCount);
// Builds NodeCumWeights from NodeIndexes.
void SetCumulativeWeights();
// A node of LevelNodes chosen uniformly; (0, 0) with a warning when the level
// has none.
Point RandomNode();

// A supply node chosen uniformly, or the error "No supply nodes left".
vorn::Result<Point> RandomSupply();
// Removes the first supply node equal to cell, keeping the order of the
// others; nothing happens when there is none.
void RemoveSupply(Point cell);
// Appends a supply station's tile.
void AddSupply(Point cell);
// Empties the supply nodes (a new level).
void ClearSupply();
// A copy of the supply nodes, in order.
std::vector<Point> SupplyNodes();

}  // namespace trelo::structure::path
