// Tiles: the content of one cell of a level, in one of its four layers.
//
// A tile knows its kind number (ID), the renderable that shows it in the
// level's climate, whether level generation made it a patrol node and, for
// the solid or labelled kinds, a 16 by 16 collision space. The kinds live in
// kinds.h and door.h, the pictures in catalogue.h, the prototypes that level
// generation copies in types.h.
//
//   auto t = tile::TileTypes.at(tile::WaterTileID).T->Copy();
//   t->AssignRenderable(climate, tile::WaterTileID).ShiftPos(16 * x, 16 * y).SetLayer(l);
//   t->Draw();
//
// Tiles are owned by std::shared_ptr (doors and rotators register themselves
// as entities). A level cell may hold no tile at all: the free functions at
// the end of this header answer for a null tile as for a tile without
// renderable, so callers never test for null first.
#pragma once

#include <cstdint>
#include <memory>

#include "vorn/render/renderable.h"
#include "vorn/vornerr/error.h"

namespace trelo::tile {

// A tile kind number.
using ID = std::int64_t;
// A tile-set variant of a level.
using Climate = std::int64_t;

inline constexpr Climate BaseClimate = 0;
inline constexpr Climate ForestClimate = 1;
inline constexpr Climate BossClimate = 2;
inline constexpr Climate ClimateCount = 3;

// Every tile is 16 by 16 pixels; a level position counts tiles.
inline constexpr std::int64_t TileWidth = 16;
inline constexpr std::int64_t TileHeight = 16;
inline constexpr double TileWidthf64 = 16.0;
inline constexpr double TileHeightf64 = 16.0;

inline constexpr ID NoTileID = 0;
inline constexpr ID VoidTileID = 1;
inline constexpr ID TallDoorTileID = 2;
inline constexpr ID RightDoorTileID = 3;
inline constexpr ID LeftDoorTileID = 4;
inline constexpr ID WallSheetTileID = 5;
inline constexpr ID FloorTileID = 6;
inline constexpr ID FloorAliasTileID = 7;
inline constexpr ID FloorVariant1TileID = 8;
inline constexpr ID FloorVariant2TileID = 9;
inline constexpr ID FloorVariant3TileID = 10;
inline constexpr ID CrawlFloorAliasTileID = 11;
inline constexpr ID GrateTileID = 12;
inline constexpr ID WaterTileID = 13;
inline constexpr ID OilTileID = 14;
inline constexpr ID TreloTileID = 15;
inline constexpr ID FireTileID = 16;
inline constexpr ID DistillerTileID = 18;
inline constexpr ID BossScreenTileID = 19;
inline constexpr ID FlagTileID = 20;
inline constexpr ID BossTerminalTileID = 22;
inline constexpr ID HealthPickupTileID = 23;
inline constexpr ID AmmoPickupTileID = 24;
inline constexpr ID CrateTileID = 25;
inline constexpr ID Crate2TileID = 26;
inline constexpr ID GreenEncoderTileID = 27;
inline constexpr ID BlueEncoderTileID = 28;
inline constexpr ID YellowEncoderTileID = 29;
inline constexpr ID PurpleEncoderTileID = 30;
inline constexpr ID SupplyTileID = 31;
// Wall pieces are the ids 32 to 49, crawl wall pieces 51 to 54.
inline constexpr ID WallPieceTileIDs = 32;
inline constexpr ID LastWallPieceTileID = 49;
inline constexpr ID CrawlWallSheetTileID = 50;
inline constexpr ID CrawlWallPieceTileIDs = 51;
inline constexpr ID LastCrawlWallPieceTileID = 54;
inline constexpr ID SinkTileID = 55;
inline constexpr ID RotatorTileID = 56;
// Added to a multi-cell doodad's id for its other cells.
inline constexpr ID FakePartTileIDOffset = 57;

// One cell's content. Operations that answer a Tile answer the tile itself,
// so calls chain; Copy answers a new tile.
//
// A tile without renderable (an id the catalogue lacks, or an encoder id on
// a Basic tile) is inert: IsNil is true, and Draw, FloorDraw, SetLayer,
// SetPos and ShiftPos change nothing.
class Tile {
 public:
  virtual ~Tile() = default;

  // Stores id, takes the renderable for (c, id) from the catalogue and, for
  // the labelled kinds, makes a new 16 by 16 space at (0, 0) (not filed).
  virtual Tile& AssignRenderable(Climate c, ID id) = 0;
  // A new tile of the same kind holding the same values: the same
  // renderable and space objects, id, patrol flag and kind fields. Take
  // copies of prototypes only (they have no renderable yet).
  virtual std::shared_ptr<Tile> Copy() const = 0;
  // Undraws the renderable; labelled kinds also take their space out of the
  // world tree.
  virtual void Delete() = 0;
  // Draws the renderable on the world level at its own layer. Never fails.
  virtual vorn::Result<void> Draw() = 0;
  // The same on the floor level.
  virtual vorn::Result<void> FloorDraw() = 0;
  // The renderable, or null.
  virtual std::shared_ptr<vorn::render::Renderable> GetR() const = 0;
  virtual ID Id() const = 0;
  // True for the floor ids 6, 8, 9, 10 and the grate 12, whatever the kind.
  virtual bool IsFloor() const = 0;
  // True without renderable.
  virtual bool IsNil() const = 0;
  virtual bool IsPatrolNode() const = 0;
  // True for the liquids and fire, which run-time liquids may replace.
  virtual bool IsTransient() const = 0;
  virtual Tile& SetLayer(std::int64_t l) = 0;
  virtual void SetPatrolNode(bool b) = 0;
  // Basic kinds move the renderable to (x, y). Labelled kinds shift it by
  // (x, y) and file the space at (x, y, 16, 16).
  virtual Tile& SetPos(double x, double y) = 0;
  // Shifts the renderable by (x, y); labelled kinds file the space at
  // (x, y, 16, 16), which is the cell only when the tile was at (0, 0).
  virtual Tile& ShiftPos(double x, double y) = 0;
};

using TilePtr = std::shared_ptr<Tile>;

// Whether an id is one of the floor ids.
bool IsFloorID(ID id);

// Null-tolerant forms: a null tile is nil, not floor, not transient, not a
// patrol node, has id NoTileID and no renderable; Delete, Draw and FloorDraw
// skip it.
bool IsNil(const TilePtr& t);
bool IsFloor(const TilePtr& t);
bool IsTransient(const TilePtr& t);
bool IsPatrolNode(const TilePtr& t);
ID Id(const TilePtr& t);
std::shared_ptr<vorn::render::Renderable> GetR(const TilePtr& t);
void Delete(const TilePtr& t);
vorn::Result<void> Draw(const TilePtr& t);
vorn::Result<void> FloorDraw(const TilePtr& t);

}  // namespace trelo::tile
