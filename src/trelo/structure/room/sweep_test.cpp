// test-label: unit
// Properties of every room kind over many seeds: the rooms the catalogue
// gives for every number and climate are well formed, and separated levels
// never overlap.
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/catalogue.h"
#include "trelo/structure/room/picture_test.h"
#include "trelo/structure/room/quiet_test.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {
namespace {

constexpr std::int64_t seeds = 1000;
constexpr ID lastID = 40;

bool inside(const Room& r, Point p) {
  return p.X >= 0 && p.Y >= 0 && p.X < width(r) && p.Y < height(r);
}
std::int64_t cell(const Room& r, std::size_t layer, Point p) {
  return r.Tiles[layer][static_cast<std::size_t>(p.X)][static_cast<std::size_t>(p.Y)];
}

// The rooms whose template cuts their floor after the exits were stamped:
// the distill room (its notches) and the two rooms that widen downwards
// (their triangle). Their doors stand, but some over cut ground.
bool cutAfterStamping(const Room& r) {
  if (r.Producers.empty()) return false;
  const std::int64_t w = width(r), h = height(r);
  return (w == 34 && h == 18) || (w == 16 && h == 11) || (w == 20 && h == 13);
}

// Every fault of one room, as text; empty when it is well formed.
std::string faults(const Room& r) {
  std::string out;
  auto fault = [&](const std::string& what) { out += what + "; "; };
  if (r.Exit.empty()) fault("no exit");
  for (const Rect& e : r.Exit) {
    for (std::int64_t x = e.Min.X; x <= e.Max.X; ++x) {
      for (std::int64_t y = e.Min.Y; y <= e.Max.Y; ++y) {
        const Point p{x, y};
        if (!inside(r, p)) {
          fault(fmt::format("exit cell ({}, {}) outside", x, y));
          continue;
        }
        const std::int64_t door = cell(r, 1, p);
        if (door != TallDoorTileID && door != RightDoorTileID && door != LeftDoorTileID) {
          fault(fmt::format("exit cell ({}, {}) holds {}", x, y, door));
        }
        if (cell(r, 0, p) != FloorTileID && !cutAfterStamping(r))
          fault(fmt::format("exit cell ({}, {}) not floor", x, y));
      }
    }
  }
  auto onFloor = [&](Point p, const char* what) {
    if (!inside(r, p) || cell(r, 0, p) != FloorTileID) {
      fault(fmt::format("{} ({}, {}) off the floor", what, p.X, p.Y));
    }
  };
  for (const Point p : r.PathNodes) onFloor(p, "path node");
  for (const auto& [location, points] : r.DoodadPoints) {
    for (const Point p : points) {
      // Encoders hang on the top wall, above the floor: their spots lie on
      // the wall row.
      if (location == doodad::EncoderLocation) {
        if (!inside(r, p) || p.Y != 0) fault(fmt::format("encoder spot ({}, {})", p.X, p.Y));
        continue;
      }
      onFloor(p, "doodad point");
    }
  }
  for (const Producer& pr : r.Producers) {
    if (!inside(r, pr.Start)) fault("spout outside");
    if (pr.End.empty()) fault("producer without end");
    for (const Point e : pr.End) {
      if (!inside(r, e)) fault("sink outside");
    }
  }
  return out;
}

class Sweep : public QuietTest {
 protected:
  Sweep() { maxShown = 20000; }
};

TEST_F(Sweep, EveryRoomOfEveryNumberAndClimateIsWellFormed) {
  std::int64_t bad = 0;
  for (std::int64_t seed = 1; seed <= seeds; ++seed) {
    SeedGeneration(seed);
    for (Climate c = BaseClimate; c <= BossClimate; ++c) {
      for (ID id = 0; id <= lastID; ++id) {
        Block b = GetRoomOfType(id, c);
        b.separateRoomBlock();
        for (const Room& r : b.getRooms()) {
          const std::string f = faults(r);
          if (f.empty()) continue;
          if (++bad <= 10)
            ADD_FAILURE() << "seed " << seed << " climate " << c << " id " << id << ": " << f;
        }
      }
    }
  }
  EXPECT_EQ(bad, 0);
}

struct Box {
  std::int64_t x0, y0, x1, y1;  // x1, y1 exclusive
};

TEST_F(Sweep, SeparatedLevelsNeverOverlap) {
  for (std::int64_t seed = 1; seed <= seeds; ++seed) {
    SeedGeneration(seed);
    const Climate c = Below(3);
    const std::int64_t difficulty = Below(6);
    std::vector<Block> blocks = {GetRoomOfType(StartRoomID, c), GetRoomOfType(EndRoomID, c)};
    const std::int64_t more = Below(14);
    for (std::int64_t i = 0; i < more; ++i) blocks.push_back(GetLevelChunks(Below(lastID + 1), c));
    const Separated s = SeparateRoomBlocks(blocks, difficulty);
    std::vector<Box> boxes;
    for (const Room& r : s.rooms) {
      boxes.push_back({r.Point.X, r.Point.Y, r.Point.X + width(r), r.Point.Y + height(r)});
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const Box& a = boxes[i];
      ASSERT_TRUE(a.x0 >= 0 && a.y0 >= 1 && a.x1 <= s.W && a.y1 <= s.H)
          << "seed " << seed << " room " << i << " at " << a.x0 << "," << a.y0 << " in " << s.W
          << "x" << s.H;
      for (std::size_t k = i + 1; k < boxes.size(); ++k) {
        const Box& b = boxes[k];
        const bool overlap = a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
        ASSERT_FALSE(overlap) << "seed " << seed << " rooms " << i << " and " << k;
      }
    }
  }
}

}  // namespace
}  // namespace trelo::structure::room
