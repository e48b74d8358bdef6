// test-label: unit
#include "trelo/structure/room/floors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/picture_test.h"
#include "vorn/shape/shape.h"

namespace trelo::structure::room {
namespace {

using Rows = std::vector<std::string>;

// The rows 1 to h - 2 of a column where the ground is floor.
std::vector<std::int64_t> floorRows(const tileSet& grid, std::size_t x) {
  std::vector<std::int64_t> rows;
  // Every row is scanned, border included. Since the builders never floor the ring, the result
  // stays within 1 to h - 2.
  for (std::size_t y = 0; y < grid[0][x].size(); ++y) {
    if (grid[0][x][y] == FloorTileID) rows.push_back(static_cast<std::int64_t>(y));
  }
  return rows;
}

// Both ends are included: span(1, 14) holds 14 values, and from > to gives an empty list.
std::vector<std::int64_t> span(std::int64_t from, std::int64_t to) {
  std::vector<std::int64_t> out;
  for (std::int64_t v = from; v <= to; ++v) out.push_back(v);
  return out;
}

TEST(Builders, AllFloorsLeaveOnlyTheRing) {
  const tileSet grid = setAllFloors(5, 4);
  // Each picture string is one row y, with one character per column x, so a 5 by 4 grid gives four
  // strings of five.
  EXPECT_EQ(Ground(grid), (Rows{"#####", "#...#", "#...#", "#####"}));
  for (std::size_t l = 1; l < 4; ++l) {
    for (const auto& column : grid[l]) EXPECT_THAT(column, testing::Each(0));
  }
}

TEST(Builders, TheRuleIsAskedForEveryCell) {
  int asked = 0;
  setSomeFloors(4, 3, [&asked](std::int64_t, std::int64_t) {
    ++asked;
    return false;
  });
  // Four by three cells means 12 calls: the rule is asked on the border too.
  EXPECT_EQ(asked, 12);
}

TEST(Builders, WindingAndParallelColumns) {
  struct Case {
    const char* name;
    tileSet grid;
    std::size_t column;
    std::vector<std::int64_t> floor;
  };
  // Strip columns keep floor only on rows 1, 2, 13 and 14, since in a 16-row grid the strips cover
  // rows 3 to 12.
  const std::vector<std::int64_t> ends = {1, 2, 13, 14};
  // Columns 7 and 8 have x % 8 of 7 and 0, so they are open only at the top. Columns 3 and 4 are
  // open only at the bottom. Column 5 is untouched.
  std::vector<Case> cases = {
      {"winding 7", winding(16, 16), 7, {1, 2}},
      {"winding 0 of the next eight", winding(16, 16), 8, {1, 2}},
      {"winding 3", winding(16, 16), 3, {13, 14}},
      {"winding 4", winding(16, 16), 4, {13, 14}},
      {"winding 5", winding(16, 16), 5, span(1, 14)},
  };
  for (std::size_t x : {3, 4, 7, 8, 11, 12}) {
    cases.push_back({"vertical", verticalParallel(16, 16), x, ends});
  }
  for (std::size_t x : {1, 2, 5, 6, 9, 10, 13, 14}) {
    cases.push_back({"vertical open", verticalParallel(16, 16), x, span(1, 14)});
  }
  for (const Case& c : cases)
    EXPECT_EQ(floorRows(c.grid, c.column), c.floor) << c.name << " " << c.column;

  // horizontalParallel is the same across rows.
  const tileSet h = horizontalParallel(16, 16);
  // Rows with y % 4 of 0 or 3 keep floor only in columns 1, 2, 13 and 14.
  for (std::size_t y : {3, 4, 7, 8, 11, 12}) {
    std::vector<std::int64_t> cols;
    for (std::size_t x = 0; x < 16; ++x) {
      if (h[0][x][y] == FloorTileID) cols.push_back(static_cast<std::int64_t>(x));
    }
    EXPECT_EQ(cols, ends) << y;
  }
}

TEST(Builders, ApproxCircleCutsUnevenCorners) {
  const tileSet grid = approxCircle(16, 16);
  // Top left: removed where x + y < 7; bottom right where (16 - x) + (16 - y) < 9;
  // the other two where the sum is below 8. Row and column 8 keep their floor.
  EXPECT_EQ(Ground(grid),
            (Rows{"################", "######....######", "#####......#####", "####........####",
                  "###..........###", "##............##", "#..............#", "#..............#",
                  "#..............#", "#..............#", "##............##", "###..........###",
                  "####........####", "#####......#####", "######....######", "################"}));
  // Column 1 loses the rows where 1 + y < 7, which are rows 1 to 5. Column 2 loses only y < 5, so
  // its row 5 keeps floor.
  for (std::size_t y = 1; y <= 5; ++y) EXPECT_EQ(grid[0][1][y], NoTileID) << y;
  for (std::size_t y = 1; y <= 4; ++y) EXPECT_EQ(grid[0][2][y], NoTileID) << y;
  EXPECT_EQ(grid[0][2][5], FloorTileID);
}

TEST(FloorRectangles, AddClipsToLeaveTheLastTwoColumnsAndRows) {
  tileSet grid = emptyTiles(10, 10);
  // 5 + 10 + 2 exceeds 10, so both sizes clip to 10 - 5 - 2 = 3, giving columns and rows 5 to 7.
  // The returned reference is the grid passed in.
  tileSet& same = addFloorRectangle(grid, 5, 5, 10, 10);
  EXPECT_EQ(&same, &grid);
  EXPECT_EQ(Ground(grid),
            (Rows{"##########", "##########", "##########", "##########", "##########",
                  "#####...##", "#####...##", "#####...##", "##########", "##########"}));
  tileSet corner = emptyTiles(6, 6);
  // -2 + 5 + 2 = 5 does not exceed 6, so nothing is clipped. fillRect starts at 1 and stops before
  // -2 + 5 = 3, giving columns and rows 1 and 2.
  addFloorRectangle(corner, -2, -2, 5, 5);
  EXPECT_EQ(Ground(corner), (Rows{"######", "#..###", "#..###", "######", "######", "######"}));
}

TEST(FloorRectangles, RemoveSpareRowAndColumnZero) {
  tileSet grid = setAllFloors(6, 6);
  grid[0][0][0] = FloorTileID;
  // Only columns 1 and 2 of row 1 are cleared: column and row 0 are skipped, and y + h = 2 ends
  // the rows.
  removeFloorRectangle(grid, 0, 0, 3, 2);
  EXPECT_EQ(grid[0][0][0], FloorTileID);
  EXPECT_EQ(Ground(grid)[1], "###..#");
  // Columns and rows 4 to 12 clip to 4 and 5. Column 5 is already the border, so row 4 loses only
  // column 4.
  removeFloorRectangle(grid, 4, 4, 9, 9);  // past the grid: clipped by the grid test
  EXPECT_EQ(Ground(grid)[4], "#...##");
}

TEST(FloorRectangles, CrossesOfSizeTwoAndNine) {
  tileSet small = setAllFloors(12, 12);
  // Size 2 gives c = 0, so all five squares are empty and the grid is unchanged.
  removeFloorCross(small, 1, 1, 2);
  EXPECT_EQ(small, setAllFloors(12, 12));

  tileSet grid = setAllFloors(12, 12);
  // With c = 3 the five 3 by 3 squares sit at (4, 1), (1, 4), (4, 4), (7, 4) and (4, 7). Row 10
  // lies past them and keeps all its floor.
  removeFloorCross(grid, 1, 1, 9);
  EXPECT_EQ(Ground(grid), (Rows{"############", "#...###....#", "#...###....#", "#...###....#",
                                "##########.#", "##########.#", "##########.#", "#...###....#",
                                "#...###....#", "#...###....#", "#..........#", "############"}));
}

TEST(FloorRectangles, ShapedRemovalIsACrossOrASquare) {
  std::set<Rows> seen;
  // With a fixed seed, 40 calls must show both pictures and nothing else, so each branch of the
  // Uniform test is taken.
  SeedGeneration(4);
  for (int i = 0; i < 40; ++i) {
    tileSet grid = setAllFloors(12, 12);
    removeFloorShaped(grid, 1, 1, 9);
    seen.insert(Ground(grid));
  }
  tileSet cross = setAllFloors(12, 12), square = setAllFloors(12, 12);
  removeFloorCross(cross, 1, 1, 9);
  removeFloorSquare(square, 1, 1, 9);
  EXPECT_EQ(seen, (std::set<Rows>{Ground(cross), Ground(square)}));
}

TEST(FloorsOutwards, GrowsFromTheCentreWithinTheGrid) {
  for (std::int64_t seed = 1; seed <= 20; ++seed) {
    SeedGeneration(seed);
    const tileSet grid = setFloorsOutwards(10, 20, 14);
    const Rows rows = Ground(grid);
    ASSERT_EQ(rows.size(), 14u);
    // The central rectangle of a 20 by 14 grid covers columns 5 to 14 and rows 4 to 10, so cell
    // (10, 7) is floor whatever the draws.
    EXPECT_EQ(rows[7][10], '.') << seed;  // the central rectangle stays
    // Floor never reaches row or column 0 nor the last two.
    for (std::size_t y = 0; y < rows.size(); ++y) {
      for (std::size_t x = 0; x < rows[y].size(); ++x) {
        // x >= 18 and y >= 12 are the last two columns and rows, which the clip in
        // addFloorRectangle keeps clear.
        if (x == 0 || y == 0 || x >= 18 || y >= 12) {
          EXPECT_EQ(rows[y][x], '#') << seed;
        }
      }
    }
  }
  // Without repetitions only the centre is laid, and no draw is taken.
  SeedGeneration(1);
  // times = 0 skips the loop. The 8 by 8 centre starts at 4 - 2 = 2 with size 4, so it covers
  // columns and rows 2 to 5.
  const tileSet centre = setFloorsOutwards(0, 8, 8);
  EXPECT_EQ(Ground(centre), (Rows{"########", "########", "##....##", "##....##", "##....##",
                                  "##....##", "########", "########"}));
  SeedGeneration(1);
  const std::uint64_t next = Generator().Next();
  SeedGeneration(1);
  setFloorsOutwards(0, 8, 8);
  // The generator's next value after the call matches the one taken straight after seeding, which
  // shows the call made no draw.
  EXPECT_EQ(Generator().Next(), next);
}

TEST(ShapeToRoom, RectangleOfSevenIsANineByNineRoom) {
  testing::internal::CaptureStdout();
  const Room r = shapeToRoom(vorn::shape::Rectangle, {7});
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "w, h, of room 9 9\n");
  // Size 7 gives w = h = 9. Floor covers columns and rows 1 to 6, so the last two columns and rows
  // are wall.
  EXPECT_EQ(Ground(r.Tiles), (Rows{"#########", "#......##", "#......##", "#......##", "#......##",
                                   "#......##", "#......##", "#########", "#########"}));
  EXPECT_EQ(r.PatrolWeight, 1);
  // Only Tiles, PatrolWeight and Outline are set, so exits and path nodes stay empty.
  EXPECT_TRUE(r.Exit.empty());
  EXPECT_TRUE(r.PathNodes.empty());
}

// The outline is the ring of wall cells around the floor: each cell touches
// the floor (diagonals included) and is not floor, every such cell is on it,
// and it is a closed walk.
TEST(ShapeToRoom, TheOutlineIsTheRingAroundTheFloor) {
  testing::internal::CaptureStdout();
  for (const auto& [a, b] :
       std::vector<std::pair<std::int64_t, std::int64_t>>{{7, 7}, {4, 9}, {12, 5}, {30, 22}}) {
    const Room r = shapeToRoom(vorn::shape::Rectangle, {a, b});
    const auto& g = r.Tiles[0];
    auto floor = [&](std::int64_t x, std::int64_t y) {
      return x >= 0 && y >= 0 && x < static_cast<std::int64_t>(g.size()) &&
             y < static_cast<std::int64_t>(g[0].size()) &&
             g[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == FloorTileID;
    };
    auto touchesFloor = [&](std::int64_t x, std::int64_t y) {
      for (std::int64_t dx = -1; dx <= 1; ++dx) {
        for (std::int64_t dy = -1; dy <= 1; ++dy) {
          if (floor(x + dx, y + dy)) return true;
        }
      }
      return false;
    };
    std::set<std::pair<std::int64_t, std::int64_t>> ring, outline;
    for (std::int64_t x = 0; x < static_cast<std::int64_t>(g.size()); ++x) {
      for (std::int64_t y = 0; y < static_cast<std::int64_t>(g[0].size()); ++y) {
        if (!floor(x, y) && touchesFloor(x, y)) ring.insert({x, y});
      }
    }
    ASSERT_FALSE(r.Outline.empty());
    for (std::size_t i = 0; i < r.Outline.size(); ++i) {
      const Point p = r.Outline[i], q = r.Outline[(i + 1) % r.Outline.size()];
      outline.insert({p.X, p.Y});
      // Consecutive cells, including last back to first, differ by at most one on each axis, so
      // the outline is a closed walk.
      EXPECT_LE(std::max(std::abs(p.X - q.X), std::abs(p.Y - q.Y)), 1) << a << "x" << b;
    }
    EXPECT_EQ(outline, ring) << a << "x" << b;
    // The ring lies at x = 0 and a, y = 0 and b: inside the grid.
    EXPECT_TRUE(outline.contains({a, b}));
    // (a + 1, b + 1) is the grid's last cell, at w - 1 and h - 1, which lies beyond the ring.
    EXPECT_FALSE(outline.contains({a + 1, b + 1}));
  }
  testing::internal::GetCapturedStdout();
}

TEST(ShapeToRoom, TwoSizesAndOtherShapes) {
  testing::internal::CaptureStdout();
  const Room wide = shapeToRoom(vorn::shape::Rectangle, {4, 2});
  const Room circle = shapeToRoom(vorn::shape::Circle, {7});
  // There is one size line per call, in call order: {4, 2} gives 6 by 4 and {7} gives 9 by 9.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "w, h, of room 6 4\nw, h, of room 9 9\n");
  // Sizes 4 and 2 put floor only on columns 1 to 3 of row 1.
  EXPECT_EQ(Ground(wide.Tiles), (Rows{"######", "#...##", "######", "######"}));
  // The shape is tested at the cell's own coordinates, not shifted by the ring.
  for (std::int64_t x = 1; x <= 7; ++x) {
    for (std::int64_t y = 1; y <= 7; ++y) {
      EXPECT_EQ(
          circle.Tiles[0][static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] == FloorTileID,
          vorn::shape::Circle.In(x, y, {7}))
          << x << ", " << y;
    }
  }
}

TEST(PatrolPickers, InteriorAndAllFloorCounts) {
  const tileSet grid = setAllFloors(5, 5);
  const FloorWeights all = getEmptyFloor(grid);
  // A 5 by 5 grid has a 3 by 3 floor of 9 cells. Only (2, 2) has all four neighbours floor, and it
  // sits at entry 2 * 5 + 2.
  EXPECT_EQ(all.count, 9);
  const FloorWeights inner = getEmptyFloorInterior(grid);
  EXPECT_EQ(inner.count, 1);
  ASSERT_EQ(inner.weights.size(), 25u);
  EXPECT_EQ(inner.weights[2 * 5 + 2], 1);

  tileSet door = setAllFloors(5, 5);
  door[1][1][1] = TallDoorTileID;
  // A tall door on layer 1 at (1, 1) makes that cell non-empty, which leaves 8.
  EXPECT_EQ(getEmptyFloor(door).count, 8);
  door[1][2][1] = TallDoorTileID;
  // (2, 1) is a neighbour of (2, 2), so the only interior cell drops out.
  EXPECT_EQ(getEmptyFloorInterior(door).count, 0);
}

TEST(PatrolPickers, NodesAreCeilOfThePercentOnWeightedCells) {
  const tileSet grid = setAllFloors(9, 5);  // 21 floor cells
  const FloorWeights f = getEmptyFloor(grid);
  ASSERT_EQ(f.count, 21);
  SeedGeneration(9);
  const std::vector<Point> nodes = getWPatrolNodes(grid, 0.05, f.weights, f.count);
  // ceil(0.05 * 21) = ceil(1.05) = 2 nodes.
  EXPECT_EQ(nodes.size(), 2u);
  for (const Point p : nodes) {
    EXPECT_EQ(grid[0][static_cast<std::size_t>(p.X)][static_cast<std::size_t>(p.Y)], FloorTileID);
  }
  SeedGeneration(9);
  // The same seed and the same all-floor weights mean getPatrolNodes makes the same draws.
  EXPECT_EQ(getPatrolNodes(grid, 0.05), nodes);
  // The 2 by 2 floor of a 4 by 4 grid has no cell with four floor neighbours. The count is 0, so
  // no node is drawn.
  EXPECT_TRUE(getPatrolNotWall(setAllFloors(4, 4), 0.5).empty());  // no interior cell

  // Only interior cells come out of getPatrolNotWall.
  SeedGeneration(3);
  // A 7 by 6 grid has floor on columns 1 to 5 and rows 1 to 4. Its interior is columns 2 to 4 and
  // rows 2 and 3, and 1.0 asks for all 6 draws.
  for (const Point p : getPatrolNotWall(setAllFloors(7, 6), 1.0)) {
    EXPECT_GE(p.X, 2);
    EXPECT_LE(p.X, 4);
    EXPECT_GE(p.Y, 2);
    EXPECT_LE(p.Y, 3);
  }
}

}  // namespace
}  // namespace trelo::structure::room
