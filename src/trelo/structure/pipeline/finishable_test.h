// Whether a generated level can be finished, walked as the player would walk
// it: from the start, one keycard at a time (the carried one first; one hit on
// an encoder of colour c sets it to c, from the floor cell below the wall the
// encoder hangs on), through doors only with the door's keycard or none, and
// stopped only by the wall boxes filed in the world tree. What every level of
// the campaign must give:
//   - the exit zone is reached;
//   - no walkable cell lies under a wall box, and every wall piece under one;
//   - no cell outside the walls (no floor under it) is reached;
//   - every planned encoder and every requested supply station hangs;
//   - the exit zone is not reached past the exit room's locked doors.
// finishableFaults names what a level breaks, one line per broken rule, each
// starting with the rule's tag, so that a sweep can count them by kind.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "trelo/structure/pipeline/fixture_test.h"
#include "vorn/alg/random.h"

namespace trelo::structure::pipeline {

inline constexpr std::size_t finishKeys = 5;  // no keycard, then the four colours

inline bool finishWallPiece(tile::ID id) {
  return (id >= tile::WallPieceTileIDs && id <= tile::LastWallPieceTileID) ||
         (id >= tile::CrawlWallPieceTileIDs && id <= tile::LastCrawlWallPieceTileID);
}

// The cells (x, y) of the level that a space of the label covers with more
// than its edge, [x][y].
inline std::vector<std::vector<bool>> finishCellsUnder(vorn::collision::Label label,
                                                       const TileLevel& lv) {
  const std::size_t W = lv[0].size(), H = lv[0][0].size();
  std::vector<std::vector<bool>> under(W, std::vector<bool>(H, false));
  for (const auto& s : spacesLabelled(label, lv)) {
    const auto loc = s->Location();
    for (std::size_t x = 0; x < W; ++x) {
      const double x0 = 16.0 * static_cast<double>(x);
      if (x0 + 16 <= loc->p.x || x0 >= loc->q.x) continue;
      for (std::size_t y = 0; y < H; ++y) {
        const double y0 = 16.0 * static_cast<double>(y);
        if (y0 + 16 <= loc->p.y || y0 >= loc->q.y) continue;
        under[x][y] = true;
      }
    }
  }
  return under;
}

// A walk of (cell, keycard held) states: reached[x][y][k].
using FinishStates = std::vector<std::vector<std::array<bool, finishKeys>>>;

// Walks from the start holding the keycard. A cell is entered when it lies
// in the level and under no wall box, and a door in it has no lock or the
// held one (doors for which shut says true are never passed).
template <class Shut>
FinishStates finishWalk(const TileLevel& lv, const std::vector<std::vector<bool>>& boxed,
                        path::Point start, doodad::Type keycard, const Shut& shut) {
  const auto W = static_cast<std::int64_t>(lv[0].size());
  const auto H = static_cast<std::int64_t>(lv[0][0].size());
  FinishStates seen(at(W), std::vector<std::array<bool, finishKeys>>(at(H)));
  struct State {
    std::int64_t x, y;
    std::size_t k;
  };
  std::deque<State> queue;
  const auto visit = [&](std::int64_t x, std::int64_t y, std::size_t k) {
    if (seen[at(x)][at(y)][k]) return;
    seen[at(x)][at(y)][k] = true;
    queue.push_back({x, y, k});
  };
  if (!lv.InBounds(start.X, start.Y) || keycard < 0 || keycard >= 5) return seen;
  visit(start.X, start.Y, static_cast<std::size_t>(keycard));
  while (!queue.empty()) {
    const State s = queue.front();
    queue.pop_front();
    // An encoder on the wall just above: one hit takes its colour.
    if (s.y >= 2) {
      const auto& hung = lv[3][at(s.x)][at(s.y - 2)];
      if (hung != nullptr && hung->Id() >= tile::GreenEncoderTileID &&
          hung->Id() <= tile::PurpleEncoderTileID) {
        visit(s.x, s.y, static_cast<std::size_t>(hung->Id() - tile::GreenEncoderTileID + 1));
      }
    }
    for (const auto& [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}}) {
      const std::int64_t nx = s.x + dx, ny = s.y + dy;
      if (!lv.InBounds(nx, ny) || boxed[at(nx)][at(ny)]) continue;
      if (auto* door = dynamic_cast<tile::DoorTile*>(lv[1][at(nx)][at(ny)].get())) {
        const std::int64_t lock = door->Lock.load();
        if (shut(nx, ny) || (lock != 0 && lock != static_cast<std::int64_t>(s.k))) continue;
      }
      visit(nx, ny, s.k);
    }
  }
  return seen;
}

inline bool finishAnyKey(const FinishStates& seen, std::size_t x, std::size_t y) {
  for (bool b : seen[x][y]) {
    if (b) return true;
  }
  return false;
}

// The broken rules of a generated level (empty when it can be finished).
// Reads the world tree, so it runs before the next level's fresh scene.
inline std::vector<std::string> finishableFaults(const Generated& g, Climate climate,
                                                 doodad::Type keycard) {
  std::vector<std::string> faults;
  const auto fault = [&faults](const std::string& tag, const std::string& detail) {
    // One line per rule, with the first place it breaks.
    for (const auto& f : faults) {
      if (f.starts_with(tag + ":")) return;
    }
    faults.push_back(tag + ": " + detail);
  };
  const auto cell = [](std::int64_t x, std::int64_t y) {
    return std::to_string(x) + "," + std::to_string(y);
  };
  const TileLevel& lv = g.Level;
  const auto W = static_cast<std::int64_t>(lv[0].size());
  const auto H = static_cast<std::int64_t>(lv[0][0].size());
  const auto walkable = [&](std::int64_t x, std::int64_t y) {
    const auto& t = lv[0][at(x)][at(y)];
    return !t->IsNil() && passableID(t->Id());
  };

  // Wall boxes against the tiles.
  const auto boxed = finishCellsUnder(class_::WallLabel, lv);
  for (std::int64_t x = 0; x < W; ++x) {
    for (std::int64_t y = 0; y < H; ++y) {
      if (walkable(x, y) && boxed[at(x)][at(y)]) fault("box over floor", cell(x, y));
      if (finishWallPiece(lv[0][at(x)][at(y)]->Id()) && !boxed[at(x)][at(y)]) {
        fault("wall without box", cell(x, y));
      }
    }
  }

  // Encoders and supply stations: every one asked for hangs.
  std::map<doodad::Type, std::int64_t> planned, hung;
  for (const doodad::Type t : g.PlannedEncoders) {
    if (t >= doodad::GreenEncoderDoodadType && t <= doodad::PurpleEncoderDoodadType) ++planned[t];
  }
  std::int64_t supplies = 0, suppliesAsked = 0;
  for (std::int64_t x = 0; x < W; ++x) {
    for (std::int64_t y = 0; y < H; ++y) {
      const auto& t = lv[3][at(x)][at(y)];
      if (t == nullptr) continue;
      if (t->Id() >= tile::GreenEncoderTileID && t->Id() <= tile::PurpleEncoderTileID) {
        ++hung[t->Id() - tile::GreenEncoderTileID + doodad::GreenEncoderDoodadType];
      }
      if (t->Id() == tile::SupplyTileID) ++supplies;
    }
  }
  for (const auto& [type, n] : planned) {
    if (hung[type] < n) {
      fault("encoder lost", "type " + std::to_string(type) + ": " + std::to_string(hung[type]) +
                                " of " + std::to_string(n));
    }
  }
  for (const auto& r : g.Rooms) {
    for (const auto& rect : r.DoodadRects) {
      if (rect.DoodadType == doodad::SupplyDoodadType) suppliesAsked += rect.Count;
    }
  }
  if (supplies < suppliesAsked) {
    fault("supply lost", std::to_string(supplies) + " of " + std::to_string(suppliesAsked));
  }

  // The walk.
  const path::Point start{static_cast<std::int64_t>(PlayerStartX) / 16,
                          static_cast<std::int64_t>(PlayerStartY) / 16};
  if (!lv.InBounds(start.X, start.Y)) {
    fault("start outside", cell(start.X, start.Y));
    return faults;
  }
  const auto open = [](std::int64_t, std::int64_t) { return false; };
  const FinishStates walked = finishWalk(lv, boxed, start, keycard, open);
  for (std::int64_t x = 0; x < W; ++x) {
    for (std::int64_t y = 0; y < H; ++y) {
      if (!finishAnyKey(walked, at(x), at(y))) continue;
      if (!walkable(x, y) || x == 0 || y == 0 || x == W - 1 || y == H - 1) {
        fault("walked out", cell(x, y) + " id " + std::to_string(lv[0][at(x)][at(y)]->Id()));
      }
    }
  }
  if (climate == BossClimate) return faults;

  const room::Room* exitRoom = nullptr;
  for (const auto& r : g.Rooms) {
    if (r.LevelEnd) exitRoom = &r;
  }
  if (exitRoom == nullptr) {
    fault("no exit room", "");
    return faults;
  }
  const auto zone = finishCellsUnder(class_::LevelExitLabel, lv);
  const auto reachesExit = [&](const FinishStates& seen) {
    for (std::int64_t x = 0; x < W; ++x) {
      for (std::int64_t y = 0; y < H; ++y) {
        if (zone[at(x)][at(y)] && finishAnyKey(seen, at(x), at(y))) return true;
      }
    }
    return false;
  };
  if (!reachesExit(walked)) fault("exit not reached", "lock " + std::to_string(g.ExitLock));

  // With the exit room's own doors shut for good, the exit stays out of reach.
  if (g.ExitLock > 0) {
    const auto exitDoor = [&](std::int64_t x, std::int64_t y) {
      return x >= exitRoom->Point.X && x < exitRoom->Point.X + cols(*exitRoom) &&
             y >= exitRoom->Point.Y && y < exitRoom->Point.Y + rowsOf(*exitRoom);
    };
    if (reachesExit(finishWalk(lv, boxed, start, keycard, exitDoor))) {
      fault("exit without its colour", "lock " + std::to_string(g.ExitLock));
    }
  }
  return faults;
}

// A level as the campaign offers it: zone z (0 to 2, the zones cleared) gives
// the difficulty, the climate (z / 2), the truck's size (z + 6, times 1.2 for
// the large type) and the carried keycard (none in the first zone, else the
// seed's pick of the five). Generated as the game-level scene does: the
// process-wide generator seeded, then the mix, StartGeneration and Generate.
struct CampaignLevel {
  std::int64_t zone = 0;
  std::int64_t type = StandardLevelType;
  std::int64_t seed = 0;

  Climate climate() const { return zone / 2; }
  doodad::Type keycard() const { return zone == 0 ? 0 : seed % 5; }
  std::string name() const {
    return "zone " + std::to_string(zone) + " type " + std::to_string(type) + " seed " +
           std::to_string(seed);
  }
  Generated generate() const {
    std::int64_t size = zone + 6;
    if (type == LargeLevelType) size = static_cast<std::int64_t>(static_cast<double>(size) * 1.2);
    vorn::alg::Seed(seed);
    auto [mix, sizeR] = levelMix(type, size, climate());
    StartGeneration();
    return Generate(climate(), zone, keycard(), sizeR, mix);
  }
};

}  // namespace trelo::structure::pipeline
