// Floor variants: part of a level's plain floor is repainted with the
// climate's variants in random square patches, until each variant covers its
// share of the floor.
//
//   std::vector<double> shares(validFloors.at(climate), 1.0 / validFloors.at(climate));
//   ClusterFloors(lv, climate, shares);
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "trelo/structure/level/tiles.h"

namespace trelo::structure::level {

// The number of floor kinds of a climate: base 4, forest 3; none for the boss
// climate.
extern const std::map<Climate, std::int64_t> validFloors;
// Floor kind to tile id: 0 plain floor (6), 1 to 3 the variants 8, 9 and 10.
extern const std::map<std::int64_t, tile::ID> idMap;

// Repaints plain floor so that kind k (from 1) reaches proportions[k] of it;
// kind 0 keeps the rest. Patch centres are drawn from level generation's
// generator, patch half sizes (2 to 4) from a range of their own seeded from
// it. An empty list, or a single entry, paints nothing. Returns lv.
TileLevel& ClusterFloors(TileLevel& lv, Climate climate, const std::vector<double>& proportions);

}  // namespace trelo::structure::level
