/*
 * Lays room blocks out so they do not overlap and flattens them into rooms placed in level
 * coordinates. A block is either a leaf holding one room or a parent holding chunk blocks;
 * separateRoomBlock works bottom-up, sizing the leaves from their tiles, then spreading each
 * parent's chunks with its explosion mechanic (random pairwise pushing by default) and shifting
 * them to a margin. getRooms then sums the offsets down the tree. SeparateRoomBlocks wraps the
 * caller's blocks in one level block and runs this whole sequence.
 */
#include "trelo/structure/room/block.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "trelo/structure/generation.h"
#include "vorn/dlog/dlog.h"

namespace trelo::structure::room {

namespace {

// Separation leaves this many cells before the first chunk of a block.
constexpr std::int64_t margin = 6;
// The level reaches this far beyond its outermost block.
constexpr std::int64_t levelBorder = 24;

}  // namespace

Block RoomBlock(Room r) {
  Block b;
  b.room = std::move(r);
  return b;
}

// True unless the two blocks are more than pad cells apart on some axis; blocks with an equal X or
// Y always count as touching on that axis.
bool touchingBlocks(const Block& a, const Block& b, std::int64_t pad) {
  if (a.X < b.X && a.X + a.W + pad < b.X) return false;
  if (b.X < a.X && b.X + b.W + pad < a.X) return false;
  if (a.Y < b.Y && a.Y + a.H + pad < b.Y) return false;
  if (b.Y < a.Y && b.Y + b.H + pad < a.Y) return false;
  return true;
}

// Chunks are separated first, so their W and H are known before this block spreads and measures
// them.
void Block::separateRoomBlock() {
  vorn::dlog::Info("separating a roomBlock ");
  NumberRooms = 0;
  if (chunks.empty()) {
    NumberRooms = 1;
    // A leaf needs at least one tile layer; W is the outer size of that layer and H the size of
    // its first column.
    const auto& ground = room.Tiles[0];
    W = static_cast<std::int64_t>(ground.size());
    H = ground.empty() ? 0 : static_cast<std::int64_t>(ground[0].size());
    return;
  }
  for (Block& c : chunks) {
    c.separateRoomBlock();
    NumberRooms += c.NumberRooms;
  }
  vorn::dlog::Verb("Exploding");
  Explode();
  vorn::dlog::Verb("Exploded");
  coalesceRoomBlockAsRect();
}

std::vector<Room> Block::getRooms() const {
  std::vector<Room> rooms;
  // The room offsets build up level by level, so a room's final point is its own point plus every
  // enclosing block's X and Y.
  rooms.reserve(static_cast<std::size_t>(std::max<std::int64_t>(NumberRooms, 0)));
  // A block with chunks flattens them even when they hold a single room, so
  // it never hands out its own empty room.
  if (!chunks.empty()) {
    for (const Block& c : chunks) {
      for (Room& r : c.getRooms()) {
        r.Point.X += X;
        r.Point.Y += Y;
        rooms.push_back(std::move(r));
      }
    }
    return rooms;
  }
  rooms.push_back(room);
  rooms.back().Point.X += X;
  rooms.back().Point.Y += Y;
  return rooms;
}

void Block::Explode() {
  if (explosionMechanic) {
    explosionMechanic(*this);
  } else {
    explodeRoomBlockChunks();
  }
}

// Repeats whole passes until one finds no pair within 2 cells; n is taken once, so the chunk count
// must stay fixed during the loop.
void Block::explodeRoomBlockChunks() {
  vorn::dlog::Info("Exploding Rooms Outwards");
  const std::size_t n = chunks.size();
  bool moved = true;
  while (moved) {
    moved = false;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      // a is moved out while its later partners are pushed and is written back after the inner
      // loop, which never reads chunks[i].
      Block a = std::move(chunks[i]);
      for (std::size_t k = i + 1; k < n; ++k) {
        Block& c = chunks[k];
        if (!touchingBlocks(a, c, 2)) continue;
        const double dx = static_cast<double>(std::min(a.X + a.W - c.X + 2, a.X - c.X - c.W - 2));
        // Not the mirror of the x terms: the first y term measures against
        // c's far edge.
        const double dy = static_cast<double>(std::min(a.Y - c.Y - c.H + 2, c.Y - a.Y - a.H - 2));
        // Each push has a random sign and moves about a sixteenth of the overlap, rounded up. For
        // example, a at X 0 W 10 and c at X 5 W 10 give dx = min(7, -17) = -17 and mx = -1.
        const std::int64_t s = Below(2) == 1 ? 1 : -1;
        const auto mx = static_cast<std::int64_t>(std::ceil(dx / 16));
        const auto my = static_cast<std::int64_t>(std::ceil(dy / 16));
        a.X += s * mx;
        a.Y += s * my;
        c.X -= s * (mx + 1);
        c.Y -= s * my;
        vorn::dlog::Verb("Rooms moved ids", i, "vs", k, "(X,Y) (", a.X, a.Y, ") (X,Y) (", c.X, c.Y,
                         ")");
        moved = true;
      }
      chunks[i] = std::move(a);
    }
  }
}

// minX and minY start at 0, so chunks shift only when one lies at a negative coordinate. Chunks at
// X -4 and X 10 (W 5) move to 6 and 20, giving W 25; W and H leave no margin on the far side.
void Block::coalesceRoomBlockAsRect() {
  std::int64_t minX = 0;
  std::int64_t minY = 0;
  for (const Block& c : chunks) {
    minX = std::min(minX, c.X);
    minY = std::min(minY, c.Y);
  }
  W = 0;
  H = 0;
  for (Block& c : chunks) {
    c.X = c.X - minX + margin;
    c.Y = c.Y - minY + margin;
    W = std::max(W, c.X + c.W);
    H = std::max(H, c.Y + c.H);
  }
}

// Chunk 0 is only offset; each later chunk is placed padding cells beyond the previous one, and a
// direction of 0 keeps that chunk's own coordinate on that axis.
ExplosionMechanic ExplodeRoomDirectOffset(std::int64_t xdir, std::int64_t ydir,
                                          std::int64_t padding, std::int64_t xOff,
                                          std::int64_t yOff) {
  return [=](Block& b) {
    vorn::dlog::Info("Exploding Rooms Rightwards");
    auto& cs = b.chunks;
    if (cs.empty()) return;
    cs[0].X += xOff;
    cs[0].Y += yOff;
    for (std::size_t i = 1; i < cs.size(); ++i) {
      const Block& prev = cs[i - 1];
      Block& cur = cs[i];
      vorn::dlog::Error("Prev width is", prev.W);
      if (xdir == -1) {
        cur.X = prev.X - cur.W - padding;
      } else if (xdir == 1) {
        cur.X = prev.X + prev.W + padding;
      }
      // ydir -1 lays the chunks downwards.
      if (ydir == -1) {
        cur.Y = prev.Y + prev.H + padding;
      } else if (ydir == 1) {
        cur.Y = prev.Y - cur.H - padding;
      }
    }
  };
}

ExplosionMechanic ExplodeRoomsDirection(std::int64_t xdir, std::int64_t ydir,
                                        std::int64_t padding) {
  return ExplodeRoomDirectOffset(xdir, ydir, padding, 0, 0);
}

// Chunk 0 stays put; odd chunks stack on the previous chunk at a distance of its height, and even
// chunks start a new column past the wider of the previous two.
ExplosionMechanic HallwayExplosion(std::int64_t xpadding, std::int64_t ypadding) {
  return [=](Block& b) {
    vorn::dlog::Info("Exploding Rooms Rightwards");
    auto& cs = b.chunks;
    for (std::size_t i = 1; i < cs.size(); ++i) {
      const Block& prev = cs[i - 1];
      Block& cur = cs[i];
      if (i % 2 == 1) {
        cur.X = prev.X;
        cur.Y = prev.Y - prev.H - ypadding;
      } else {
        const Block& before = cs[i - 2];
        cur.X = std::max(prev.X + prev.W, before.X + before.W) + xpadding;
      }
    }
  };
}

Separated SeparateRoomBlocks(std::vector<Block>& roomChunks, std::int64_t difficulty) {
  vorn::dlog::Info("--------- Exploding RoomBlocks Outwards ---------");
  Block level;
  level.chunks = std::move(roomChunks);
  // The tutorial lays its chunks in a single row from left to right, 3 cells apart, instead of
  // pushing them apart at random.
  if (difficulty == 0) {
    vorn::dlog::Error("Tutorial exploding");
    level.explosionMechanic = ExplodeRoomsDirection(1, 0, 3);
  }
  level.separateRoomBlock();
  Separated out;
  out.rooms = level.getRooms();
  vorn::dlog::Error("Size rooms ", out.rooms.size(), level.NumberRooms);
  out.W = level.W + levelBorder;
  out.H = level.H + levelBorder;
  // The caller's blocks are laid out in place.
  roomChunks = std::move(level.chunks);
  return out;
}

}  // namespace trelo::structure::room
