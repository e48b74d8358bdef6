#include "trelo/structure/level/cluster.h"

#include <cstddef>

#include "trelo/structure/generation.h"
#include "vorn/alg/intgeom/intgeom.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::level {

const std::map<Climate, std::int64_t> validFloors = {{BaseClimate, 4}, {ForestClimate, 3}};
const std::map<std::int64_t, tile::ID> idMap = {{0, tile::FloorTileID},
                                                {1, tile::FloorVariant1TileID},
                                                {2, tile::FloorVariant2TileID},
                                                {3, tile::FloorVariant3TileID}};

TileLevel& ClusterFloors(TileLevel& lv, Climate climate, const std::vector<double>& proportions) {
  vorn::dlog::Info("Clustering Start");
  auto& ground = lv[GroundLayer];
  std::vector<vorn::alg::intgeom::Point> floorTiles;
  for (std::size_t x = 0; x < ground.size(); ++x) {
    for (std::size_t y = 0; y < ground[x].size(); ++y) {
      if (tile::Id(ground[x][y]) == tile::FloorTileID) {
        floorTiles.push_back({static_cast<std::int64_t>(x), static_cast<std::int64_t>(y)});
      }
    }
  }
  // Without shares (the boss climate has no floor kinds) there is nothing to
  // aim at.
  const std::size_t kinds = proportions.size();
  if (kinds < 2 || floorTiles.empty()) {
    vorn::dlog::Info("Clustering End");
    return lv;
  }
  const auto total = static_cast<std::int64_t>(floorTiles.size());
  std::vector<std::int64_t> currentCounts(kinds, 0);
  std::vector<std::int64_t> desiredCounts(kinds, 0);
  currentCounts[0] = total;
  for (std::size_t k = 1; k < kinds; ++k) {
    desiredCounts[k] = static_cast<std::int64_t>(proportions[k] * static_cast<double>(total));
  }
  const auto floorClusterDistance = NewLinear(2, 4);

  bool painted = true;
  while (painted) {
    painted = false;
    for (std::size_t i = 1; i < kinds; ++i) {
      if (currentCounts[i] >= desiredCounts[i]) continue;
      const auto id = idMap.find(static_cast<std::int64_t>(i));
      if (id == idMap.end()) continue;
      const std::int64_t half = floorClusterDistance->Poll();
      const auto centre = floorTiles[static_cast<std::size_t>(Below(total))];
      for (std::int64_t x = centre.X - half; x < centre.X + half; ++x) {
        for (std::int64_t y = centre.Y - half; y < centre.Y + half; ++y) {
          if (!lv.InBounds(x, y)) continue;
          const tile::TilePtr& t = ground[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)];
          // The id first: it is a plain read, the picture test takes a lock.
          if (t == nullptr || t->Id() != tile::FloorTileID || t->IsNil()) continue;
          t->AssignRenderable(climate, id->second);
          ++currentCounts[i];
          --currentCounts[0];
          painted = true;
        }
      }
    }
  }
  vorn::dlog::Info("Clustering End");
  return lv;
}

}  // namespace trelo::structure::level
