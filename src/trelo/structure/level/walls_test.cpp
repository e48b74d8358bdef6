// test-label: unit
#include "trelo/structure/level/walls.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "trelo/structure/level/fixture_test.h"
#include "vorn/collision/tree.h"

namespace trelo::structure::level {
namespace {

using WallsTest = LevelTest;

struct box {
  double x, y, w, h;
  bool operator==(const box&) const = default;
};

std::vector<box> boxes(const std::vector<vorn::collision::SpacePtr>& spaces) {
  std::vector<box> out;
  for (const auto& s : spaces) {
    const auto b = s->Bounds();
    out.push_back({b.p.x, b.p.y, b.q.x - b.p.x, b.q.y - b.p.y});
    EXPECT_EQ(s->GetLabel(), 0);
  }
  return out;
}

TEST_F(WallsTest, RectangularRoomGetsItsPiecesTopsCornersAndSpaces) {
  TileLevel lv = newTileLevel(24, 20);
  for (std::int64_t x = 11; x <= 14; ++x) {
    for (std::int64_t y = 11; y <= 13; ++y) setGround(lv, x, y, FloorTileID);
  }
  auto corners = AssignWalls(lv, BaseClimate, flagWalls(lv));

  std::map<std::pair<std::int64_t, std::int64_t>, tile::ID> pieces, tops;
  for (std::int64_t x = 0; x < 24; ++x) {
    for (std::int64_t y = 0; y < 20; ++y) {
      const tile::ID g = groundID(lv, x, y);
      if (g != FloorTileID && g != NoTileID) pieces[{x, y}] = g;
      if (const tile::ID t = layerID(lv, WallTopLayer, x, y); t != NoTileID) tops[{x, y}] = t;
    }
  }
  std::map<std::pair<std::int64_t, std::int64_t>, tile::ID> wantPieces = {
      {{10, 10}, 40}, {{15, 10}, 39}, {{10, 14}, 47}, {{15, 14}, 46}};
  std::map<std::pair<std::int64_t, std::int64_t>, tile::ID> wantTops = {{{10, 9}, 38},
                                                                        {{15, 9}, 37}};
  for (std::int64_t x = 11; x <= 14; ++x) {
    wantPieces[{x, 10}] = 32;
    wantTops[{x, 9}] = 33;
    wantPieces[{x, 14}] = 42;
  }
  for (std::int64_t y = 11; y <= 13; ++y) {
    wantPieces[{10, y}] = 40;
    wantPieces[{15, y}] = 39;
  }
  EXPECT_EQ(pieces, wantPieces);
  EXPECT_EQ(tops, wantTops);

  const std::vector<CornerPoint> wantCorners = {{10, 10, false, false},
                                                {10, 14, false, false},
                                                {15, 10, false, false},
                                                {15, 14, false, false}};
  EXPECT_EQ(corners, wantCorners);
  const auto spaces = AddWallCollision(corners, lv);
  const std::vector<box> want = {
      {160, 160, 96, 16}, {160, 224, 96, 16}, {160, 160, 16, 80}, {240, 160, 16, 80}};
  EXPECT_EQ(boxes(spaces), want);
  // They are filed in the world tree.
  const auto probe = vorn::collision::NewLabeledSpace(165, 165, 2, 2, -1);
  EXPECT_EQ(vorn::collision::Hits(probe).size(), 2u);
}

TEST_F(WallsTest, RowZeroGetsNoTopAndCellsWithoutFlagsStayEmpty) {
  TileLevel lv = newTileLevel(6, 4);
  setGround(lv, 2, 1, FloorTileID);
  const auto corners = AssignWalls(lv, BaseClimate, flagWalls(lv));
  EXPECT_EQ(groundID(lv, 2, 0), 32);  // the wall above the floor, on row 0
  for (std::int64_t x = 0; x < 6; ++x) EXPECT_EQ(layerID(lv, WallTopLayer, x, 0), NoTileID);
  // Two cells away from the floor nothing is set and no corner comes.
  EXPECT_EQ(groundID(lv, 4, 3), NoTileID);
  for (const auto& c : corners) EXPECT_FALSE(c.X == 4 && c.Y == 3);
}

// A wall directly above a crawl floor gets a crawl piece by its left and
// right content and no top, but keeps the corner its flags call for.
TEST_F(WallsTest, CrawlWallsAboveGrates) {
  struct Case {
    bool left, right;
    tile::ID piece;
  };
  for (const Case c : {Case{false, false, 51}, Case{true, false, 52}, Case{false, true, 53},
                       Case{true, true, 54}}) {
    TileLevel lv = newTileLevel(5, 5);
    setGround(lv, 2, 3, tile::GrateTileID);
    if (c.left) setGround(lv, 1, 2, FloorTileID);
    if (c.right) setGround(lv, 3, 2, FloorTileID);
    const auto corners = AssignWalls(lv, BaseClimate, flagWalls(lv));
    EXPECT_EQ(groundID(lv, 2, 2), c.piece) << c.left << c.right;
    EXPECT_EQ(layerID(lv, WallTopLayer, 2, 1), NoTileID);
    // Below and on one or both sides: every such cell is a corner.
    bool corner = false;
    for (const auto& p : corners) corner = corner || (p.X == 2 && p.Y == 2);
    EXPECT_EQ(corner, c.left || c.right) << c.left << c.right;
  }
}

// Pieces and corners by the content around a single empty cell (the
// middle of a 3 by 3 level).
TEST_F(WallsTest, PiecesFollowTheContentAround) {
  struct Case {
    std::vector<std::pair<std::int64_t, std::int64_t>> content;
    tile::ID piece;
    tile::ID top;
    bool corner, doubleX, doubleY;
  };
  const std::vector<Case> cases = {
      {{{1, 2}}, 32, 33, false, false, false},                // below only
      {{{1, 2}, {0, 0}}, 32, 33, true, true, false},          // below, upper left
      {{{1, 2}, {0, 1}}, 32, 35, true, false, false},         // below, left
      {{{1, 2}, {2, 1}}, 32, 34, true, false, false},         // below, right
      {{{1, 2}, {1, 0}, {0, 1}}, 32, 33, true, false, true},  // below, above, left
      {{{1, 0}}, 42, 0, false, false, false},                 // above only
      {{{1, 0}, {0, 2}}, 48, 45, true, true, false},          // above, lower left
      {{{1, 0}, {0, 1}, {2, 1}}, 45, 0, true, true, false},   // above and both sides
      {{{0, 1}, {2, 0}}, 48, 0, true, false, true},           // left, upper right
      {{{0, 1}, {2, 1}}, 41, 0, false, false, false},         // both sides
      {{{2, 2}}, 40, 38, true, false, false},                 // lower right only
      {{{0, 2}, {2, 0}}, 48, 0, false, false, false},         // lower left, upper right
      {{{2, 2}, {0, 2}}, 32, 33, true, true, false},          // both lower corners
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    TileLevel lv = newTileLevel(3, 3);
    for (const auto& [x, y] : c.content) setGround(lv, x, y, FloorTileID);
    const auto walls = flagWalls(lv);
    const auto corners = AssignWalls(lv, BaseClimate, walls);
    EXPECT_EQ(groundID(lv, 1, 1), c.piece) << "case " << i;
    EXPECT_EQ(layerID(lv, WallTopLayer, 1, 0), c.top) << "case " << i;
    const CornerPoint* found = nullptr;
    for (const auto& p : corners) {
      if (p.X == 1 && p.Y == 1) found = &p;
    }
    ASSERT_EQ(found != nullptr, c.corner) << "case " << i;
    if (found != nullptr) {
      EXPECT_EQ(found->doubleX, c.doubleX) << "case " << i;
      EXPECT_EQ(found->doubleY, c.doubleY) << "case " << i;
    }
  }
}

TEST_F(WallsTest, TopsBesideGratesAreLeftOut) {
  // 40 with its top 38 (content lower right), a grate at (x + 1, y + 1).
  TileLevel lv = newTileLevel(4, 4);
  setGround(lv, 2, 2, tile::GrateTileID);
  AssignWalls(lv, BaseClimate, flagWalls(lv));
  EXPECT_EQ(groundID(lv, 1, 1), 40);
  EXPECT_EQ(layerID(lv, WallTopLayer, 1, 0), NoTileID);
  // 39 with its top 37 (content lower left), a grate at (x - 1, y + 1).
  EXPECT_EQ(groundID(lv, 3, 1), 39);
  EXPECT_EQ(layerID(lv, WallTopLayer, 3, 0), NoTileID);
}

// A level whose ground holds wall pieces on the given cell rectangles
// (x0, y0, x1, y1, both ends included) and nothing else.
TileLevel levelWithWallPieces(std::int64_t w, std::int64_t h,
                              const std::vector<std::array<std::int64_t, 4>>& pieces) {
  TileLevel lv = newTileLevel(w, h);
  for (const auto& [x0, y0, x1, y1] : pieces) {
    for (std::int64_t x = x0; x <= x1; ++x) {
      for (std::int64_t y = y0; y <= y1; ++y) setGround(lv, x, y, 32);
    }
  }
  return lv;
}

// Every box lies on wall pieces only, and every wall piece lies under a box.
void expectWallPiecesExactlyCovered(const TileLevel& lv,
                                    const std::vector<vorn::collision::SpacePtr>& spaces) {
  const auto W = static_cast<std::int64_t>(lv[GroundLayer].size());
  const auto H = static_cast<std::int64_t>(lv[GroundLayer][0].size());
  const auto wallPiece = [&](std::int64_t x, std::int64_t y) {
    const tile::ID id = groundID(lv, x, y);
    return (id >= tile::WallPieceTileIDs && id <= tile::LastWallPieceTileID) ||
           (id >= tile::CrawlWallPieceTileIDs && id <= tile::LastCrawlWallPieceTileID);
  };
  std::vector<std::vector<bool>> covered(static_cast<std::size_t>(W),
                                         std::vector<bool>(static_cast<std::size_t>(H)));
  for (const box& b : boxes(spaces)) {
    for (auto x = static_cast<std::int64_t>(b.x) / 16;
         x < static_cast<std::int64_t>(b.x + b.w) / 16; ++x) {
      for (auto y = static_cast<std::int64_t>(b.y) / 16;
           y < static_cast<std::int64_t>(b.y + b.h) / 16; ++y) {
        ASSERT_TRUE(lv.InBounds(x, y)) << x << "," << y;
        EXPECT_TRUE(wallPiece(x, y))
            << "box " << b.x << "," << b.y << " " << b.w << "x" << b.h << " over " << x << "," << y
            << " (id " << groundID(lv, x, y) << ")";
        covered[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)] = true;
      }
    }
  }
  for (std::int64_t x = 0; x < W; ++x) {
    for (std::int64_t y = 0; y < H; ++y) {
      if (wallPiece(x, y)) {
        EXPECT_TRUE(covered[static_cast<std::size_t>(x)][static_cast<std::size_t>(y)])
            << "wall piece " << groundID(lv, x, y) << " at " << x << "," << y << " has no box";
      }
    }
  }
}

// Runs between corners that do not lie on wall pieces are left out, and wall
// pieces without a run get one; runs that are right stay, in their order.
TEST_F(WallsTest, RunsStayOnWallPieces) {
  struct Case {
    const char* what;
    std::vector<std::array<std::int64_t, 4>> pieces;
    std::vector<std::pair<std::int64_t, std::int64_t>> floors;
    std::vector<CornerPoint> corners;
    std::vector<box> want;
  };
  const std::vector<Case> cases = {
      {"a run across open floor",
       {{1, 1, 2, 1}, {4, 1, 5, 1}},
       {{3, 1}},
       {{1, 1, false, false}, {5, 1, false, false}},
       {{16, 16, 32, 16}, {64, 16, 32, 16}}},
      {"a run across an empty cell",
       {{1, 1, 2, 1}, {4, 1, 5, 1}},
       {},
       {{1, 1, false, false}, {5, 1, false, false}},
       {{16, 16, 32, 16}, {64, 16, 32, 16}}},
      {"a row of wall pieces without corners", {{1, 1, 5, 1}}, {}, {}, {{16, 16, 80, 16}}},
      {"a column of wall pieces without corners", {{2, 1, 2, 6}}, {}, {}, {{32, 16, 16, 96}}},
      {"a right run first, then the missed column",
       {{1, 1, 3, 1}, {6, 1, 6, 3}},
       {},
       {{1, 1, false, false}, {3, 1, false, false}},
       {{16, 16, 48, 16}, {96, 16, 16, 48}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vorn::collision::DefTree()->Clear();
    TileLevel lv = levelWithWallPieces(9, 8, c.pieces);
    for (const auto& [x, y] : c.floors) setGround(lv, x, y, FloorTileID);
    std::vector<CornerPoint> corners = c.corners;
    const auto spaces = AddWallCollision(corners, lv);
    EXPECT_EQ(boxes(spaces), c.want);
    expectWallPiecesExactlyCovered(lv, spaces);
  }
}

// A level from rows of text: '.' floor, ':' grate (crawl floor), anything
// else empty.
TileLevel levelFromRows(const std::vector<std::string>& rows) {
  TileLevel lv = newTileLevel(static_cast<std::int64_t>(rows[0].size()),
                              static_cast<std::int64_t>(rows.size()));
  for (std::size_t y = 0; y < rows.size(); ++y) {
    for (std::size_t x = 0; x < rows[y].size(); ++x) {
      const auto X = static_cast<std::int64_t>(x);
      const auto Y = static_cast<std::int64_t>(y);
      if (rows[y][x] == '.') setGround(lv, X, Y, FloorTileID);
      if (rows[y][x] == ':') setGround(lv, X, Y, tile::GrateTileID);
    }
  }
  return lv;
}

// Where a crawl corridor leaves a room: the crawl wall at (9, 7), with floor
// above, a grate below and a grate on its right, is a corner of its column
// only, so its row pairs it with the next corner, (11, 7), over the grate at
// (10, 7), and the wall from (11, 7) to (14, 7) is left without a run (seen
// in generated forest levels).
TEST_F(WallsTest, CrawlCorridorOutOfARoom) {
  TileLevel lv = levelFromRows({
      "                    ",
      "                    ",
      " ......   ......    ",
      " ......   ......    ",
      " ...............    ",
      " ...............    ",
      "    ..   .....      ",
      "    ...   :         ",
      " ....... ::         ",
      " ....... :          ",
      " ....... :          ",
      "         :          ",
      " :::::::::          ",
      "                    ",
  });
  auto corners = AssignWalls(lv, BaseClimate, flagWalls(lv));
  ASSERT_EQ(groundID(lv, 9, 7), 53);
  ASSERT_EQ(groundID(lv, 10, 7), tile::GrateTileID);
  const auto spaces = AddWallCollision(corners, lv);
  expectWallPiecesExactlyCovered(lv, spaces);
}

TEST_F(WallsTest, CollisionRuns) {
  // A doubleX corner in last place gets no space of its own.
  {
    std::vector<CornerPoint> corners = {
        {1, 1, false, false}, {4, 1, false, false}, {9, 3, true, false}};
    const TileLevel lv = levelWithWallPieces(12, 6, {{1, 1, 4, 1}});
    EXPECT_EQ(boxes(AddWallCollision(corners, lv)), (std::vector<box>{{16, 16, 64, 16}}));
  }
  // A doubleX corner ends one run and starts the next; its flag is cleared.
  {
    std::vector<CornerPoint> corners = {
        {1, 1, false, false}, {4, 1, true, false}, {7, 1, false, false}};
    const TileLevel lv = levelWithWallPieces(12, 6, {{1, 1, 7, 1}});
    EXPECT_EQ(boxes(AddWallCollision(corners, lv)),
              (std::vector<box>{{16, 16, 64, 16}, {64, 16, 64, 16}}));
    EXPECT_FALSE(corners[1].doubleX);
  }
  // A doubleY corner first in its column is a lone cell; the column pass
  // runs between the corners below it.
  {
    std::vector<CornerPoint> corners = {
        {2, 1, false, true}, {2, 4, false, false}, {2, 6, false, false}};
    const TileLevel lv = levelWithWallPieces(6, 9, {{2, 1, 2, 1}, {2, 4, 2, 6}});
    EXPECT_EQ(boxes(AddWallCollision(corners, lv)),
              (std::vector<box>{{32, 16, 16, 16}, {32, 64, 16, 48}}));
  }
}

}  // namespace
}  // namespace trelo::structure::level
