#include "trelo/structure/level/cluster.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "trelo/structure/generation.h"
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
  // The plain floor cells, column by column, as one index each (x * rows +
  // y): room for every cell is reserved once, so the list never moves while
  // it grows, and only the part it fills is ever touched.
  const std::size_t columns = ground.size();
  std::size_t rows = 0;
  for (const auto& column : ground) rows = std::max(rows, column.size());
  std::vector<std::uint32_t> floorTiles;
  floorTiles.reserve(columns * rows);
  for (std::size_t x = 0; x < columns; ++x) {
    const auto& column = ground[x];
    for (std::size_t y = 0; y < column.size(); ++y) {
      if (tile::Id(column[y]) == tile::FloorTileID) {
        floorTiles.push_back(static_cast<std::uint32_t>(x * rows + y));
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
      const std::uint32_t centre = floorTiles[static_cast<std::size_t>(Below(total))];
      const auto cx = static_cast<std::int64_t>(centre / rows);
      const auto cy = static_cast<std::int64_t>(centre % rows);
      // The square [cx - half, cx + half) by [cy - half, cy + half), cut to
      // the level, column by column.
      const auto x0 = static_cast<std::size_t>(std::max<std::int64_t>(cx - half, 0));
      const auto x1 = static_cast<std::size_t>(
          std::clamp<std::int64_t>(cx + half, 0, static_cast<std::int64_t>(columns)));
      for (std::size_t x = x0; x < x1; ++x) {
        const auto& column = ground[x];
        const auto y0 = static_cast<std::size_t>(std::max<std::int64_t>(cy - half, 0));
        const auto y1 = static_cast<std::size_t>(
            std::clamp<std::int64_t>(cy + half, 0, static_cast<std::int64_t>(column.size())));
        for (std::size_t y = y0; y < y1; ++y) {
          const tile::TilePtr& t = column[y];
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
