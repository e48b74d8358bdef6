/*
 * Builds a playable tile level from a room mix. orderedBlocks orders the room blocks, and Generate
 * runs three stages over one shared State. stageOne separates the blocks into placed rooms and
 * stamps their tiles, path nodes and wall-face flags; stageTwo places doodads, encoders and
 * goodies; stageThree connects the rooms, removes doodads, keeps the exit reachable, clears patrol
 * routes, spawns doodads, then assigns walls and floors and draws every tile. Stamping must come
 * before doodad placement and wall assignment, because both read the wall grid it fills. levelMix,
 * Info and SelectInfo choose the mix, size and enemies for a level type, and
 * GenerateLevelSelectRoom builds the one-room select level with the same stamping and wall steps.
 */
#include "trelo/structure/pipeline/pipeline.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "trelo/class/labels.h"
#include "trelo/structure/doodad/spawners.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/goody/goody.h"
#include "trelo/structure/level/cluster.h"
#include "trelo/structure/level/corridors.h"
#include "trelo/structure/level/placement.h"
#include "trelo/structure/level/producers.h"
#include "trelo/structure/level/walls.h"
#include "trelo/structure/overlay/overlay.h"
#include "trelo/structure/path/astar.h"
#include "trelo/structure/path/nodes.h"
#include "trelo/structure/room/block.h"
#include "trelo/structure/room/catalogue.h"
#include "trelo/structure/room/kinds.h"
#include "trelo/structure/structure.h"
#include "trelo/text/names.h"
#include "trelo/tile/door.h"
#include "trelo/tile/kinds.h"
#include "trelo/tile/types.h"
#include "trelo/ui/ui.h"
#include "vorn/alg/random.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/render/drawstack.h"
#include "vorn/render/loader.h"
#include "vorn/render/mods.h"

namespace trelo::structure::pipeline {

using level::GroundLayer;
using level::ObjectLayer;
using level::WallGrid;
using level::WallHungLayer;
using vorn::alg::intgeom::Point;

namespace {

// Casts without a check: a negative value wraps to a huge index, so callers test bounds (InBounds)
// before indexing.
std::size_t at(std::int64_t v) {
  return static_cast<std::size_t>(v);
}

// Width in cells is the column count of layer 0. Tiles must hold at least one layer; rows guards
// only an empty layer 0 and then gives 0.
std::int64_t columns(const room::Room& r) {
  return static_cast<std::int64_t>(r.Tiles[0].size());
}
std::int64_t rows(const room::Room& r) {
  return r.Tiles[0].empty() ? 0 : static_cast<std::int64_t>(r.Tiles[0][0].size());
}

// tile::NewBasic is the factory NewLevel is given for the level's cells; stampRoom and stageThree
// later replace or restyle those cells.
TileLevel newTileLevel(std::int64_t w, std::int64_t h) {
  return level::NewLevel<tile::Tile>(w, h, [] { return tile::NewBasic(); });
}

// Sized like the ground layer, with one WallBools of eight direction flags per cell, all false;
// later steps set the flags where empty cells touch ground.
WallGrid newWalls(const TileLevel& lv) {
  WallGrid walls(lv[GroundLayer].size());
  for (std::size_t x = 0; x < walls.size(); ++x) {
    walls[x].assign(lv[GroundLayer][x].size(), level::WallBools{});
  }
  return walls;
}

// Flags the empty ground neighbours of a drawn ground tile at (x, y).
void markNeighbours(const TileLevel& lv, WallGrid& walls, std::int64_t x, std::int64_t y) {
  // Flag k of the empty neighbour records that drawn ground lies at offset minus XYMods[k] from
  // it; AssignWalls later reads these flags.
  for (std::size_t k = 0; k < 8; ++k) {
    const std::int64_t nx = x + XYMods[2 * k];
    const std::int64_t ny = y + XYMods[2 * k + 1];
    // Only empty ground becomes a wall face; neighbours off the map are skipped.
    if (lv.InBounds(nx, ny) && tile::IsNil(lv[GroundLayer][at(nx)][at(ny)])) {
      walls[at(nx)][at(ny)][k] = true;
    }
  }
}

// Stamps the room's four layers of ids into the level: prototypes copied
// (their weight added when weights is given, doors locked with the room's
// lock), every held tile given its picture, drawn ground marking its empty
// neighbours. Returns whether a cell fell outside the level.
bool stampRoom(TileLevel& lv, const room::Room& r, Climate climate, IntGrid* weights,
               WallGrid& walls) {
  bool outOfBounds = false;
  for (std::size_t l = 0; l < level::LayerCount; ++l) {
    const auto& layer = r.Tiles[l];
    for (std::size_t x = 0; x < layer.size(); ++x) {
      for (std::size_t y = 0; y < layer[x].size(); ++y) {
        // Room-local (x, y) plus the room's Point gives level coordinates.
        const std::int64_t X = r.Point.X + static_cast<std::int64_t>(x);
        const std::int64_t Y = r.Point.Y + static_cast<std::int64_t>(y);
        // Off-map cells are skipped but reported, so the caller can warn and the rest of the room
        // is still stamped.
        if (!lv.InBounds(X, Y)) {
          outOfBounds = true;
          continue;
        }
        const tile::ID id = layer[x][y];
        // NoTileID leaves the level's existing cell untouched, so rooms can overlap without
        // erasing each other.
        if (id == tile::NoTileID) continue;
        auto& cell = lv[l][at(X)][at(Y)];
        // An id missing from TileTypes keeps the existing cell, which still gets the id's picture
        // below if it is non-null.
        if (auto it = tile::TileTypes.find(id); it != tile::TileTypes.end()) {
          // Weights are added, not set: two rooms stamping the same cell sum their weights.
          if (weights != nullptr) (*weights)[at(X)][at(Y)] += it->second.Weight;
          cell = it->second.T->Copy();
          if (auto* door = dynamic_cast<tile::DoorTile*>(cell.get())) door->LockWith(r.Lock);
        }
        // A null cell here has nothing to style or mark.
        if (cell == nullptr) continue;
        cell->AssignRenderable(climate, id);
        // Only ground with a renderable marks neighbours; a ground tile left without a picture
        // creates no wall faces.
        if (l == GroundLayer && cell->GetR() != nullptr) markNeighbours(lv, walls, X, Y);
      }
    }
  }
  return outOfBounds;
}

// Positions every tile on its cell and draws it at 16y + 16L + 16.
void drawTiles(TileLevel& lv) {
  // Draw layer grows with row and tile layer: y = 3 on layer 1 gives 16·3 + 16 + 16 = 80, so lower
  // rows and higher layers get larger values.
  for (std::size_t l = 0; l < level::LayerCount; ++l) {
    for (std::size_t x = 0; x < lv[l].size(); ++x) {
      for (std::size_t y = 0; y < lv[l][x].size(); ++y) {
        const auto& t = lv[l][x][y];
        if (t == nullptr) continue;
        // Pixel position is the cell index times the tile size.
        tile::Tile& placed = t->ShiftPos(static_cast<double>(x) * TileWidthf64,
                                         static_cast<double>(y) * TileHeightf64);
        placed.SetLayer(static_cast<std::int64_t>(16 * y + 16 * l + 16));
        // Ground goes through FloorDraw, every other layer through Draw; both results are
        // discarded.
        if (l == GroundLayer) {
          (void)placed.FloorDraw();
        } else {
          (void)placed.Draw();
        }
      }
    }
  }
}

}  // namespace

// Registers the exit collision zone and draws the exit's door sprites along its top. The sprites
// are returned, but stageOne ignores them.
std::vector<std::shared_ptr<vorn::render::Sprite>> MarkExit(const room::Room& r) {
  std::vector<std::shared_ptr<vorn::render::Sprite>> drawn;
  const std::int64_t w = columns(r);
  const std::int64_t h = rows(r);
  // The zone spans the room's full pixel width; its height divides by two before scaling, e.g. 9
  // rows gives (4·16)/3 ≈ 21.3 px.
  vorn::collision::Add(vorn::collision::NewLabeledSpace(
      16.0 * static_cast<double>(r.Point.X), 16.0 * static_cast<double>(r.Point.Y),
      16.0 * static_cast<double>(w), static_cast<double>((h / 2) * 16) / 3.0,
      class_::LevelExitLabel));
  const vorn::render::SpriteSheet doors = vorn::render::GetSheet("32x64/enddoors.png");
  std::shared_ptr<vorn::render::Sprite> last;
  // One sprite per two columns, from column X+1 while m < X+w−1. For w = 8 this gives m = X+1,
  // X+3, X+5, and X+3 takes the middle frame.
  for (std::int64_t m = r.Point.X + 1; m < r.Point.X + w - 1; m += 2) {
    const bool middle = m == r.Point.X + (w / 2) - 1 || m == r.Point.X + (w / 2);
    const auto frame = doors.At(middle ? 0 : 1, 0);
    if (frame == nullptr) continue;
    auto door = std::dynamic_pointer_cast<vorn::render::Sprite>(frame->Copy());
    if (door == nullptr) continue;
    // Sprites sit two rows above the room; their draw layer is their y plus 80 plus 48.
    door->SetPos(16.0 * static_cast<double>(m), 16.0 * static_cast<double>(r.Point.Y - 2));
    ui::Draw(door, static_cast<std::int64_t>(door->GetY() + 16 * 5) + 48);
    last = door;
    drawn.push_back(door);
  }
  // For an odd width the last sprite is cut to half width with CutRel(0.5, 1.0).
  if (w % 2 == 1 && last != nullptr) last->Modify({vorn::render::CutRel(0.5, 1.0)});
  return drawn;
}

namespace {

// Generation's state shared by the three stages.
struct State {
  // Fields filled by stageOne and read or changed by the later stages; Generate copies the results
  // out.
  Climate climate = 0;
  std::int64_t difficulty = 0;
  doodad::Type playerKeycard = 0;
  TileLevel lv;
  std::int64_t width = 0, height = 0;
  std::vector<room::Room> roomList;
  IntGrid pathWeights;
  WallGrid walls;
  // Encoder type → need: 1 means a locked room's colour (two encoders), 2 means the exit's colour;
  // entries holding 0 also appear, because operator[] inserts them during lookup.
  std::map<doodad::Type, std::int64_t> encodersNeededMap;
  // Index of the last path node pushed, −1 before any; stored per room in NodeIndexes.
  std::int64_t pathNodeIndex = -1;
  std::int64_t exitEncoderCount = 0;
  // Stays −1 until an end room is stamped; keepExitReachable sets it to 0 when it unlocks the
  // exit.
  doodad::Type exitLock = -1;
  // Encoder types in planning order: in-spot overlays, then level-wide ones, then any exit encoder
  // keepExitReachable hangs.
  std::vector<doodad::Type> plannedEncoders;
  std::vector<std::shared_ptr<effects::Pickup>> goodies;
};

void stageOne(State& s, std::int64_t sizeR, RoomMix& desiredRooms) {
  std::vector<room::Block> blocks = orderedBlocks(s.climate, sizeR, desiredRooms);
  // Turns the ordered blocks into positioned rooms and the level's width and height.
  room::Separated sep = room::SeparateRoomBlocks(blocks, s.difficulty);
  s.roomList = std::move(sep.rooms);
  s.width = sep.W;
  s.height = sep.H;
  vorn::dlog::Verb("w, h", s.width, s.height);

  vorn::dlog::Info("Creating Level");
  s.lv = newTileLevel(s.width, s.height);
  vorn::dlog::Info("Level Initialized");
  s.walls = newWalls(s.lv);
  // The path-node globals are appended per room, so they are emptied here; otherwise a second
  // generation would add to the first.
  path::LevelNodes.clear();
  path::NodeIndexes.clear();
  // max guards a negative height that would otherwise wrap through at().
  s.pathWeights.assign(at(s.width),
                       std::vector<std::int64_t>(at(std::max<std::int64_t>(s.height, 0)), 0));
  s.encodersNeededMap.clear();
  s.pathNodeIndex = -1;

  for (std::size_t i = 0; i < s.roomList.size(); ++i) {
    // r is a copy, so the lock chosen at the exit reaches its stamped doors and s.exitLock but not
    // s.roomList; later code reads s.exitLock for the exit room.
    room::Room r = s.roomList[i];
    vorn::dlog::Verb("Room index is at Tile", i, r.Point.X, r.Point.Y);
    // The player starts in pixels at the start room's first path node; a start room without nodes
    // leaves PlayerStartX/Y unchanged.
    if (r.LevelStart && !r.PathNodes.empty()) {
      PlayerStartX = static_cast<double>((r.PathNodes[0].X + r.Point.X) * TileWidth);
      PlayerStartY = static_cast<double>((r.PathNodes[0].Y + r.Point.Y) * TileHeight);
    }
    if (r.LevelEnd) {
      MarkExit(r);
      r.Lock = doodad::RandLock();
      s.exitLock = r.Lock;
      // Setting 2 overwrites a 1 that an earlier locked room of the same colour left.
      s.encodersNeededMap[doodad::EncoderTypeOf(r.Lock)] = 2;
    } else if (r.Lock > 0 && r.Lock != s.playerKeycard &&
               s.encodersNeededMap[doodad::EncoderTypeOf(r.Lock)] == 0) {
      s.encodersNeededMap[doodad::EncoderTypeOf(r.Lock)] = 1;
    }
    // After this loop pathNodeIndex is the room's last node; a room without nodes repeats the
    // previous room's index in NodeIndexes.
    for (const Point& p : r.PathNodes) {
      path::LevelNodes.push_back({p.X + r.Point.X, p.Y + r.Point.Y});
      ++s.pathNodeIndex;
    }
    path::NodeIndexes.push_back({s.pathNodeIndex, r.PatrolWeight});
    // Stamping follows AddProducers' inputs: producers read the same weights the stamp has just
    // summed.
    const bool outOfBounds = stampRoom(s.lv, r, s.climate, &s.pathWeights, s.walls);
    level::AddProducers(s.lv, r, r.Point.X, r.Point.Y, s.pathWeights);
    if (outOfBounds) vorn::dlog::Warn("Room was not fully on the map: ", i);
  }
  vorn::dlog::Info("Rooms placed");
  for (const Point& p : path::LevelNodes) {
    // Assumes each in-bounds ground cell is non-null; NewLevel's factory provides that for cells
    // no room stamped.
    if (s.lv.InBounds(p.X, p.Y)) s.lv[GroundLayer][at(p.X)][at(p.Y)]->SetPatrolNode(true);
  }
}

void stageTwo(State& s) {
  std::map<doodad::Location, std::vector<Point>> pointsOfInterest;
  for (std::size_t i = 0; i < s.roomList.size(); ++i) {
    const room::Room& r = s.roomList[i];
    // The first room's doodad rects pass weight 1000, every other room's pass 0.
    const std::int64_t weight = i == 0 ? 1000 : 0;
    const std::int64_t w = columns(r);
    const std::int64_t h = rows(r);
    for (const doodad::Rect& rect : r.DoodadRects) {
      level::PlaceDoodads(s.lv, rect, r.Point.X, r.Point.Y, w, h, s.climate, s.pathWeights, weight,
                          s.walls);
    }
    // Points are stored in level coordinates. std::map keeps locations sorted by key, which fixes
    // the order the switch below sees them in.
    for (const auto& [location, points] : r.DoodadPoints) {
      for (const Point& p : points) {
        pointsOfInterest[location].push_back({p.X + r.Point.X, p.Y + r.Point.Y});
      }
    }
  }

  // Encoder spots and health pickups first (the map's order), then the
  // encoders left without a spot over the whole level.
  std::vector<Point> encoderSpots;
  if (auto it = pointsOfInterest.find(doodad::EncoderLocation); it != pointsOfInterest.end()) {
    encoderSpots = it->second;
  }
  // Splits the needed encoders into one-cell overlays on encoder spots and whole-map overlays for
  // those left over.
  EncoderOverlays encoders =
      PlanEncoders(s.encodersNeededMap, static_cast<std::int64_t>(s.roomList.size()), encoderSpots,
                   s.width, s.height);
  s.exitEncoderCount = encoders.ExitEncoderCount;
  for (const auto* rects : {&encoders.InSpots, &encoders.LevelWide}) {
    for (const doodad::Rect& r : *rects) s.plannedEncoders.push_back(r.DoodadType);
  }
  // levelWide runs parallel to roomOverlays, flagging whole-map entries; every push to one needs a
  // push to the other.
  std::vector<doodad::Rect> roomOverlays = std::move(encoders.InSpots);
  std::vector<bool> levelWide(roomOverlays.size(), false);
  std::vector<Point> neededGoodyPoints, wantedGoodyPoints;
  for (const auto& [location, points] : pointsOfInterest) {
    switch (location) {
      case doodad::HealthPickupLocation:
        for (const Point& p : points) {
          // A one-cell rect per health point, count 1, with a false final flag where encoders pass
          // true.
          roomOverlays.push_back(
              {{p, {p.X + 1, p.Y + 1}}, 1, doodad::HealthPickupDoodadType, false});
          levelWide.push_back(false);
        }
        break;
      case doodad::NeededGoodyLocation:
        neededGoodyPoints.insert(neededGoodyPoints.end(), points.begin(), points.end());
        break;
      case doodad::WantedGoodyLocation:
        wantedGoodyPoints.insert(wantedGoodyPoints.end(), points.begin(), points.end());
        break;
      default:
        break;
    }
  }
  for (doodad::Rect& r : encoders.LevelWide) {
    roomOverlays.push_back(std::move(r));
    levelWide.push_back(true);
  }

  // At least one needed goody exists whenever any goody spot does: the first wanted spot is
  // promoted.
  if (neededGoodyPoints.empty() && !wantedGoodyPoints.empty()) {
    vorn::dlog::Info("No needed goodies.");
    neededGoodyPoints.push_back(wantedGoodyPoints.front());
    wantedGoodyPoints.erase(wantedGoodyPoints.begin());
  }
  const auto needed = static_cast<std::int64_t>(neededGoodyPoints.size());
  const auto wanted = static_cast<std::int64_t>(wantedGoodyPoints.size());
  // The loops below clamp to goodies.size(), so fewer goodies than spots leaves spots empty.
  s.goodies = goody::GenerateGoodies(needed, needed + wanted, s.difficulty);
  // Pixel position is 16 per cell, and the render layer is the sprite's y plus 32.
  const auto place = [](const std::shared_ptr<effects::Pickup>& p, Point cell) {
    if (p == nullptr) return;
    p->SetPos(16.0 * static_cast<double>(cell.X), 16.0 * static_cast<double>(cell.Y));
    if (p->R != nullptr) p->R->SetLayer(static_cast<std::int64_t>(p->R->GetY()) + 32);
  };
  for (std::int64_t i = 0; i < needed && i < static_cast<std::int64_t>(s.goodies.size()); ++i) {
    if (s.goodies[at(i)] != nullptr) vorn::dlog::Info("Goody of type ", s.goodies[at(i)]->Bonus);
    place(s.goodies[at(i)], neededGoodyPoints[at(i)]);
  }
  // Reorders the wanted points with Below, so which wanted spots get the remaining goodies depends
  // on the seed.
  for (std::int64_t i = 0; i < wanted; ++i) {
    const std::int64_t j = Below(wanted - i);
    std::swap(wantedGoodyPoints[at(i)], wantedGoodyPoints[at(j)]);
  }
  // Goodies after the needed ones go to the reordered wanted points; unused points stay empty.
  for (std::int64_t j = 0; needed + j < static_cast<std::int64_t>(s.goodies.size()) && j < wanted;
       ++j) {
    place(s.goodies[at(needed + j)], wantedGoodyPoints[at(j)]);
  }

  // Level-wide encoders never hang in the exit room: it reserves its floor
  // and is locked, so a key that lies only behind its door would be lost.
  WallGrid outsideExit;
  // The copy is made only when some overlay is level-wide; otherwise outsideExit stays empty and
  // is never read.
  if (std::find(levelWide.begin(), levelWide.end(), true) != levelWide.end()) {
    outsideExit = s.walls;
    for (const room::Room& r : s.roomList) {
      if (!r.LevelEnd) continue;
      for (std::int64_t x = r.Point.X; x < r.Point.X + columns(r); ++x) {
        for (std::int64_t y = r.Point.Y; y < r.Point.Y + rows(r); ++y) {
          // Clearing the flags leaves no wall faces in the exit room, so wall-hung placement
          // cannot pick them.
          if (s.lv.InBounds(x, y)) outsideExit[at(x)][at(y)] = level::WallBools{};
        }
      }
    }
  }
  for (std::size_t i = 0; i < roomOverlays.size(); ++i) {
    vorn::dlog::Error("Roomover", roomOverlays[i].DoodadType);
    // The first overlay gets weight 100, the rest 0; level-wide overlays see only the faces
    // outside the exit.
    level::PlaceDoodads(s.lv, roomOverlays[i], 0, 0, s.width, s.height, s.climate, s.pathWeights,
                        i == 0 ? 100 : 0, levelWide[i] ? outsideExit : s.walls);
  }
}

// ---- Whether the exit can be reached --------------------------------------
//
// The player holds one keycard at a time, starting with the carried one; a
// hit on an encoder sets it to the encoder's colour, from the floor cell
// below the wall the encoder hangs on; a locked door lets him through only
// while he holds its keycard.

constexpr std::size_t keycards = 5;  // none, then the four colours
using KeyStates = std::vector<std::vector<std::array<bool, keycards>>>;

// Empty ground is never walkable; floor tiles and sinks are.
bool walkable(const TileLevel& lv, std::int64_t x, std::int64_t y) {
  const tile::TilePtr& t = lv[GroundLayer][at(x)][at(y)];
  return !tile::IsNil(t) && (t->IsFloor() || t->Id() == tile::SinkTileID);
}

// A cell plus the keycard held there, 0 for none and 1 to 4 for the colours.
struct KeyState {
  std::int64_t x, y;
  std::size_t k;
};

// The (cell, keycard) states reached from the given ones over floor, grates
// and sinks. With encoders, a state takes the colour of an encoder above its
// cell; doors for which shut(x, y) is true are never passed.
template <class Shut>
KeyStates walkKeys(const TileLevel& lv, const std::vector<KeyState>& from, bool encoders,
                   const Shut& shut) {
  // One flag per keycard per ground cell; a cell may be reached holding several keycards.
  KeyStates seen(lv[GroundLayer].size());
  for (std::size_t x = 0; x < seen.size(); ++x) seen[x].resize(lv[GroundLayer][x].size());
  std::vector<KeyState> todo;
  // Rejects off-map, unwalkable, out-of-range keycard and already-seen states, so each state is
  // pushed once.
  const auto visit = [&](std::int64_t x, std::int64_t y, std::size_t k) {
    if (!lv.InBounds(x, y) || !walkable(lv, x, y) || k >= keycards || seen[at(x)][at(y)][k]) {
      return;
    }
    seen[at(x)][at(y)][k] = true;
    todo.push_back({x, y, k});
  };
  for (const KeyState& s : from) visit(s.x, s.y, s.k);
  // A stack gives depth-first order; only reachability is needed, so order does not matter.
  while (!todo.empty()) {
    const KeyState s = todo.back();
    todo.pop_back();
    // The encoder is checked two rows above the cell on the wall-hung layer. Its id offset from
    // green plus one is the new keycard, e.g. green+2 gives 3. The old keycard stays reached too.
    if (encoders && lv.InBounds(s.x, s.y - 2)) {
      const tile::TilePtr& hung = lv[WallHungLayer][at(s.x)][at(s.y - 2)];
      if (hung != nullptr && hung->Id() >= tile::GreenEncoderTileID &&
          hung->Id() <= tile::PurpleEncoderTileID) {
        visit(s.x, s.y, static_cast<std::size_t>(hung->Id() - tile::GreenEncoderTileID + 1));
      }
    }
    // Four-way moves only; diagonal steps are never taken.
    for (const auto& [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}}) {
      const std::int64_t nx = s.x + dx, ny = s.y + dy;
      if (!lv.InBounds(nx, ny)) continue;
      if (const auto* door =
              dynamic_cast<const tile::DoorTile*>(lv[ObjectLayer][at(nx)][at(ny)].get())) {
        const std::int64_t lock = door->Lock.load();
        // A door with lock 0 lets every keycard through; any other lock must equal the keycard
        // index held.
        if (shut(nx, ny) || (lock != 0 && lock != static_cast<std::int64_t>(s.k))) continue;
      }
      visit(nx, ny, s.k);
    }
  }
  return seen;
}

// True if the cell was reached holding any keycard.
bool anyKey(const KeyStates& seen, std::int64_t x, std::int64_t y) {
  for (const bool b : seen[at(x)][at(y)]) {
    if (b) return true;
  }
  return false;
}

// Half-open bounds: x runs from Point.X up to, but not including, Point.X + columns.
bool inRoom(const room::Room& r, std::int64_t x, std::int64_t y) {
  return x >= r.Point.X && x < r.Point.X + columns(r) && y >= r.Point.Y && y < r.Point.Y + rows(r);
}

// The walkable cells under the exit zone of MarkExit: the room's columns,
// the rows that its (rows / 2) * 16 / 3 pixels reach.
std::vector<Point> exitZoneCells(const TileLevel& lv, const room::Room& r) {
  // Rows are taken while their top pixel lies above the zone bottom. For Y = 10 with 9 rows the
  // bottom is 160 + 64/3 ≈ 181.3, so rows 10 (160 px) and 11 (176 px) count and row 12 (192 px)
  // does not.
  std::vector<Point> out;
  const double zoneBottom =
      16.0 * static_cast<double>(r.Point.Y) + static_cast<double>((rows(r) / 2) * 16) / 3.0;
  for (std::int64_t x = r.Point.X; x < r.Point.X + columns(r); ++x) {
    for (std::int64_t y = r.Point.Y; 16.0 * static_cast<double>(y) < zoneBottom; ++y) {
      if (lv.InBounds(x, y) && walkable(lv, x, y)) out.push_back({x, y});
    }
  }
  return out;
}

// A locked exit room may be the only way from the start to every encoder of
// its colour: then no key can be had and the level cannot be won. Where the
// exit cannot be reached, one encoder of its colour is hung, by the
// wall-hung rule, on a wall above a cell that the player reaches from the
// start without the exit's doors and from which he walks to the exit
// holding its colour. Where no such wall exists the exit is unlocked.
// Levels that can be won are left as they are, without a draw.
void keepExitReachable(State& s) {
  const room::Room* exitRoom = nullptr;
  for (const room::Room& r : s.roomList) {
    // With several end rooms the last one listed is used.
    if (r.LevelEnd) exitRoom = &r;
  }
  // Nothing to do when there is no exit, the exit is unlocked (0) or never locked (−1), or the
  // start was never set.
  if (exitRoom == nullptr || s.exitLock <= 0 || PlayerStartX < 0 || PlayerStartY < 0) return;
  const std::int64_t sx = static_cast<std::int64_t>(PlayerStartX) / TileWidth;
  const std::int64_t sy = static_cast<std::int64_t>(PlayerStartY) / TileHeight;
  // The carried keycard must be a valid index 0 to 4 before it can seed a walk.
  if (!s.lv.InBounds(sx, sy) || s.playerKeycard < 0 || s.playerKeycard >= 5) return;
  const std::vector<KeyState> start = {{sx, sy, static_cast<std::size_t>(s.playerKeycard)}};
  const std::vector<Point> zone = exitZoneCells(s.lv, *exitRoom);
  const auto reaches = [&](const KeyStates& seen) {
    return std::any_of(zone.begin(), zone.end(),
                       [&](const Point& p) { return anyKey(seen, p.X, p.Y); });
  };
  const auto never = [](std::int64_t, std::int64_t) { return false; };
  // First walk with every door as usual: if the zone is reached with any keycard, the level is
  // left unchanged.
  if (reaches(walkKeys(s.lv, start, true, never))) return;

  const auto exitDoor = [&](std::int64_t x, std::int64_t y) { return inRoom(*exitRoom, x, y); };
  // The second walk treats every door inside the exit room as shut: it covers what the start
  // reaches without passing the exit's doors.
  const KeyStates before = walkKeys(s.lv, start, true, exitDoor);
  std::vector<KeyState> fromZone;
  for (const Point& p : zone) fromZone.push_back({p.X, p.Y, static_cast<std::size_t>(s.exitLock)});
  // Walks out from the zone holding the exit colour, with encoders ignored so the keycard never
  // changes. Moves are symmetric, so a cell reached here can walk back to the zone holding that
  // colour.
  const KeyStates toExit = walkKeys(s.lv, fromZone, false, never);
  // Wall faces whose floor cell below lies in both walks.
  WallGrid faces = s.walls;
  bool any = false;
  for (std::int64_t x = 0; x < s.width; ++x) {
    for (std::int64_t y = 0; y < s.height; ++y) {
      // A face is kept only when the floor cell below it lies in both walks; flag 1 of a kept face
      // is what makes any true.
      const bool usable = s.lv.InBounds(x, y + 1) && anyKey(before, x, y + 1) &&
                          toExit[at(x)][at(y + 1)][at(s.exitLock)];
      if (!usable) {
        faces[at(x)][at(y)] = level::WallBools{};
      } else if (faces[at(x)][at(y)][1]) {
        any = true;
      }
    }
  }
  const doodad::Type encoder = doodad::EncoderTypeOf(s.exitLock);
  // Counts wall-hung tiles whose id is green plus exitLock − 1, e.g. exitLock 3 gives green+2, the
  // same mapping walkKeys uses.
  const auto hungOfExit = [&] {
    std::int64_t n = 0;
    for (const auto& col : s.lv[WallHungLayer]) {
      for (const auto& t : col)
        n += t != nullptr && t->Id() == tile::GreenEncoderTileID + s.exitLock - 1;
    }
    return n;
  };
  // Success is judged by the count rising, not by any, because PlaceDoodads may still find no room
  // on the kept faces.
  const std::int64_t hungBefore = hungOfExit();
  if (any) {
    vorn::dlog::Info("Exit encoder hung where the start reaches it");
    // A whole-map rect with count 1 of the exit's encoder, limited to the kept faces.
    level::PlaceDoodads(s.lv, {{{0, 0}, {s.width, s.height}}, 1, encoder, true}, 0, 0, s.width,
                        s.height, s.climate, s.pathWeights, 0, faces);
    s.plannedEncoders.push_back(encoder);
  }
  if (hungOfExit() > hungBefore) return;

  vorn::dlog::Info("Exit unlocked: no wall for its encoder");
  // Fallback: each door in the exit room is replaced by a fresh copy of its prototype, without the
  // LockWith call stampRoom made. TileTypes.at throws if the id is absent.
  for (std::int64_t x = exitRoom->Point.X; x < exitRoom->Point.X + columns(*exitRoom); ++x) {
    for (std::int64_t y = exitRoom->Point.Y; y < exitRoom->Point.Y + rows(*exitRoom); ++y) {
      if (!s.lv.InBounds(x, y)) continue;
      auto& cell = s.lv[ObjectLayer][at(x)][at(y)];
      if (dynamic_cast<const tile::DoorTile*>(cell.get()) == nullptr) continue;
      const tile::ID id = cell->Id();
      cell = tile::TileTypes.at(id).T->Copy();
      cell->AssignRenderable(s.climate, id);
    }
  }
  // With exitLock 0, lockedRoomWall no longer protects the exit room's walls.
  s.exitLock = 0;
}

// Whether (x, y) is a wall cell of a room whose doors are locked: empty in
// the room's ground layer and beside one of the room's own cells. Flooring
// it would open the room past its doors.
bool lockedRoomWall(const State& s, std::int64_t x, std::int64_t y) {
  for (const room::Room& r : s.roomList) {
    // The exit room's own Lock was never stored back (stageOne locked a copy), so s.exitLock
    // stands in for it.
    const doodad::Type lock = r.LevelEnd ? s.exitLock : r.Lock;
    if (lock <= 0 || !inRoom(r, x, y)) continue;
    const auto& ground = r.Tiles[GroundLayer];
    const std::int64_t lx = x - r.Point.X, ly = y - r.Point.Y;
    // Local coordinates are valid here because inRoom passed; cells the room itself fills are not
    // walls.
    if (ground[at(lx)][at(ly)] != tile::NoTileID) continue;
    // Any of the eight neighbours inside the room having ground makes the empty cell part of the
    // room's wall ring.
    for (std::size_t k = 0; k < 8; ++k) {
      const std::int64_t nx = lx + XYMods[2 * k], ny = ly + XYMods[2 * k + 1];
      if (nx >= 0 && ny >= 0 && nx < columns(r) && ny < rows(r) &&
          ground[at(nx)][at(ny)] != tile::NoTileID) {
        return true;
      }
    }
  }
  return false;
}

void stageThree(State& s) {
  // connectionStage holds a corridor number per cell, 0 for none; pathSizes is indexed by that
  // number.
  level::Corridors c = level::ConnectRooms(s.lv, s.climate, s.roomList);
  vorn::dlog::Info("Connect SubRoutine Completed");
  vorn::dlog::Info(fmt::format("[{}]", fmt::join(c.pathSizes, " ")));
  // The first room is stamped again over whatever ConnectRooms wrote into its cells, adding its
  // weights a second time.
  if (!s.roomList.empty()) stampRoom(s.lv, s.roomList[0], s.climate, &s.pathWeights, s.walls);

  for (std::size_t x = 0; x < c.connectionStage.size(); ++x) {
    for (std::size_t y = 0; y < c.connectionStage[x].size(); ++y) {
      const std::int64_t n = c.connectionStage[x][y];
      if (n == 0) continue;
      auto& ground = s.lv[GroundLayer][x][y];
      // A lane (the forest's extra ones stray) through a locked room's wall
      // would let the player past its doors: the wall stays.
      if (ground->IsNil() &&
          lockedRoomWall(s, static_cast<std::int64_t>(x), static_cast<std::int64_t>(y))) {
        continue;
      }
      // Empty ground becomes floor by restyling the existing tile; a cell on a corridor whose
      // pathSizes entry is 1 becomes a Grate with +10000 path weight.
      if (ground->IsNil()) {
        ground->AssignRenderable(s.climate, tile::FloorTileID);
        // at(n) < size guards corridor numbers that pathSizes does not cover.
        if (at(n) < c.pathSizes.size() && c.pathSizes[at(n)] == 1) {
          ground = std::make_shared<tile::Grate>();
          s.pathWeights[x][y] += 10000;
          ground->AssignRenderable(s.climate, tile::GrateTileID);
        }
      }
      // Every corridor cell that is not skipped marks its empty neighbours as wall faces, the same
      // way markNeighbours does, even when it was already ground.
      for (std::size_t k = 0; k < 8; ++k) {
        const std::int64_t nx = static_cast<std::int64_t>(x) + XYMods[2 * k];
        const std::int64_t ny = static_cast<std::int64_t>(y) + XYMods[2 * k + 1];
        if (s.lv.InBounds(nx, ny) && tile::IsNil(s.lv[GroundLayer][at(nx)][at(ny)])) {
          s.walls[at(nx)][at(ny)][k] = true;
        }
      }
    }
  }
  vorn::dlog::Info("Rooms connected");
  vorn::dlog::Info("DOverlay Rects sorta there");

  for (std::size_t i = 0; i < s.roomList.size(); ++i) {
    const room::Room& r = s.roomList[i];
    vorn::dlog::Info("Idx for roomList", i);
    // A tile is removed only when its id maps to a doodad type in this climate and the room flags
    // that type true in DoodadRemove.
    const auto removes = [&](const tile::TilePtr& t) {
      const auto type = doodad::TypeOf(s.climate, t->Id());
      if (!type) return false;
      const auto it = r.DoodadRemove.find(*type);
      return it != r.DoodadRemove.end() && it->second;
    };
    for (std::int64_t x = r.Point.X; x < r.Point.X + columns(r); ++x) {
      // The scan starts one row above the room so that doodads hung just over its top edge are
      // covered.
      for (std::int64_t y = r.Point.Y - 1; y < r.Point.Y + rows(r); ++y) {
        vorn::dlog::Verb(r.DoodadRemove.size(), "XY", x, y);
        if (r.DoodadRemove.empty() || !s.lv.InBounds(x, y)) continue;
        if (auto& object = s.lv[ObjectLayer][at(x)][at(y)]; object != nullptr) {
          vorn::dlog::Info("try");
          if (removes(object)) {
            vorn::dlog::Info("Lie");
            object = nullptr;
            // Freed object cells drop their path weight to 0; wall-hung removals leave weights
            // alone.
            s.pathWeights[at(x)][at(y)] = 0;
          }
        }
        if (auto& hung = s.lv[WallHungLayer][at(x)][at(y)]; hung != nullptr) {
          vorn::dlog::Info("Shy");
          if (removes(hung)) {
            vorn::dlog::Info("Cry");
            hung = nullptr;
          }
        }
      }
    }
  }
  vorn::dlog::Info("Doodads Removed");
  // Runs after corridors and removals, so its walks see the final ground, doors and encoders.
  keepExitReachable(s);
  for (std::size_t x = 0; x < s.pathWeights.size(); ++x) {
    for (std::size_t y = 0; y < s.pathWeights[x].size(); ++y) {
      // Empty ground gets +100000 so A* in ClearRoutes avoids walls.
      if (tile::IsNil(s.lv[GroundLayer][x][y])) s.pathWeights[x][y] += 100000;
    }
  }

  vorn::dlog::Info("Patrol Rooms In level");
  // Clears blocking doodads along the A* routes between consecutive first patrol nodes.
  ClearRoutes(s.lv, s.climate, s.pathWeights, path::AllFirstNodes(Generator()));

  vorn::dlog::Info("Doodads Created");
  const auto& spawners = doodad::Functions();
  // Layers from index 1 up are scanned; each tile id with a spawner function gets one call with
  // its cell.
  for (std::size_t l = 1; l < level::LayerCount; ++l) {
    for (std::size_t x = 0; x < s.lv[l].size(); ++x) {
      for (std::size_t y = 0; y < s.lv[l][x].size(); ++y) {
        const auto& t = s.lv[l][x][y];
        if (t == nullptr) continue;
        if (auto f = spawners.find(t->Id()); f != spawners.end()) {
          f->second(static_cast<std::int64_t>(x), static_cast<std::int64_t>(y));
        }
      }
    }
  }

  // Turns the wall flags into wall tiles and returns the corners that collision is built from.
  auto corners = level::AssignWalls(s.lv, s.climate, s.walls);
  level::AddWallCollision(corners, s.lv);

  // The boss climate shares the base climate's four floors.
  const auto floors = level::validFloors.find(s.climate);
  // A climate missing from validFloors falls back to 4 floors; the weights are uniform, e.g. n = 4
  // gives 0.25 each.
  const std::int64_t n = floors != level::validFloors.end() ? floors->second : 4;
  level::ClusterFloors(s.lv, s.climate, std::vector<double>(at(n), 1.0 / static_cast<double>(n)));
  vorn::dlog::Info("Walls and their collision added");

  // Drawing comes last so tiles are positioned after every replacement above.
  drawTiles(s.lv);
  // The overlay covers the whole level, takes the final ground layer and is drawn at layer 1.
  auto ov = overlay::New(s.width, s.height);
  ov->AssignActive(s.lv[GroundLayer]);
  (void)vorn::render::Draw(ov, 1);

  vorn::dlog::Info("The level has been Generated");
  // Needs NodeIndexes complete, which stageOne guarantees.
  path::SetCumulativeWeights();
}

}  // namespace

// Need 1 adds two encoders of the type. Need 2 adds max(rooms/4, 2) exit encoders and records that
// count, e.g. 12 rooms give 3 and 5 rooms give 2. Other values add nothing.
EncoderOverlays PlanEncoders(const std::map<doodad::Type, std::int64_t>& encodersNeededMap,
                             std::int64_t rooms, const std::vector<Point>& spots,
                             std::int64_t width, std::int64_t height) {
  EncoderOverlays out;
  std::vector<doodad::Type> encodersNeeded;
  for (const auto& [type, value] : encodersNeededMap) {
    if (value == 1) {
      encodersNeeded.push_back(type);
      encodersNeeded.push_back(type);
    } else if (value == 2) {
      out.ExitEncoderCount = std::max<std::int64_t>(rooms / 4, 2);
      vorn::dlog::Error(out.ExitEncoderCount, "Encoder lists populated");
      encodersNeeded.insert(encodersNeeded.end(), at(out.ExitEncoderCount), type);
    }
  }
  // Each spot takes the last type in the list; spots beyond the needed encoders get a type drawn
  // as 8 + Below(4).
  for (const Point& p : spots) {
    doodad::Type t;
    if (!encodersNeeded.empty()) {
      t = encodersNeeded.back();
      encodersNeeded.pop_back();
    } else {
      t = 8 + Below(4);
    }
    out.InSpots.push_back({{p, {p.X + 1, p.Y + 1}}, 1, t, true});
  }
  // Encoders left without a spot become whole-map rects.
  for (const doodad::Type t : encodersNeeded) {
    out.LevelWide.push_back({{{0, 0}, {width, height}}, 1, t, true});
  }
  return out;
}

void ClearRoutes(TileLevel& lv, Climate climate, IntGrid& pathWeights,
                 const std::vector<Point>& firstNodes) {
  // Clearing also zeroes the path weight, so later A* runs in this loop find the cleared cells
  // cheaper.
  const auto clear = [&](std::int64_t x, std::int64_t y) {
    if (!lv.InBounds(x, y)) return;
    lv[ObjectLayer][at(x)][at(y)] = nullptr;
    pathWeights[at(x)][at(y)] = 0;
  };
  for (std::size_t i = 0; i + 1 < firstNodes.size(); ++i) {
    for (const Point& p : path::AStar(firstNodes[i], firstNodes[i + 1], pathWeights)) {
      if (!lv.InBounds(p.X, p.Y)) continue;
      const auto& cell = lv[ObjectLayer][at(p.X)][at(p.Y)];
      // Ids above FakePartTileIDOffset and empty cells are skipped.
      if (cell == nullptr || cell->Id() > tile::FakePartTileIDOffset) continue;
      const auto type = doodad::TypeOf(climate, cell->Id());
      // Boss terminals stay: they are the level's goal, and a boss level
      // with fewer than four cannot be won.
      if (!type || *type == doodad::BossTerminalDoodadType) continue;
      const doodad::Desc d = doodad::DescriptionOf(climate, *type);
      // Only solid, non-destructible doodads with a known description are cleared.
      if (d.Id == 0 || !d.Solid || d.Destructible) continue;
      // A multi-cell doodad clears every set cell of its collision mask, with row r at y = p.Y − H
      // + 1 + r; for H = 3, row 0 lands at p.Y − 2, so p is the bottom row. Without a mask nothing
      // is cleared.
      if (d.W > 1 || d.H > 1) {
        const auto mask = doodad::Collision.find(d.Id);
        if (mask == doodad::Collision.end()) continue;
        for (std::size_t r = 0; r < mask->second.size(); ++r) {
          for (std::size_t c = 0; c < mask->second[r].size(); ++c) {
            if (mask->second[r][c]) {
              clear(p.X + static_cast<std::int64_t>(c),
                    p.Y - d.H + 1 + static_cast<std::int64_t>(r));
            }
          }
        }
      } else {
        clear(p.X, p.Y);
      }
    }
  }
}

std::vector<room::Block> orderedBlocks(Climate climate, std::int64_t sizeR, RoomMix& desiredRooms) {
  vorn::dlog::Info("Generating a level\n\n");
  path::ClearSupply();
  vorn::dlog::Info("climate", climate);
  // A sizeR of 0 means 5. A mismatch with the mix total is only logged; the mix decides how many
  // blocks there are.
  if (sizeR == 0) sizeR = 5;
  std::int64_t n = 0;
  for (const auto& [id, count] : desiredRooms) n += count;
  if (n != sizeR) {
    vorn::dlog::Error("Mismatch in number of rooms requested and the number given.", n, sizeR);
  }
  std::vector<room::Block> blocks(at(std::max<std::int64_t>(n, 0)));
  std::size_t fill = 0;
  const auto put = [&](room::Block b) {
    if (fill >= blocks.size()) blocks.resize(fill + 1);
    blocks[fill++] = std::move(b);
  };
  // The start block goes to index 0. Its count is zeroed in the caller's mix, so the loop below
  // skips it.
  if (auto it = desiredRooms.find(room::StartRoomID); it != desiredRooms.end()) {
    put(room::GetRoomOfType(room::StartRoomID, climate));
    it->second = 0;
  }
  // The end block is written straight to index 1, and its count is zeroed the same way.
  if (auto it = desiredRooms.find(room::EndRoomID); it != desiredRooms.end() && it->second != 0) {
    if (blocks.size() < 2) blocks.resize(2);
    blocks[1] = room::GetRoomOfType(room::EndRoomID, climate);
    it->second = 0;
    ++fill;
  }
  for (const auto& [id, count] : desiredRooms) {
    for (std::int64_t i = 0; i < count;) {
      room::Block b = room::GetLevelChunks(id, climate);
      // Blocks of the picks 4 to 9 are single rooms without chunks: they
      // count one room each, so the count always ends.
      const std::int64_t step =
          id >= 4 && id <= 9 ? std::max<std::int64_t>(1, static_cast<std::int64_t>(b.chunks.size()))
                             : 1;
      put(std::move(b));
      i += step;
    }
  }
  const auto total = static_cast<std::int64_t>(blocks.size());
  // Shuffles indexes 3 to total−1 among positions from 2 up, leaving 0 and 1 fixed.
  for (std::int64_t k = total - 1; k >= 3; --k) {
    const std::int64_t j = 2 + Below(k - 2);
    vorn::dlog::Error("J is ", j);
    std::swap(blocks[at(k)], blocks[at(j)]);
  }
  // Moves the end block from index 1 to the last position; with total 2 the swap does nothing.
  if (total >= 2) std::swap(blocks[1], blocks[at(total - 1)]);
  return blocks;
}

Generated Generate(Climate climate, std::int64_t difficulty, doodad::Type playerKeycard,
                   std::int64_t sizeR, RoomMix& desiredRooms) {
  State s;
  s.climate = climate;
  s.difficulty = difficulty;
  s.playerKeycard = playerKeycard;
  // The stages depend on each other's output and must run in this order.
  stageOne(s, sizeR, desiredRooms);
  stageTwo(s);
  stageThree(s);
  Generated g;
  // Level is copied out of the state; the other outputs are moved.
  g.Level = s.lv;
  g.PathWeights = std::move(s.pathWeights);
  g.Rooms = std::move(s.roomList);
  g.Goodies = std::move(s.goodies);
  g.EncodersNeeded = std::move(s.encodersNeededMap);
  g.ExitEncoderCount = s.exitEncoderCount;
  g.ExitLock = s.exitLock;
  g.PlannedEncoders = std::move(s.plannedEncoders);
  return g;
}

std::pair<RoomMix, std::int64_t> levelMix(std::int64_t levelType, std::int64_t size,
                                          Climate climate) {
  RoomMix mix;
  // The boss mix is set first but is replaced by the switch below for the types it lists.
  if (climate == BossClimate) {
    mix = {{room::StartRoomID, 1}, {room::TerminalRoomID, 4}, {room::RandomRoomID, 3}};
  } else if (levelType == LargeLevelType) {
    // A large level rounds an odd size up: size 7 becomes 8, leaving 4 random rooms.
    if (size % 2 != 0) ++size;
    mix = {{room::StartRoomID, 1},
           {room::EndRoomID, 1},
           {room::EncoderRoomID, 1},
           {room::LargeRoomID, 1},
           {room::RandomRoomID, size - 4}};
  } else {
    mix = {{room::StartRoomID, 1},
           {room::EndRoomID, 1},
           {room::EncoderRoomID, 1},
           {room::RandomRoomID, size - 3}};
  }
  switch (levelType) {
    case CellarLevelType:
      // For the switch's types the returned size is not the mix's total, e.g. the cellar with size
      // 7 has 4 rooms; orderedBlocks logs that mismatch.
      mix = {{room::StartRoomID, 1},
             {room::EndRoomID, 1},
             {room::EncoderSquareRoomID, 1},
             {room::StorageBlockChunkID, 1}};
      break;
    case ThreeRoomLevelType:
      mix = {{room::StartRoomID, 1}, {room::EndRoomID, 1}, {room::RandomRoomID, 1}};
      break;
    case WaterFontLevelType:
      mix = {{room::StartRoomID, 1}, {room::EndRoomID, 1}, {room::WaterFontPickRoomID, 2}};
      break;
    case GoodyBlockLevelType:
      mix = {{room::StartRoomID, 1}, {room::EndRoomID, 1}, {room::GoodyBlockChunkID, 1}};
      break;
    case DebugTestLevelType:
      mix = {{room::StartRoomID, 1}, {room::EndRoomID, 1}, {room::DEBUGTEST, 1}};
      break;
    default:
      break;
  }
  return {std::move(mix), size};
}

LevelResult Info(std::int64_t levelType, std::int64_t difficulty, std::int64_t size,
                 Climate climate, doodad::Type playerKeycard) {
  auto [mix, sizeR] = levelMix(levelType, size, climate);
  // StartGeneration runs before Generate.
  StartGeneration();
  Generated g = Generate(climate, difficulty, playerKeycard, sizeR, mix);
  // The returned mix has its start and end counts zeroed, because orderedBlocks edits it through
  // the reference.
  return {std::move(mix), g.Level, std::move(g.PathWeights)};
}

SelectResult SelectInfo(std::int64_t levelType, std::int64_t zonesCleared, std::int64_t) {
  // b steps up every five zones: zonesCleared 7 gives b = 1 and size 13 + Below(5).
  const std::int64_t b = zonesCleared / 5;
  std::int64_t size = zonesCleared + vorn::alg::Below(4 * b + 1) + 6;
  if (levelType == LargeLevelType) {
    // A large level scales size by 1.2 and truncates: 15 becomes 18.
    size = static_cast<std::int64_t>(static_cast<double>(size) * 1.2);
  }
  const std::int64_t airdrop = vorn::alg::Below(34) + 1;
  // For b == 2 (zones 10 to 14) every level type returns early with mix {3, 1, 1, 1} and an empty
  // name.
  if (b == 2) return {2 * b + size, {3, 1, 1, 1}, airdrop, size, ""};

  // By default the enemy count is 2b + size; the cases below override it.
  SelectResult out{2 * b + size, {1, 1, 1, 1}, airdrop, size, ""};
  switch (levelType) {
    case CellarLevelType:
      out.EnemyCount = 3;
      out.EnemyMix = {0, 0, 1, 0};
      break;
    case GuardsOnlyLevelType:
      out.EnemyMix = {1, 0, 0, 0};
      break;
    case LoneRoombaLevelType:
      out.EnemyCount = 1;
      out.EnemyMix = {0, 0, 1, 0};
      break;
    case OrbSwarmLevelType:
      out.EnemyCount = 15;
      out.EnemyMix = {0, 0, 0, 1};
      break;
    case LoneEnemyLevelType:
    case LoneEnemyAltLevelType:
    case WaterFontLevelType:
      out.EnemyCount = 1;
      break;
    case DebugTestLevelType:
      out.EnemyCount = 1;
      out.EnemyMix = {0, 0, 1, 0};
      break;
    default:
      break;
  }
  // Upper bound passed to the name generator: zonesCleared 7 gives 1.2·13 + 6.8 = 22.4, truncated
  // to 22.
  const auto maxEnemies = static_cast<std::int64_t>(1.2 * static_cast<double>(zonesCleared + 6) +
                                                    6.8 * static_cast<double>(b));
  out.Name = text::GenerateLevelName(out.EnemyCount, out.EnemyMix, out.Size, maxEnemies);
  // The cellar's name replaces the generated one.
  if (levelType == CellarLevelType) out.Name = "Vacant Cellar";
  return out;
}

TileLevel GenerateLevelSelectRoom(Climate climate) {
  room::Room r = room::GetLevelSelect();
  // The room is moved 12 rows down, and the level is 13 rows taller than the room.
  r.Point.Y += 12;
  const std::int64_t w = columns(r);
  const std::int64_t h = rows(r);
  TileLevel lv = newTileLevel(w, h + 13);
  WallGrid walls = newWalls(lv);
  // No weights are passed, so stamping only fills tiles and wall flags.
  stampRoom(lv, r, climate, nullptr, walls);
  // These weights exist only for AddProducers and are then dropped.
  IntGrid pathWeights(at(w), std::vector<std::int64_t>(at(h + 11), 0));
  level::AddProducers(lv, r, r.Point.X, r.Point.Y, pathWeights);
  auto corners = level::AssignWalls(lv, climate, walls);
  level::AddWallCollision(corners, lv);
  // Four equal floor weights; this level gets no corridors, doodad spawns or draw overlay.
  level::ClusterFloors(lv, climate, {0.25, 0.25, 0.25, 0.25});
  drawTiles(lv);
  return lv;
}

}  // namespace trelo::structure::pipeline
