// Producers in the level grid: a room's spouts of liquid or fire, the sinks
// where their streams end, and the rotators that turn each stream along a
// shortest straight-preferring path from the spout to its first end.
//
//   AddProducers(lv, r, r.Point.X, r.Point.Y, weights);   // when r is stamped
//
// Every tile is made ready with the base climate's picture, whatever the
// level's climate. Rotators register themselves as entities of the current
// scene.
#pragma once

#include <array>
#include <cstdint>

#include "trelo/structure/level/level.h"
#include "trelo/structure/path/grid.h"
#include "trelo/structure/room/room.h"
#include "trelo/tile/tile.h"

namespace trelo::structure::level {

using TileLevel = Level<tile::Tile>;

// Producer styles.
inline constexpr room::ProducerStyle DirectedProducerStyle = 0;  // rotators at strength 1
inline constexpr room::ProducerStyle UnguidedProducerStyle = 1;  // no rotators
inline constexpr room::ProducerStyle NudgedProducerStyle = 2;    // rotators at strength 0.2

// The neighbour (dx, dy) in each 45-degree sector from 0 degrees, y down.
inline constexpr std::array<std::array<std::int64_t, 2>, 8> angleMods = {
    {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}}};

// The angle of a one-cell step (dx, dy), indexed [dx + 1][dy + 1]; 0 for no
// step.
inline constexpr std::array<std::array<double, 3>, 3> posToAngle = {
    {{225, 180, 135}, {270, 0, 90}, {315, 0, 45}}};

// Stamps the room's producers, the room's cell (0, 0) lying on level cell
// (curX, curY): per producer the spout (+5000 path weight), a sink on every
// end cell over a ground tile (+10 on the first end) and, unless the style is
// unguided, rotators from the spout's neighbour in its direction to the first
// end. A producer without end cells is skipped with a warning; cells outside
// the level are left alone. Changes lv and weights; returns lv.
TileLevel& AddProducers(TileLevel& lv, const room::Room& r, std::int64_t curX, std::int64_t curY,
                        path::Weights& weights);

// Puts rotators of the given strength along an AStarStraight path (turn
// penalty 15) from start to end: one on every turn, pointing along the stream
// toward end, and, for paths of more than two cells, one on start pointing
// onto the path. Returns lv.
TileLevel& minimalRotations(TileLevel& lv, path::Point start, path::Point end,
                            const path::Weights& weights, double strength);

}  // namespace trelo::structure::level
