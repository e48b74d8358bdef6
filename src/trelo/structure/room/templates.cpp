/*
 * Builds room templates. Each starts from a walled floor rectangle whose exit doors are already
 * open, then cuts floor, adds sinks, patrol nodes, doodad areas and a patrol weight. The cuts run
 * after surroundWithWalls, so doors opened earlier stay in the object layer even where a cut
 * removes their ground. The random builders take their draws from the generation generator in a
 * fixed order, so a seed reproduces the room.
 */
#include "trelo/structure/room/templates.h"

#include <cstddef>

#include "trelo/structure/generation.h"
#include "trelo/structure/room/floors.h"

namespace trelo::structure::room {

std::pair<tileSet, std::vector<Point>> defaultRectangleRoom(std::int64_t w, std::int64_t h,
                                                            const std::vector<Rect>& exits) {
  tileSet grid = setAllFloors(w, h);
  surroundWithWalls(grid, exits);
  // The second value is the centre cell, with both sizes halved and rounded down.
  return {std::move(grid), {{w / 2, h / 2}}};
}

Room singlePatrolRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits) {
  Room r = baseTiledRoom(w, h, exits);
  r.PathNodes = {{w / 2, h / 2}};
  return r;
}

Room baseTiledRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits) {
  Room r;
  r.Tiles = defaultRectangleRoom(w, h, exits).first;
  // Exit is stored after the doors are opened; surroundWithWalls applied the door rule against the
  // same list.
  r.Exit = exits;
  r.PatrolWeight = 1;
  return r;
}

Room topOpenRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits) {
  Room r = singlePatrolRoom(w, h, exits);
  removeFloorSquare(r.Tiles, w / 2 - 1, h - 3, 3);
  removeFloorSquare(r.Tiles, 1, 1, 2);
  removeFloorSquare(r.Tiles, w - 3, 1, 2);
  return r;
}

Room constrainedCenterRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits) {
  Room r = baseTiledRoom(w, h, exits);
  removeFloorRectangle(r.Tiles, 0, h / 4, w / 3, h / 2);
  // Example: w 12 gives w / 3 = 4 and x2 = 8, so with h 16 the cuts take columns 0-3 and 8-11 over
  // rows 4-11, leaving a four-column passage in the middle.
  const auto x2 = static_cast<std::int64_t>(2.0 * static_cast<double>(w) / 3.0);
  removeFloorRectangle(r.Tiles, x2, h / 4, w / 3, h / 2);
  return r;
}

Room bottomWideRoom(std::int64_t size, const std::vector<Rect>& exits) {
  // The height follows the width: size 16 gives 11 rows and size 20 gives 13.
  const std::int64_t h = size / 2 + 3;
  Room r = singlePatrolRoom(size, h, exits);
  for (std::int64_t i = 0; i < size; ++i) {
    auto& column = r.Tiles[0][static_cast<std::size_t>(i)];
    for (std::int64_t j = 0; j < h; ++j) {
      // Ground outside a triangle that widens downwards is set to 0. With size 16 the tests are i
      // + j < 9 and i - j > 6: row 2 keeps columns 7-8, row 5 keeps columns 4-11 and row 10 keeps
      // the full width.
      if (i + j < size / 2 + 1 || i - j > size / 2 - 2) column[static_cast<std::size_t>(j)] = 0;
    }
  }
  return r;
}

Room elementRoom(std::int64_t w, std::int64_t h, const std::vector<Rect>& exits) {
  Room r = baseTiledRoom(w, h, exits);
  // Two cuts two columns wide at x w-6 and w-5 leave rows h / 2 - 1 and h / 2 as the only floor
  // between them; with h 10 the cuts cover rows 0-3 and 6-9.
  removeFloorRectangle(r.Tiles, w - 6, 0, 2, h / 2 - 1);
  removeFloorRectangle(r.Tiles, w - 6, h / 2 + 1, 2, h / 2 - 1);
  // A sink strip one column wide, two columns right of the cuts, from row 2 to row h - 3.
  r.setToSink(w - 4, 2, 1, h - 4);
  return r;
}

Room doodadedRandRoom(std::int64_t w, std::int64_t h,
                      const std::map<std::int64_t, std::int64_t>& exitSizes,
                      const std::vector<doodad::Type>& dTypes) {
  Room r;
  r.PathNodes = {{w / 2, h / 2}};
  r.Tiles = setFloorsOutwards(10, w, h);
  // Candidates are found before the walls are built, horizontal ones first; the count comes from
  // exitSizes' entry for size 2, and with no such entry no exit is kept, though the shuffle still
  // draws.
  std::vector<Rect> candidates = getPossibleHorizontalExits(r.Tiles, 2);
  const std::vector<Rect> vertical = getPossibleVerticalExits(r.Tiles, 2);
  candidates.insert(candidates.end(), vertical.begin(), vertical.end());
  const auto wanted = exitSizes.find(2);
  r.Exit = shuffleExits(candidates, wanted == exitSizes.end() ? 0 : wanted->second);
  surroundWithWalls(r.Tiles, r.Exit);
  const std::vector<Point> interior = getPatrolNotWall(r.Tiles, 0.05);
  r.PathNodes.insert(r.PathNodes.end(), interior.begin(), interior.end());
  for (const doodad::Type t : dTypes) {
    // Every doodad type gets the whole room as its area, with its own drawn count.
    r.DoodadRects.push_back({{{0, 0}, {w, h}}, 1 + Below(2), t, false});
  }
  r.PatrolWeight = 15;
  return r;
}

Room supplyCloset(std::int64_t w, std::int64_t h, doodad::Type dNum) {
  // A wide room (w > h) puts its two fixed two-cell exits at mid-height on the left and right
  // walls and its optional one-cell exits at mid-width on the top and bottom; otherwise the roles
  // swap.
  const bool wide = w > h;
  std::vector<Rect> optional, fixed;
  Rect sides[2];
  std::vector<Point> nodes[2];
  if (wide) {
    fixed = {{{0, h / 2 - 1}, {0, h / 2}}, {{w - 1, h / 2 - 1}, {w - 1, h / 2}}};
    optional = {{{w / 2, 0}, {w / 2, 0}}, {{w / 2, h - 1}, {w / 2, h - 1}}};
    // nodes[i] lies in the half opposite sides[i], so the chosen side's patrol nodes stay outside
    // its doodad area.
    sides[0] = {{1, 1}, {w - 1, h / 2}};
    sides[1] = {{1, h / 2}, {w - 1, h - 1}};
    nodes[0] = {{w / 2, h / 2 + 1}, {2, h - 3}, {w - 2, h - 3}};
    nodes[1] = {{w / 2, h / 2 - 1}, {2, 2}, {w - 2, 2}};
  } else {
    fixed = {{{w / 2 - 1, 0}, {w / 2, 0}}, {{w / 2 - 1, h - 1}, {w / 2, h - 1}}};
    optional = {{{0, h / 2}, {0, h / 2}}, {{w - 1, h / 2}, {w - 1, h / 2}}};
    sides[0] = {{1, 1}, {w / 2, h - 1}};
    sides[1] = {{w / 2, 1}, {w - 1, h - 1}};
    nodes[0] = {{w / 2 + 1, h / 2}, {w - 3, h - 3}, {w - 3, 3}};
    nodes[1] = {{w / 2 - 1, h / 2}, {2, h - 3}, {2, 3}};
  }
  // Uniform above 0.9 keeps one optional exit; the draws run in a fixed order: Uniform, then the
  // shuffle, then Below(2).
  const std::int64_t keep = Uniform() > 0.9 ? 1 : 0;
  std::vector<Rect> exits = shuffleExits(optional, keep);
  exits.insert(exits.end(), fixed.begin(), fixed.end());

  Room r;
  r.Tiles = defaultRectangleRoom(w, h, exits).first;
  const std::int64_t side = Below(2);
  r.Exit = exits;
  r.PathNodes = nodes[side];
  // The doodad count is twice a fifth of the interior cells, rounded down before doubling: w 10
  // and h 6 give 8 * 4 = 32, 32 / 5 = 6, so 12.
  r.DoodadRects = {{sides[side], 2 * ((w - 2) * (h - 2) / 5), dNum, false}};
  r.PatrolWeight = 30;
  return r;
}

}  // namespace trelo::structure::room
