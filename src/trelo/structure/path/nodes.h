// The current level's pools of patrol points and supply nodes, in tile
// coordinates.
//
// Patrol nodes: every patrol node of the level in LevelNodes, route after
// route (one route per room); NodeIndexes holds one row per route, {index in
// LevelNodes of the route's first node, route weight}; NodeCumWeights holds,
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
#include "vorn/vornerr/error.h"

namespace trelo::structure::path {

extern std::vector<Point> LevelNodes;
extern std::vector<std::array<std::int64_t, 2>> NodeIndexes;
extern std::vector<double> NodeCumWeights;

// The first node of every route, in route order.
std::vector<Point> AllFirstNodesUnshuffled();
// The first node of every route in a random cyclic order: with two or more
// routes no node keeps its place.
std::vector<Point> AllFirstNodes();
// Patrol points for one enemy: RandomNodes of minNodes plus half of a random
// number below (node count - minNodes) when the level has more than minNodes
// nodes, else RandomNodes of the node count.
std::vector<Point> RandomCtNodes(std::int64_t minNodes);
// Up to pointCount patrol points (at most one per route): each draws a route
// by weight, with repetition, and takes a node of that route at random.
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
