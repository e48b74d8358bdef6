// Blocks: the layout tree of a level's rooms, and block separation.
//
// A leaf block holds one room; a chunk block holds child blocks and a
// spreading rule (its explosion mechanic) that places them relative to each
// other. Separation lays the tree out bottom-up, wraps every block around
// its chunks with a margin of 6 cells, and flattens it into rooms with
// absolute positions:
//
//   std::vector<Block> blocks = {GetRoomOfType(StartRoomID, c), ...};
//   auto [rooms, w, h] = SeparateRoomBlocks(blocks, difficulty);
//
// Positions and sizes count tiles, y grows downwards. The default spreading
// draws from level generation's generator (generation.h).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "trelo/structure/room/room.h"

namespace trelo::structure::room {

struct Block;

// A spreading rule: places the chunks of the block it is run on.
using ExplosionMechanic = std::function<void(Block&)>;

struct Block {
  // Relative to the parent block's origin (the level's, at the top).
  std::int64_t X = 0;
  std::int64_t Y = 0;
  std::int64_t W = 0;
  std::int64_t H = 0;
  // The rooms of the subtree, set by separation.
  std::int64_t NumberRooms = 0;
  std::vector<Block> chunks;
  // The room of a leaf.
  Room room;
  // None: the default random spreading.
  ExplosionMechanic explosionMechanic;

  // Lays out the subtree: leaves take their room's size, chunk blocks lay out
  // their chunks, spread them and wrap around them.
  void separateRoomBlock();
  // The rooms of the subtree, each moved by the positions of the blocks
  // above it.
  std::vector<Room> getRooms() const;
  // Runs the mechanic, or the default spreading without one.
  void Explode();
  // Pushes touching chunks apart at random until no two touch (gap of at
  // most 2 cells on both axes).
  void explodeRoomBlockChunks();
  // Moves the chunks so that the smallest coordinates lie 6 cells in (more
  // when all are positive) and sizes the block to end at its farthest chunk.
  void coalesceRoomBlockAsRect();
};

// A single-room block.
Block RoomBlock(Room r);

// Whether the blocks overlap or lie at most pad cells apart on both axes.
bool touchingBlocks(const Block& a, const Block& b, std::int64_t pad);

// Chunks in one row or column: xdir 1 right of the previous, -1 left of it;
// ydir -1 below the previous, 1 above it (0: that coordinate is kept); the
// first chunk is moved by (xOff, yOff). Needs a chunk.
ExplosionMechanic ExplodeRoomDirectOffset(std::int64_t xdir, std::int64_t ydir,
                                          std::int64_t padding, std::int64_t xOff,
                                          std::int64_t yOff);
ExplosionMechanic ExplodeRoomsDirection(std::int64_t xdir, std::int64_t ydir, std::int64_t padding);
// Even chunks in a row from left to right xpadding apart, each odd chunk
// above the chunk before it across a hallway ypadding high.
ExplosionMechanic HallwayExplosion(std::int64_t xpadding, std::int64_t ypadding);

struct Separated {
  std::vector<Room> rooms;
  std::int64_t W = 0;  // the level's size in tiles
  std::int64_t H = 0;
};

// Lays out the level's blocks in place (in one row at difficulty 0, by the
// default spreading otherwise) and returns the rooms with absolute points and
// the level size: the extent plus 24.
Separated SeparateRoomBlocks(std::vector<Block>& roomChunks, std::int64_t difficulty);

}  // namespace trelo::structure::room
