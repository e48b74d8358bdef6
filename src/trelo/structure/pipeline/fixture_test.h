// What the pipeline's tests share: a scene with the game's images, tiles and
// firearms, a digest of a generated level, and the checks every generated
// level must pass.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "trelo/class/labels.h"
#include "trelo/structure/doodad/doodad.h"
#include "trelo/structure/generation.h"
#include "trelo/structure/path/nodes.h"
#include "trelo/structure/pipeline/pipeline.h"
#include "trelo/structure/structure.h"
#include "trelo/tile/door.h"
#include "trelo/tile/fixture_test.h"
#include "trelo/tools/firearms/kinds.h"
#include "vorn/collision/tree.h"
#include "vorn/dlog/dlog.h"
#include "vorn/event/bus.h"
#include "vorn/render/drawstack.h"

namespace trelo::structure::pipeline {

class PipelineTest : public tile::TileTest {
 protected:
  void SetUp() override {
    tile::TileTest::SetUp();
    tools::firearms::InitFirearms();
    SeedGeneration(7);
    SetSeedSource({});
  }
  // A fresh scene for the next level of a loop.
  static void freshScene() {
    vorn::event::ResetEntities();
    vorn::collision::DefTree()->Clear();
    vorn::render::ResetDrawStack();
  }
};

inline std::size_t at(std::int64_t v) {
  return static_cast<std::size_t>(v);
}

// FNV-1a over 64-bit values.
struct Digest {
  std::uint64_t h = 1469598103934665603ull;
  void add(std::int64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= static_cast<std::uint64_t>(v >> (8 * i)) & 0xff;
      h *= 1099511628211ull;
    }
  }
};

// The four layers' ids, the weights, the rooms, the node pools, the pickups
// with their codes and positions and the player's start.
inline std::uint64_t levelDigest(const Generated& g) {
  Digest d;
  const auto& lv = g.Level;
  d.add(static_cast<std::int64_t>(lv[0].size()));
  for (std::size_t l = 0; l < 4; ++l) {
    for (const auto& col : lv[l]) {
      for (const auto& t : col) d.add(t == nullptr ? -1 : t->Id());
    }
  }
  for (const auto& col : g.PathWeights) {
    for (std::int64_t w : col) d.add(w);
  }
  for (const auto& r : g.Rooms) {
    d.add(r.Point.X);
    d.add(r.Point.Y);
    d.add(static_cast<std::int64_t>(r.Tiles[0].size()));
    d.add(r.Lock);
  }
  for (const auto& p : path::LevelNodes) {
    d.add(p.X);
    d.add(p.Y);
  }
  for (const auto& row : path::NodeIndexes) {
    d.add(row[0]);
    d.add(row[1]);
  }
  for (const auto& p : g.Goodies) {
    d.add(p->Bonus);
    d.add(static_cast<std::int64_t>(p->GetX()));
    d.add(static_cast<std::int64_t>(p->GetY()));
  }
  d.add(static_cast<std::int64_t>(PlayerStartX));
  d.add(static_cast<std::int64_t>(PlayerStartY));
  return d.h;
}

inline bool passableID(tile::ID id) {
  return id == 6 || id == 8 || id == 9 || id == 10 || id == 12 || id == 55;
}

inline std::int64_t cols(const room::Room& r) {
  return static_cast<std::int64_t>(r.Tiles[0].size());
}
inline std::int64_t rowsOf(const room::Room& r) {
  return static_cast<std::int64_t>(r.Tiles[0][0].size());
}

// Figures the checks measure without asserting.
struct Measured {
  std::int64_t levels = 0;
  std::int64_t wallSpacesOverPassable = 0;
  std::int64_t sharedPickupPictures = 0;
  std::int64_t locksSolvable = 0;  // levels whose end room the player can reach
};

// Every space of the world tree with the label.
inline std::vector<vorn::collision::SpacePtr> spacesLabelled(vorn::collision::Label l,
                                                             const TileLevel& lv) {
  auto all = vorn::collision::NewUnassignedSpace(-16, -16, 16.0 * (lv[0].size() + 2),
                                                 16.0 * (lv[0][0].size() + 2));
  std::vector<vorn::collision::SpacePtr> out;
  for (const auto& s : vorn::collision::DefTree()->Hits(all)) {
    if (s->GetLabel() == l) out.push_back(s);
  }
  return out;
}

// The invariants of a generated level; failures name the case.
inline void checkLevel(const Generated& g, Climate climate, doodad::Type keycard, Measured& m,
                       const std::string& what) {
  SCOPED_TRACE(what);
  ++m.levels;
  const TileLevel& lv = g.Level;
  const auto W = static_cast<std::int64_t>(lv[0].size());
  ASSERT_GT(W, 0);
  const auto H = static_cast<std::int64_t>(lv[0][0].size());
  for (std::size_t l = 0; l < 4; ++l) {
    ASSERT_EQ(static_cast<std::int64_t>(lv[l].size()), W);
    for (const auto& col : lv[l]) ASSERT_EQ(static_cast<std::int64_t>(col.size()), H);
  }
  ASSERT_EQ(static_cast<std::int64_t>(g.PathWeights.size()), W);
  for (const auto& col : g.PathWeights) ASSERT_EQ(static_cast<std::int64_t>(col.size()), H);
  const auto ground = [&](std::int64_t x, std::int64_t y) -> const tile::TilePtr& {
    return lv[0][at(x)][at(y)];
  };
  for (std::int64_t x = 0; x < W; ++x) {
    for (std::int64_t y = 0; y < H; ++y) {
      ASSERT_NE(ground(x, y), nullptr) << x << "," << y;
      const std::int64_t w = g.PathWeights[at(x)][at(y)];
      EXPECT_GE(w, 0) << x << "," << y;
      const tile::ID id = ground(x, y)->Id();
      const bool wall = (id >= tile::WallPieceTileIDs && id <= tile::LastWallPieceTileID) ||
                        (id >= tile::CrawlWallPieceTileIDs && id <= tile::LastCrawlWallPieceTileID);
      if (id == tile::GrateTileID) {
        EXPECT_GE(w, 10000) << "grate " << x << "," << y;
      }
      if (ground(x, y)->IsNil() || wall) {
        EXPECT_GE(w, 100000) << x << "," << y;
      }
    }
  }

  // Player start.
  const auto sx = static_cast<std::int64_t>(PlayerStartX);
  const auto sy = static_cast<std::int64_t>(PlayerStartY);
  EXPECT_EQ(sx % 16, 0);
  EXPECT_EQ(sy % 16, 0);
  const path::Point start{sx / 16, sy / 16};
  ASSERT_TRUE(lv.InBounds(start.X, start.Y));
  EXPECT_TRUE(ground(start.X, start.Y)->IsFloor()) << ground(start.X, start.Y)->Id();
  EXPECT_EQ(lv[1][at(start.X)][at(start.Y)], nullptr);
  EXPECT_NE(std::find(path::LevelNodes.begin(), path::LevelNodes.end(), start),
            path::LevelNodes.end());

  // Sealed: nothing passable beside an empty cell or the level's edge.
  const auto passable = [&](std::int64_t x, std::int64_t y) {
    return lv.InBounds(x, y) && passableID(ground(x, y)->Id()) && !ground(x, y)->IsNil();
  };
  std::int64_t leaks = 0;
  for (std::int64_t x = 0; x < W; ++x) {
    for (std::int64_t y = 0; y < H; ++y) {
      if (!passable(x, y)) continue;
      for (std::size_t k = 0; k < 8; ++k) {
        const std::int64_t nx = x + XYMods[2 * k], ny = y + XYMods[2 * k + 1];
        if (!lv.InBounds(nx, ny) || ground(nx, ny)->IsNil()) {
          if (++leaks < 4)
            ADD_FAILURE() << "open cell " << x << "," << y << " beside " << nx << "," << ny;
        }
      }
    }
  }

  // Connected: from the start over passable ground to every room with an
  // exit and to the end room.
  // The cells a walk from the start reaches over passable cells it may enter.
  const auto walk = [&](const auto& mayEnter) {
    std::vector<std::vector<bool>> seen(at(W), std::vector<bool>(at(H), false));
    std::deque<path::Point> queue{start};
    seen[at(start.X)][at(start.Y)] = true;
    while (!queue.empty()) {
      const path::Point p = queue.front();
      queue.pop_front();
      for (const auto& [dx, dy] : {std::pair{0, -1}, {-1, 0}, {1, 0}, {0, 1}}) {
        const std::int64_t nx = p.X + dx, ny = p.Y + dy;
        if (!passable(nx, ny) || seen[at(nx)][at(ny)] || !mayEnter(nx, ny)) continue;
        seen[at(nx)][at(ny)] = true;
        queue.push_back({nx, ny});
      }
    }
    return seen;
  };
  const auto seen = walk([](std::int64_t, std::int64_t) { return true; });
  for (std::size_t i = 0; i < g.Rooms.size(); ++i) {
    const room::Room& r = g.Rooms[i];
    if (r.Exit.empty() && !r.LevelEnd) continue;
    bool reached = false;
    for (std::int64_t x = 0; x < cols(r) && !reached; ++x) {
      for (std::int64_t y = 0; y < rowsOf(r) && !reached; ++y) {
        const std::int64_t X = r.Point.X + x, Y = r.Point.Y + y;
        reached = r.Tiles[0][at(x)][at(y)] != 0 && lv.InBounds(X, Y) && seen[at(X)][at(Y)];
      }
    }
    EXPECT_TRUE(reached) << "room " << i << " at " << r.Point.X << "," << r.Point.Y << " cut off";
  }

  // Exit zone: one in the end room outside the boss climate, none in it.
  const auto zones = spacesLabelled(class_::LevelExitLabel, lv);
  const room::Room* exitRoom = nullptr;
  for (const auto& r : g.Rooms) {
    if (r.LevelEnd) exitRoom = &r;
  }
  if (climate == BossClimate) {
    EXPECT_TRUE(zones.empty());
  } else {
    ASSERT_NE(exitRoom, nullptr);
    ASSERT_EQ(zones.size(), 1u);
    const auto loc = zones[0]->Location();
    EXPECT_DOUBLE_EQ(loc->p.x, 16.0 * exitRoom->Point.X);
    EXPECT_DOUBLE_EQ(loc->p.y, 16.0 * exitRoom->Point.Y);
    EXPECT_EQ(g.ExitEncoderCount,
              std::max<std::int64_t>(2, static_cast<std::int64_t>(g.Rooms.size()) / 4));
    EXPECT_EQ(g.EncodersNeeded.at(g.ExitLock + 7), 2);
  }

  // Locks: every door lock k > 0 other than the player's keycard has an
  // encoder of its colour on the wall-hung layer.
  std::set<std::int64_t> locks, encoders;
  std::vector<path::Point> exitEncoders;
  for (std::int64_t x = 0; x < W; ++x) {
    for (std::int64_t y = 0; y < H; ++y) {
      if (auto* door = dynamic_cast<tile::DoorTile*>(lv[1][at(x)][at(y)].get())) {
        locks.insert(door->Lock.load());
      }
      const auto& hung = lv[3][at(x)][at(y)];
      if (hung != nullptr && hung->Id() >= 27 && hung->Id() <= 30) {
        encoders.insert(hung->Id() - 26);
        if (hung->Id() - 26 == g.ExitLock) exitEncoders.push_back({x, y});
      }
    }
  }
  for (const std::int64_t k : locks) {
    if (k > 0 && k != keycard) {
      EXPECT_TRUE(encoders.contains(k)) << "lock " << k;
    }
  }
  // The exit's encoders never all hang on the exit room's own walls.
  if (exitRoom != nullptr && g.ExitLock > 0 && !exitEncoders.empty()) {
    const auto inside = [&](const path::Point& e) {
      const std::int64_t wx = e.X, wy = e.Y + 1;  // the wall cell it is used from
      return wx >= exitRoom->Point.X && wx < exitRoom->Point.X + cols(*exitRoom) &&
             wy >= exitRoom->Point.Y && wy < exitRoom->Point.Y + rowsOf(*exitRoom);
    };
    EXPECT_FALSE(std::all_of(exitEncoders.begin(), exitEncoders.end(), inside))
        << "every exit encoder in the exit room";
  }

  // Patrol rows: one per room, indexes valid and in order; no standing
  // doodad on a node.
  ASSERT_EQ(path::NodeIndexes.size(), g.Rooms.size());
  std::int64_t expected = -1;
  for (std::size_t i = 0; i < g.Rooms.size(); ++i) {
    expected += static_cast<std::int64_t>(g.Rooms[i].PathNodes.size());
    EXPECT_EQ(path::NodeIndexes[i][0], expected) << i;
    EXPECT_EQ(path::NodeIndexes[i][1], g.Rooms[i].PatrolWeight) << i;
  }
  ASSERT_EQ(static_cast<std::int64_t>(path::LevelNodes.size()), expected + 1);
  ASSERT_EQ(path::NodeCumWeights.size(), g.Rooms.size());
  for (const auto& n : path::LevelNodes) {
    if (!lv.InBounds(n.X, n.Y)) continue;
    const auto& object = lv[1][at(n.X)][at(n.Y)];
    if (object == nullptr) continue;
    const auto type = doodad::TypeOf(climate, object->Id());
    EXPECT_FALSE(type && doodad::DescriptionOf(climate, *type).Solid)
        << "doodad " << object->Id() << " on node " << n.X << "," << n.Y;
  }

  // Pickups on goody spots.
  std::set<std::pair<std::int64_t, std::int64_t>> spots;
  for (const auto& r : g.Rooms) {
    for (const auto& [loc, points] : r.DoodadPoints) {
      if (loc != doodad::NeededGoodyLocation && loc != doodad::WantedGoodyLocation) continue;
      for (const auto& p : points) spots.insert({p.X + r.Point.X, p.Y + r.Point.Y});
    }
  }
  for (const auto& p : g.Goodies) {
    ASSERT_NE(p, nullptr);
    const auto px = static_cast<std::int64_t>(p->GetX());
    const auto py = static_cast<std::int64_t>(p->GetY());
    EXPECT_EQ(px % 16, 0);
    EXPECT_EQ(py % 16, 0);
    EXPECT_TRUE(lv.InBounds(px / 16, py / 16));
    EXPECT_TRUE(spots.contains({px / 16, py / 16})) << px << "," << py;
    // A renderable that two pickups share follows the last one placed.
    const auto shared = std::count_if(g.Goodies.begin(), g.Goodies.end(),
                                      [&](const auto& q) { return q->R == p->R; });
    if (shared > 1) {
      ++m.sharedPickupPictures;
    } else {
      EXPECT_EQ(p->R->GetLayer(), py + 32);
    }
  }

  // Fake parts lie above or right of their anchor, within its size.
  for (std::int64_t x = 0; x < W; ++x) {
    for (std::int64_t y = 0; y < H; ++y) {
      const auto& t = lv[1][at(x)][at(y)];
      if (t == nullptr || t->Id() <= tile::FakePartTileIDOffset) continue;
      const tile::ID owner = t->Id() - tile::FakePartTileIDOffset;
      bool found = false;
      for (std::int64_t dx = 0; dx <= 3 && !found; ++dx) {
        for (std::int64_t dy = 0; dy <= 3 && !found; ++dy) {
          found = lv.InBounds(x - dx, y + dy) && lv[1][at(x - dx)][at(y + dy)] != nullptr &&
                  lv[1][at(x - dx)][at(y + dy)]->Id() == owner;
        }
      }
      EXPECT_TRUE(found) << "fake part " << t->Id() << " at " << x << "," << y;
    }
  }

  // Measured only: whether the locks can be solved. Starting with the
  // player's keycard, the player walks passable ground; a locked door lets
  // him through once he has stood beside as many encoders of its colour as
  // the level asked for (one where it asked for none); each round opens the
  // colours whose encoders the last walk reached, until nothing changes.
  {
    std::set<std::int64_t> open{0, keycard};
    std::map<std::int64_t, std::int64_t> neededOf;
    for (const auto& [type, n] : g.EncodersNeeded)
      neededOf[type - 7] = std::max<std::int64_t>(n, 1);
    std::vector<std::pair<path::Point, std::int64_t>> hung;
    for (std::int64_t x = 0; x < W; ++x) {
      for (std::int64_t y = 0; y < H; ++y) {
        const auto& t = lv[3][at(x)][at(y)];
        if (t != nullptr && t->Id() >= 27 && t->Id() <= 30) hung.push_back({{x, y}, t->Id() - 26});
      }
    }
    std::vector<std::vector<bool>> walked;
    for (;;) {
      walked = walk([&](std::int64_t x, std::int64_t y) {
        auto* door = dynamic_cast<tile::DoorTile*>(lv[1][at(x)][at(y)].get());
        return door == nullptr || open.contains(door->Lock.load());
      });
      std::map<std::int64_t, std::int64_t> reached;
      for (const auto& [e, colour] : hung) {
        bool beside = false;
        for (std::int64_t dx = -1; dx <= 1 && !beside; ++dx) {
          for (std::int64_t dy = 0; dy <= 2 && !beside; ++dy) {
            beside = lv.InBounds(e.X + dx, e.Y + dy) && walked[at(e.X + dx)][at(e.Y + dy)];
          }
        }
        if (beside) ++reached[colour];
      }
      bool more = false;
      for (const auto& [colour, n] : reached) {
        const auto need = neededOf.contains(colour) ? neededOf[colour] : 1;
        if (n >= need && open.insert(colour).second) more = true;
      }
      if (!more) break;
    }
    bool endReached = exitRoom == nullptr;
    for (std::int64_t x = 0; exitRoom != nullptr && x < cols(*exitRoom) && !endReached; ++x) {
      for (std::int64_t y = 0; y < rowsOf(*exitRoom) && !endReached; ++y) {
        const std::int64_t X = exitRoom->Point.X + x, Y = exitRoom->Point.Y + y;
        endReached = lv.InBounds(X, Y) && walked[at(X)][at(Y)];
      }
    }
    if (endReached) ++m.locksSolvable;
  }

  // Measured only: wall spaces over passable cells.
  for (const auto& s : spacesLabelled(0, lv)) {
    const auto loc = s->Location();
    bool over = false;
    for (auto x = static_cast<std::int64_t>(loc->p.x) / 16; x * 16 < loc->q.x && !over; ++x) {
      for (auto y = static_cast<std::int64_t>(loc->p.y) / 16; y * 16 < loc->q.y && !over; ++y) {
        over = passable(x, y);
      }
    }
    if (over) ++m.wallSpacesOverPassable;
  }
}

}  // namespace trelo::structure::pipeline
